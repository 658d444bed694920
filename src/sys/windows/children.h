// The job objects of the children that are running, so that an interrupt or
// a closing console can end their whole process trees before the process
// itself ends (kill_registered_children, in sys/interrupt_ending.h).
#pragma once

#include "sys/child_registry.h"
#include "sys/windows/win.h"

namespace kavri::win {

// A child's job, registered until forget(), which comes before the job
// handle is closed: a termination then never reaches a closed handle.
using ChildJob = ChildRegistry<HANDLE>::Registration;

ChildJob register_child_job(HANDLE job);

}  // namespace kavri::win
