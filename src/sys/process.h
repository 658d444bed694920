// Running a short-lived outside program by name and collecting how it ended,
// so that a missing, hanging or chatty tool can neither disturb nor stall a run.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavri {

struct ProcessLimits {
    // Generous enough for a cold `dotnet --info`; past it the tool counts as absent.
    std::chrono::milliseconds time_limit = std::chrono::seconds(15);
    // Bytes of standard output kept; the rest is still read, and dropped.
    std::size_t kept_output = 64 * 1024;
};

enum class ProcessEnd {
    NotStarted,  // not found, not executable, or the pipes could not be set up
    Exited,      // ended by itself with `exit_code`
    Abnormal,    // ended by a signal it did not get from us, or its status could not be collected
    TimedOut,    // killed with its process group: still running at the time limit,
                 // or its pipes could no longer be watched
};

struct ProcessOutcome {
    ProcessEnd end = ProcessEnd::NotStarted;
    int exit_code = -1;  // meaningful only when end is Exited
    std::string output;  // the kept beginning of standard output; standard error is never kept

    bool started() const { return end != ProcessEnd::NotStarted; }
    bool succeeded() const { return end == ProcessEnd::Exited && exit_code == 0; }
};

// Starts `program`, looked up on PATH, with `args`; standard input is the null
// device, standard output and standard error go into pipes and never reach the
// terminal. Returns once the child is reaped and nothing of its process group
// is left running.
ProcessOutcome run_process(std::string_view program, const std::vector<std::string>& args,
                           const ProcessLimits& limits = {});

}  // namespace kavri
