// The names Windows cannot give a file or directory, decided from the name
// alone. Plain C++ without system calls, so the rule is tested everywhere;
// the Windows file system consults it before it creates anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavri {

// Why Windows cannot hold a file or directory of this name, or nothing when
// it can: a device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, in
// any case, with or without an extension), a trailing dot or space, one of
// < > : " | ? * or a control character. "." and ".." are fine.
std::optional<std::string> windows_name_problem(std::string_view name);

inline bool windows_can_hold(std::string_view name) {
    return !windows_name_problem(name).has_value();
}

// The same for every component of a path, "/" and "\" both separating them;
// a leading drive ("C:"), and the "\\?\" and "\\.\" prefixes, are not names.
// The message names the component: "`CON` cannot be a file or directory
// name on Windows: ...".
std::optional<std::string> windows_path_problem(std::string_view path);

}  // namespace kavri
