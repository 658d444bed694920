#include "sys/windows/children.h"

#include <array>
#include <atomic>

namespace kavri::win {
namespace {

// Lock-free slots, as on POSIX: the control handler may read them at any
// moment. More children than slots run unregistered and are still ended by
// their own runner when their job handle is closed.
std::array<std::atomic<HANDLE>, 64> jobs{};

}  // namespace

ChildJob::ChildJob(HANDLE job) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        HANDLE empty = nullptr;
        if (jobs[i].compare_exchange_strong(empty, job)) {
            slot_ = static_cast<int>(i);
            return;
        }
    }
}

void ChildJob::forget() {
    if (slot_ >= 0) jobs[static_cast<std::size_t>(slot_)].store(nullptr);
    slot_ = -1;
}

void kill_child_jobs() {
    for (auto& job : jobs)
        if (const HANDLE handle = job.load(); handle != nullptr) ::TerminateJobObject(handle, 1);
}

}  // namespace kavri::win
