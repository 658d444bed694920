// The process groups of the children that are running, so that an interrupt
// or a terminating signal can end them before the process itself ends
// (kill_registered_children, in sys/interrupt_ending.h).
#pragma once

#include <sys/types.h>

#include "sys/child_registry.h"

namespace kavri::posix {

// A child's group, registered until forget(), which comes before the child
// is reaped: a kill then never reaches a reused group id.
using ChildGroup = ChildRegistry<pid_t>::Registration;

ChildGroup register_child_group(pid_t group);

}  // namespace kavri::posix
