// What every platform's interrupt handling shares: whether it is installed,
// what the run has changed on disk, and how an interrupted run ends once the
// platform has ended the children and given the terminal back.
#pragma once

#include "utils/error.h"

namespace kavri {

// The platform's own handlers (a SIGINT watcher, a console control handler).
Status install_platform_interrupt_handling();

// Whether install_interrupt_handling() has succeeded.
bool interrupt_handling_installed();

// Shows the cursor, then ends with status 0, or 130 (saying that an
// unwritten project is incomplete) once the disk has changed.
[[noreturn]] void end_interrupted_run();

}  // namespace kavri
