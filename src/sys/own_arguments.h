// The command line the process was started with, as the bytes it was given.
// The host hands the arguments over as text, with U+FFFD in place of bytes
// that were not UTF-8; only the bytes tell that from the character itself.
#pragma once

#include <string_view>

namespace kavri {

// True when one of the process's own arguments is exactly `text`, byte for
// byte, where the system shows them (Linux's /proc/self/cmdline, the
// startup arguments on macOS); false where it does not, or when none is.
bool is_own_argument(std::string_view text);

}  // namespace kavri
