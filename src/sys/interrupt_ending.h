// What every platform's interrupt handling shares: whether it is installed,
// what the run has changed on disk, how the end of a run meets the children
// being started and run, and how an interrupted run ends once the platform
// has ended the children and given the terminal back.
#pragma once

#include "utils/error.h"

namespace kavri {

// The platform's own handlers (a SIGINT watcher, a console control handler).
Status install_platform_interrupt_handling();

// Whether install_interrupt_handling() has succeeded.
bool interrupt_handling_installed();

// The platform's: kills every registered child with all it started (its
// process group, its job). Safe in a signal handler and from any thread.
void kill_registered_children();

// Held by a child runner from just before it starts a child until the child
// is registered, so that the end of the run cannot fall between the two and
// miss it. Once the end has begun no start is allowed.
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

// How far a run had changed its target, in order: each change moves it on,
// never back.
enum class DiskState : int { Untouched, PartlyEmptied, Emptied, Incomplete, Written };

// Held by the platform's file system around each call that removes or makes
// an entry of the target, so that an interrupt meanwhile waits for the call
// (for a while) and then tells what it did. `done` says that it succeeded,
// and moves the run on to `after`. Once the end has begun, no change
// starts: the thread waits for the process to end.
class DiskChange {
public:
    explicit DiskChange(DiskState after);
    ~DiskChange();
    DiskChange(const DiskChange&) = delete;
    DiskChange& operator=(const DiskChange&) = delete;
    void done() const;

private:
    DiskState after_;
};

// The end of the run's children: no child starts any more, one being
// started is waited for until it is registered, then every registered child
// is killed. Not for a signal handler: it may wait (briefly) for another
// thread.
void end_children();

// Once the end has begun, the thread that ran children waits here for the
// process to end, rather than go on with a run whose children were killed
// (reporting them missing, and ending as if nothing had happened, or racing
// the end of the process with its own). Returns at once otherwise.
void hold_if_ending();

// A child that the terminal's interrupt key ended got it in the moment of
// its start, before it left the terminal's process group, and this process
// got the same key: its end is on the way. Waits for that end to begin (for
// a while: a child may also end itself so), then holds as hold_if_ending.
void hold_if_interrupt_coming();

// Ends the line that the run left open on standard output (see
// note_output_line_open), once: an interrupt and every terminating signal
// go through here, so that what the shell prints next starts on its own
// line. Not for a signal handler: it writes as the run does.
void end_open_output_line();

// Ends the open output line, shows the cursor, then ends with status 0,
// or 130 once the disk has changed, saying what the target is left as (see
// note_disk_changing).
[[noreturn]] void end_interrupted_run();

}  // namespace kavri
