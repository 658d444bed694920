// Comparing paths as they are written, without asking the file system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kavri {

// The components that make a path what it is: repeated and trailing
// separators and "." after the first component do not count; ".." is kept,
// since resolving it lexically is wrong across symbolic links.
std::vector<std::filesystem::path> path_components(const std::filesystem::path& path);

// A path as UTF-8 text, and back: on POSIX the bytes as they are, on
// Windows converted from and to the UTF-16 of its native form.
std::string path_text(const std::filesystem::path& path);
std::filesystem::path path_from_text(std::string_view text);

// The same with "/" between components on every system, as a shell line
// that cmd, PowerShell and a POSIX shell all follow.
std::string generic_path_text(const std::filesystem::path& path);

inline bool same_written_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    return path_components(a) == path_components(b);
}

}  // namespace kavri
