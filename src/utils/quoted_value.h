// Showing outside values safely in messages, and whether a settled value can stand as it is inside the quoted strings
// of the generated JSON, TOML, XML and C# files, and the message when it cannot.
#pragma once

#include <string>
#include <string_view>

namespace kavri {

// True when the text holds a character that a terminal does not show as
// itself: a C0 or C1 control character, DEL, or one that hides or reorders
// text (zero-width characters U+200B to U+200F, the line and paragraph
// separators U+2028 and U+2029, the bidirectional controls U+061C, U+202A
// to U+202E and U+2066 to U+2069), or any other character that Unicode
// lists as default-ignorable (U+00AD, U+FEFF, U+FE0F, U+3164, ...).
bool has_control_character(std::string_view text);

// The text as it may be shown in a message: invalid UTF-8 replaced, the
// characters above written as escapes such as "\n", "\u{1b}" or
// "\u{202e}", so that a value can never move the cursor, recolour the
// terminal, or hide or reorder what is shown around it.
std::string escape_controls(std::string_view value);

// "the {what} `{value}` holds a control character; {remedy}", the value escaped.
std::string control_character_message(std::string_view what, std::string_view value, std::string_view remedy);

// No double quote, backslash or control character (U+0000 to U+001F, U+007F):
// the templates insert values without escaping them.
bool fits_in_quoted_string(std::string_view value);

// "the {what} `{value}` cannot be written into the project files: ...; {remedy}",
// with control characters in the value shown as escapes.
std::string unquotable_value_message(std::string_view what, std::string_view value, std::string_view remedy);

}  // namespace kavri
