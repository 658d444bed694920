// The locale that names the character set the terminal shows, so that the
// prompts know whether it takes their Unicode symbols.
#pragma once

#include <string>

namespace kavri {

// The first of LC_ALL, LC_CTYPE and LANG that is set and not empty, as the
// C library picks the locale of characters; empty when none is. A console
// of Windows is written in UTF-16 and names none.
std::string character_locale();

}  // namespace kavri
