// The questions a run can ask. The terminal implementation draws them on
// standard error; tests supply scripted answers through the same interface.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/error.h"

namespace kavri {

// Returns the message to show when an answer is rejected, nothing to accept it.
using Validator = std::function<std::optional<std::string>(std::string_view answer)>;

class Prompter {
public:
    virtual ~Prompter() = default;

    // A single line of text; an empty answer gives the default.
    virtual Result<std::string> text(std::string_view question, std::string_view default_value,
                                     const Validator& validator) = 0;

    // One of the items, by index; the first one is highlighted at the start.
    virtual Result<std::size_t> select(std::string_view question, const std::vector<std::string>& items) = 0;

    // A single key: y/Y is yes, n/N/Enter is no.
    virtual Result<bool> confirm(std::string_view question) = 0;
};

// Prompts on the process's terminal, through standard error.
Prompter& terminal_prompter();

}  // namespace kavri
