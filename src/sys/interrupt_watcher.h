// Ctrl-C handling for the whole process: a SIGINT handler that only writes
// a byte into a pipe, and a thread that, on reading it, shows the cursor
// again and ends the process with status 0.
#pragma once

#include "utils/error.h"

namespace kavri {

// Installs the handler and the thread once per process; later calls do nothing.
Status install_interrupt_watcher();

}  // namespace kavri
