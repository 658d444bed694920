// Showing outside values safely in messages, and whether a settled value can stand as it is inside the quoted strings
// of the generated JSON, TOML, XML and C# files, and the message when it cannot.
#pragma once

#include <string>
#include <string_view>

namespace kavri {

// True when the text holds a C0 or C1 control character or DEL.
bool has_control_character(std::string_view text);

// The text as it may be shown in a message: invalid UTF-8 replaced, control
// characters (C0, DEL, C1) written as escapes such as "\n" or "\u{1b}", so
// that a value can never move the cursor or recolour the terminal.
std::string escape_controls(std::string_view value);

// No double quote, backslash or control character (U+0000 to U+001F, U+007F):
// the templates insert values without escaping them.
bool fits_in_quoted_string(std::string_view value);

// "the {what} `{value}` cannot be written into the project files: ...; {remedy}",
// with control characters in the value shown as escapes.
std::string unquotable_value_message(std::string_view what, std::string_view value, std::string_view remedy);

}  // namespace kavri
