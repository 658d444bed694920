// Running short-lived outside programs by name, side by side, and collecting
// how each ended, so that a missing, hanging or chatty tool can neither
// disturb nor stall a run.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "utils/error.h"
#include "utils/output_scan.h"

namespace kavri {

struct ProcessLimits {
    // Generous enough for a cold `dotnet --info`; past it the tool counts as
    // absent. Children run side by side, so a batch takes this long at most.
    std::chrono::milliseconds time_limit = std::chrono::seconds(15);
};

struct CommandLine {
    std::string program;  // looked up on PATH unless it holds a '/'
    std::vector<std::string> args;
};

struct ProcessRequest {
    // Tried in order: a later command runs only when none before it could be
    // started at all, as for a tool that may be installed under two names.
    std::vector<CommandLine> commands;
    OutputScan scan;  // what to take from standard output; nothing by default
};

enum class ProcessEnd {
    NotStarted,   // not found or not executable: there is no such tool to run
    SystemError,  // the system could not start it (no process or descriptor to
                  // spare) or watch it to its end; `error` says why
    Exited,       // ended by itself with `exit_code`
    Abnormal,     // ended by a signal it did not get from us, or its status could not be collected
    TimedOut,     // killed with its process group: still running at the time limit
};

struct ProcessOutcome {
    ProcessEnd end = ProcessEnd::NotStarted;
    int exit_code = -1;  // meaningful only when end is Exited
    std::string output;  // what the request's scan kept; standard error is never kept
    bool found = false;  // whether standard output held the scan's `find` text
    std::optional<Error> error;  // set when end is SystemError

    bool started() const { return end != ProcessEnd::NotStarted; }
    bool succeeded() const { return end == ProcessEnd::Exited && exit_code == 0; }
};

// Starts every request at once (in turns, each with the full time limit,
// when the free descriptors are too few for all of them side by side) and
// returns their outcomes in request order,
// once every child is reaped and nothing of their process groups is left
// running. A child has standard input from the null device, its own session
// with no controlling terminal, and its standard output and standard error
// in pipes that never reach the terminal. A program that is not on PATH
// costs no child process. Once an interrupt is ending the run it starts no
// child, and it does not return: the interrupt ends the process meanwhile.
std::vector<ProcessOutcome> run_processes(std::span<const ProcessRequest> requests, const ProcessLimits& limits = {});

inline ProcessOutcome run_process(const ProcessRequest& request, const ProcessLimits& limits = {}) {
    return std::move(run_processes({&request, 1}, limits).front());
}

}  // namespace kavri
