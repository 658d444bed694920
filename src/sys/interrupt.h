// Ctrl-C for the whole process, in one place. A SIGINT, whenever it comes,
// and an interrupt that a prompt reports as a value both end the same way:
// running children killed with their process groups, the terminal given
// back (mode and cursor), status 0.
#pragma once

#include "utils/error.h"

namespace kavri {

// Installs the SIGINT handling once per process; later calls do nothing.
// Without it an interrupt ends the process by SIGINT itself, after the
// terminal has been given back all the same.
Status install_interrupt_handling();

// What an interrupt reported by a prompt leads to.
[[noreturn]] void finish_interrupted();

}  // namespace kavri
