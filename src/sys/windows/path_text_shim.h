// Included into every C++ unit of a Windows build (cmake/zig-windows.cmake).
// A path's native form is UTF-16 there, and the domain code still hands
// path.native() to escape_controls in a few messages; this overload turns it
// into UTF-8 first. Once the domain converts paths to text itself, it has
// nothing left to match and can go.
#pragma once

#ifdef __cplusplus
#include <string>
#include <string_view>

namespace kavri {

std::string escape_controls(std::string_view value);

namespace win {
std::string narrow(std::wstring_view utf16);
}

inline std::string escape_controls(const std::wstring& value) { return escape_controls(win::narrow(value)); }

}  // namespace kavri
#endif
