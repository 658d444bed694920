// Whether a settled value can stand as it is inside the quoted strings of
// the generated JSON, TOML, XML and C# files, and the message when it cannot.
#pragma once

#include <string>
#include <string_view>

namespace kavri {

// No double quote, backslash or control character (U+0000 to U+001F, U+007F):
// the templates insert values without escaping them.
bool fits_in_quoted_string(std::string_view value);

// "the {what} `{value}` cannot be written into the project files: ...; {remedy}",
// with control characters in the value shown as escapes.
std::string unquotable_value_message(std::string_view what, std::string_view value, std::string_view remedy);

}  // namespace kavri
