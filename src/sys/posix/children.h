// The process groups of the children that are running, so that an interrupt
// or a terminating signal can end them before the process itself ends.
#pragma once

#include <sys/types.h>

#include <utility>

namespace kavri::posix {

// Registers a child's group for as long as it lives; forget() before the
// child is reaped, so that a kill never reaches a reused group id.
class ChildGroup {
public:
    ChildGroup() = default;
    explicit ChildGroup(pid_t group);
    ~ChildGroup() { forget(); }
    ChildGroup(const ChildGroup&) = delete;
    ChildGroup& operator=(const ChildGroup&) = delete;
    // Moving hands the registration on; the group stays registered throughout.
    ChildGroup(ChildGroup&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}
    ChildGroup& operator=(ChildGroup&& other) noexcept {
        if (this != &other) {
            forget();
            slot_ = std::exchange(other.slot_, -1);
        }
        return *this;
    }
    void forget();

private:
    int slot_ = -1;
};

// Kills every registered group. Safe in a signal handler and from any thread.
void kill_child_groups();

}  // namespace kavri::posix
