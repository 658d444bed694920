#include "sys/locale.h"

namespace kavri {

// The console takes the prompts' text as UTF-16, whatever the variables say.
std::string character_locale() {
    return "";
}

}  // namespace kavri
