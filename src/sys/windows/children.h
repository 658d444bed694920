// The job objects of the children that are running, so that an interrupt or
// a closing console can end their whole process trees before the process
// itself ends.
#pragma once

#include <utility>

#include "sys/windows/win.h"

namespace kavri::win {

// Registers a child's job for as long as it lives; forget() before the job
// handle is closed, so that a termination never reaches a closed handle.
class ChildJob {
public:
    ChildJob() = default;
    explicit ChildJob(HANDLE job);
    ~ChildJob() { forget(); }
    ChildJob(const ChildJob&) = delete;
    ChildJob& operator=(const ChildJob&) = delete;
    ChildJob(ChildJob&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}
    ChildJob& operator=(ChildJob&& other) noexcept {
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

// Terminates every registered job. Safe from any thread, the console
// control handler's among them.
void kill_child_jobs();

}  // namespace kavri::win
