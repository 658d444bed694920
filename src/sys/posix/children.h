// The process groups of the children that are running, so that an interrupt
// or a terminating signal can end them before the process itself ends.
#pragma once

#include <sys/types.h>

#include "sys/child_registry.h"

namespace kavri::posix {

// A child's group, registered until forget(), which comes before the child
// is reaped: a kill then never reaches a reused group id.
using ChildGroup = ChildRegistry<pid_t>::Registration;

ChildGroup register_child_group(pid_t group);

// Held from just before a child is started until its group is registered,
// so that the end of the run cannot fall between the two and miss it. Once
// the end has begun no start is allowed.
class ChildStart {
public:
    ChildStart();
    ~ChildStart();
    ChildStart(const ChildStart&) = delete;
    ChildStart& operator=(const ChildStart&) = delete;
    bool allowed() const { return allowed_; }

private:
    bool allowed_;
};

// Kills every registered group. Safe in a signal handler and from any thread.
void kill_child_groups();

// The end of the run: no child starts any more, one being started is waited
// for until it is registered, then every group is killed. Not for a signal
// handler: it may wait (briefly) for another thread.
void end_child_groups();

// Once the end has begun, the thread that ran children waits here for the
// process to end, rather than go on with a run whose children were killed
// (reporting them missing, and ending as if nothing had happened). Returns
// at once otherwise.
void hold_if_ending();

}  // namespace kavri::posix
