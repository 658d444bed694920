/*
 * Takes the first non-empty value of three variables, so an empty LC_ALL falls through to
 * LC_CTYPE.
 */
#include "sys/locale.h"

#include <cstdlib>

namespace kavri {

std::string character_locale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "";
}

}  // namespace kavri
