// A whole scaffolding run, from the command line to the completion report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "prompt/prompter.h"
#include "utils/error.h"

namespace kavri {

// Success, or an error for the host to print. Outcomes that have already
// been shown (help, version, refusals) come back as Error::exit_with.
Status run_scaffolding(const std::vector<std::string>& args, const std::optional<std::string>& bin_name,
                       const std::optional<std::string>& detected_manager,
                       Prompter& prompter = terminal_prompter());

}  // namespace kavri
