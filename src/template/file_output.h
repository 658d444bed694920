// Writing files under a project directory with the modes 0666 and 0777
// (before the umask), reporting the system's error on failure. Every
// directory and file is reached from the open project directory, never
// through a symbolic link.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "sys/file_system.h"
#include "utils/error.h"

namespace kavri {

class ProjectDirectory {
public:
    explicit ProjectDirectory(const DirectoryHandle& root) : root_(root) {}

    // Writes the file `name` in the directory `dir` (relative to the root,
    // "/"-separated, empty for the root itself), making the directory and its
    // missing ancestors first. The first write of a file creates it, and
    // anything found in its place is an error; a later one goes to the file
    // that the first created, Replace truncating it, Append writing after
    // its contents.
    Status write(std::string_view dir, std::string_view name, std::string_view bytes, WriteMode mode);

private:
    Result<const DirectoryHandle*> directory(std::string_view dir);

    const DirectoryHandle& root_;
    // Directories already open, so a project's many files in few
    // directories cost one mkdir each.
    std::map<std::string, DirectoryHandle, std::less<>> open_;
    // What each file written so far is, by its path in the project.
    std::map<std::string, FileIdentity, std::less<>> written_;
};

}  // namespace kavri
