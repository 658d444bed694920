// The process groups of the children that are running, so that an interrupt
// or a terminating signal can end them before the process itself ends.
#pragma once

#include <sys/types.h>

namespace kavri::posix {

// Registers a child's group for as long as it lives; forget() before the
// child is reaped, so that a kill never reaches a reused group id.
class ChildGroup {
public:
    explicit ChildGroup(pid_t group);
    ~ChildGroup() { forget(); }
    ChildGroup(const ChildGroup&) = delete;
    ChildGroup& operator=(const ChildGroup&) = delete;
    void forget();

private:
    int slot_;
};

// Kills every registered group. Safe in a signal handler and from any thread.
void kill_child_groups();

}  // namespace kavri::posix
