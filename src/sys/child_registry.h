// The children that are running, kept where an interrupt can end them from
// any thread or signal handler before the process itself ends: a fixed set
// of lock-free slots, one per child handle. More children than slots run
// unregistered, and are still ended by their own runner when it finishes
// with them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <utility>

namespace kavri {

template <class Handle>
class ChildRegistry {
public:
    // Keeps one handle registered for as long as it lives; forget() before
    // the handle stops naming the child (reaped, closed), so that an
    // interrupt never reaches whatever reuses it.
    class Registration {
    public:
        Registration() = default;
        Registration(ChildRegistry& registry, Handle handle) {
            for (std::size_t i = 0; i < registry.slots_.size(); ++i) {
                Handle empty{};
                if (registry.slots_[i].compare_exchange_strong(empty, handle)) {
                    slot_ = &registry.slots_[i];
                    return;
                }
            }
        }
        ~Registration() { forget(); }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        // Moving hands the registration on; the handle stays registered throughout.
        Registration(Registration&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)) {}
        Registration& operator=(Registration&& other) noexcept {
            if (this != &other) {
                forget();
                slot_ = std::exchange(other.slot_, nullptr);
            }
            return *this;
        }
        void forget() {
            if (slot_ != nullptr) slot_->store(Handle{});
            slot_ = nullptr;
        }

    private:
        std::atomic<Handle>* slot_ = nullptr;
    };

    // Calls `visit` with every registered handle. Safe in a signal handler
    // and from any thread, as long as `visit` is.
    template <class Visit>
    void for_each(Visit visit) {
        for (auto& slot : slots_)
            if (const Handle handle = slot.load(); handle != Handle{}) visit(handle);
    }

private:
    std::array<std::atomic<Handle>, 64> slots_{};
};

}  // namespace kavri
