// The lte template language: "{% name %}" inserts a variable, and
// "{% if name %}", "{% if !name %}", "{% else %}", "{% endif %}" choose text.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "utils/error.h"

namespace kavri::lte {

// Variable name to value; looked up by exact name.
using TemplateContext = std::map<std::string, std::string, std::less<>>;

struct TemplateParseError {
    std::string message;
    // "Failed to parse template: " and the message.
    std::string display() const;
};

// The rendered text, or the first error in pass order: tokenising and
// parsing the whole template come before any variable is looked up.
Result<std::string> render(std::string_view template_text, const TemplateContext& context);

}  // namespace kavri::lte
