// Writing files under a project directory with the modes 0666 and 0777
// (before the umask), reporting the system's error on failure.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "sys/file_system.h"
#include "utils/error.h"

namespace kavri {

class ProjectDirectory {
public:
    explicit ProjectDirectory(std::string root) : root_(std::move(root)) {}

    // Writes the file `name` in the directory `dir` (relative to the root,
    // empty for the root itself), creating the directory and its missing
    // ancestors first. Replace truncates an existing file; Append writes
    // after its contents.
    Status write(std::string_view dir, std::string_view name, std::string_view bytes, WriteMode mode);

private:
    std::string root_;
    // Directories known to exist, so a project's many files in few
    // directories cost one mkdir each.
    std::unordered_set<std::string> made_;
};

}  // namespace kavri
