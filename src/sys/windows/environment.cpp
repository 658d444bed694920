#include "sys/environment.h"

#include "sys/windows/win.h"

namespace kavri {

// The C library's copy of the environment is the one of the process's
// start: the system's own is read, as Node.js changes it.
std::optional<std::string> environment_value(const char* name) {
    const auto value = win::environment_variable(win::widen(name).c_str());
    if (!value) return std::nullopt;
    return win::narrow(*value);
}

}  // namespace kavri
