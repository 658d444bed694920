// How many columns a terminal gives a character, from the C library's
// character data.
#pragma once

namespace kavri {

// 0, 1 or 2; 1 for what the C library does not know.
int terminal_char_width(char32_t code_point);

}  // namespace kavri
