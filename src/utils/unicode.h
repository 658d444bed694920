// Unicode character properties and the full lowercase mapping. The tables
// behind them are generated from ICU when the project is built, so the
// addon carries them and does not need ICU's libraries at run time.
#pragma once

#include <string>
#include <string_view>

namespace kavri::unicode {

bool is_alphabetic(char32_t c);   // the Alphabetic property
bool is_numeric(char32_t c);      // general category Nd, Nl or No
bool is_uppercase(char32_t c);    // the Uppercase property
bool is_white_space(char32_t c);  // the White_Space property
// The Default_Ignorable_Code_Point property: characters that a renderer
// shows as nothing at all, unless it knows them.
bool is_default_ignorable(char32_t c);

// The full, context-sensitive lowercase mapping of a UTF-8 text (root
// locale: final sigma handled, no language-specific rules). Invalid bytes
// pass through unchanged.
std::string to_lowercase(std::string_view text);

// The text without Unicode white space at either end.
std::string_view trim(std::string_view text);

}  // namespace kavri::unicode
