// Ctrl-C pressed at a prompt: raw mode made it a key, so it is passed on to
// the process as SIGINT and the process-wide interrupt handling ends the run.
#pragma once

#include "utils/error.h"

namespace kavri::prompt {

// Call with the terminal already given back. Waits a few seconds for the
// SIGINT handling to end the process, which it does from another thread;
// returns the error "interrupted" only when nothing did (SIGINT ignored, or
// handled without ending the process).
Error interrupt_process();

}  // namespace kavri::prompt
