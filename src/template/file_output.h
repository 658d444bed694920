// Writing files under a project directory with the modes 0666 and 0777
// (before the umask), reporting the system's error on failure. Every
// directory and file is reached from the open project directory, never
// through a symbolic link, and what the writes made can be taken back.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sys/file_system.h"
#include "utils/error.h"

namespace kavri {

class ProjectDirectory {
public:
    explicit ProjectDirectory(const DirectoryHandle& root) : root_(root) {}

    // Writes the file `name` in the directory `dir` (relative to the root,
    // "/"-separated, empty for the root itself), making the directory and its
    // missing ancestors first. The first write of a file creates it, and
    // anything found in its place is an error. Unless the write is the
    // `last` to that file, the file stays open and the next one goes through
    // the same handle, Replace truncating it, Append writing after its
    // contents: its name is never opened again.
    Status write(std::string_view dir, std::string_view name, std::string_view bytes, WriteMode mode, bool last);

    // Removes every file and directory that the writes made, newest first,
    // each only while its name still holds what was made there; anything
    // else is left alone. The first removal that fails is the error.
    Status take_back();

private:
    // An entry the writes made, by the handle of its directory, as the
    // last write left it.
    struct Made {
        const DirectoryHandle* parent;
        std::string name;
        std::string path;  // in the project, for messages
        MadeEntry entry;
    };

    // A file that later writes still go to, and its place in made_.
    struct OpenFile {
        FileHandle file;
        std::size_t made;
    };

    // Notes what the file is now, after its last write.
    Status note_made(const OpenFile& open);

    Result<const DirectoryHandle*> directory(std::string_view dir);

    const DirectoryHandle& root_;
    // Directories already open, so a project's many files in few
    // directories cost one mkdir each.
    std::map<std::string, DirectoryHandle, std::less<>> open_;
    // Files that later writes still go to, by their path in the project.
    std::map<std::string, OpenFile, std::less<>> open_files_;
    std::vector<Made> made_;
};

}  // namespace kavri
