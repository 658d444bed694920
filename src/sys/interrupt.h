// Ctrl-C for the whole process, in one place. A SIGINT, whenever it comes,
// and an interrupt that a prompt reports as a value both end the same way:
// running children killed with their process groups, the terminal given
// back (mode and cursor), status 0 while nothing on disk has changed.
#pragma once

#include <string>

#include "utils/error.h"

namespace kavri {

// Installs the handling once per process; later calls do nothing. Every
// other signal whose default action ends the process (SIGTERM, SIGHUP,
// SIGQUIT, SIGALRM, SIGUSR1 and the rest) also kills the running children
// and gives the terminal back, then ends the process by that signal. Faults
// are left alone, and so are signals that someone else in the process
// handles and may rely on (a profiler's SIGPROF); a signal that the host
// ignores (Node's SIGPIPE and SIGXFSZ) stays ignored when a write of this
// process raises it, so that the write fails as the host intends.
// Without it an interrupt ends the process by SIGINT itself, after the
// terminal has been given back all the same.
Status install_interrupt_handling();

// From the first change on disk on, an interrupt ends with status 130 and,
// until the project is written, writes `unfinished_message` on standard
// error (that the project there is incomplete).
void note_disk_changing(std::string unfinished_message);
void note_project_written();

// Whether the text last written on standard output left its line open (the
// report's first words wait there for the probes): an interrupt, or a
// terminating signal, then ends that line first, so that what the shell
// prints next starts on its own.
void note_output_line_open(bool open);

// What an interrupt reported by a prompt leads to.
[[noreturn]] void finish_interrupted();

}  // namespace kavri
