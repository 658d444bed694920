// A whole scaffolding run, from the command line to the completion report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "checks/dependency_checks.h"
#include "prompt/prompter.h"
#include "utils/error.h"

namespace kavri {

// Success, or an error for the host to print. Outcomes that have already
// been shown (help, version) come back as Error::exit_with, refusals as
// Error::refusal.
// The prompter asks the questions and `probes` runs the environment checks;
// tests hand in fakes for both.
Status run_scaffolding(const std::vector<std::string>& args, const std::optional<std::string>& bin_name,
                       const std::optional<std::string>& detected_manager, Prompter& prompter = terminal_prompter(),
                       const CommandRunner& probes = system_command_runner());

}  // namespace kavri
