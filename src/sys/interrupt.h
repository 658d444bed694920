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

// What an interrupt says of the target, by how far the run had got with it.
struct InterruptedMessages {
    std::string untouched;       // nothing was removed or made yet
    std::string partly_emptied;  // the emptying had begun
    std::string emptied;         // it was over, and nothing was written yet
    std::string incomplete;      // the project was being written
};

// From here on an interrupt tells on standard error what is true of the
// target at that moment: while nothing on disk has changed it ends with
// status 0 and `untouched`; once something was removed or made, with
// status 130 and the message of that state, until the project is written
// (then with 130 alone). The removals and creations note themselves, as
// they happen; the end of the emptying and of the writing are noted here.
void note_disk_changing(InterruptedMessages messages);
void note_target_ready();
void note_project_written();

// Whether the text last written on standard output left its line open (the
// report's first words wait there for the probes): an interrupt, or a
// terminating signal, then ends that line first, so that what the shell
// prints next starts on its own.
void note_output_line_open(bool open);

// What an interrupt reported by a prompt leads to.
[[noreturn]] void finish_interrupted();

}  // namespace kavri
