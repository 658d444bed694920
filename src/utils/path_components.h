// Comparing paths as they are written, without asking the file system.
#pragma once

#include <filesystem>
#include <vector>

namespace kavri {

// The components that make a path what it is: repeated and trailing
// separators and "." after the first component do not count; ".." is kept,
// since resolving it lexically is wrong across symbolic links.
std::vector<std::filesystem::path> path_components(const std::filesystem::path& path);

inline bool same_written_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    return path_components(a) == path_components(b);
}

}  // namespace kavri
