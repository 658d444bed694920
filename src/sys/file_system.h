// The file-system operations of a run: looking at the target directory,
// emptying it, and writing files with the modes 0666 and 0777 (before the
// umask), each failure carrying the system's own error.
#pragma once

#include <filesystem>
#include <string_view>

#include "utils/error.h"

namespace kavri {

// True when the path's metadata can be read (it exists, links followed).
bool path_exists(const std::filesystem::path& path);

// An entry that cannot be read still means something is there.
Result<bool> has_entries(const std::filesystem::path& dir);

// Removes everything below `dir` except directories named ".git", without
// following symbolic links and with a bounded number of open directories.
Status clean_directory(const std::filesystem::path& dir);

// Like `mkdir -p`; an existing directory is fine, anything else in its
// place is the system's error for the mkdir.
Status make_directories(const std::filesystem::path& dir);

enum class WriteMode { Replace, Append };

// Replace creates or truncates; Append writes after the current contents.
Status write_file(const std::filesystem::path& path, std::string_view bytes, WriteMode mode);

}  // namespace kavri
