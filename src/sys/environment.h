// The variables of the process's environment, for the run's decisions that
// follow the user's settings (colour, the terminal's kind, CDPATH).
#pragma once

#include <optional>
#include <string>

namespace kavri {

// The value of the variable `name` (ASCII) in UTF-8, empty when it is set
// empty, and nothing when it is not set.
std::optional<std::string> environment_value(const char* name);

}  // namespace kavri
