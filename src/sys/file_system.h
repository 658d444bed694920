// The file-system operations of a run: looking at the target directory,
// emptying it, and writing files with the modes 0666 and 0777 (before the
// umask), each failure carrying the system's own error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "utils/error.h"

namespace kavri {

// True when the path's metadata can be read (it exists, links followed).
bool path_exists(const std::filesystem::path& path);

// An entry that cannot be read still means something is there.
Result<bool> has_entries(const std::filesystem::path& dir);

enum class WriteMode { Replace, Append };

// An open directory. Everything made, written or removed below it is
// reached relative to this handle and never through a symbolic link, so a
// link swapped into the tree meanwhile cannot send anything elsewhere.
class DirectoryHandle {
public:
    // The path as the user named it: links in it are followed.
    static Result<DirectoryHandle> open(const std::filesystem::path& path);
    DirectoryHandle(DirectoryHandle&& other) noexcept;
    DirectoryHandle& operator=(DirectoryHandle&& other) noexcept;
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    ~DirectoryHandle();

    // Makes the child directory (0777 before the umask) unless one is there,
    // and opens it; a link or a file of that name is an error.
    Result<DirectoryHandle> make_child(std::string_view name) const;

    // Replace creates or truncates; Append writes after the current contents.
    // A link of that name is an error.
    Status write_file(std::string_view name, std::string_view bytes, WriteMode mode) const;

    // An advisory lock for as long as the handle lives; fails at once when
    // another process holds it.
    Status lock() const;

    Result<bool> has_entries() const;

    // Removes everything below it except directories named ".git", staying on
    // its file system: a mount point met on the way ends the walk with an
    // error naming it. The number of directories kept open is bounded by the
    // process's descriptor limit.
    Status empty() const;

    std::intptr_t native() const { return native_; }

private:
    explicit DirectoryHandle(std::intptr_t native) : native_(native) {}
    std::intptr_t native_;
};

// Removes everything below `dir` as DirectoryHandle::empty does.
Status clean_directory(const std::filesystem::path& dir);

// The directory that writes to `path` land in: links and ".." resolved for
// the part that exists, the rest taken as written.
std::filesystem::path resolve_target(const std::filesystem::path& path);

// A file system mounted strictly inside `dir`, if the system can tell.
std::optional<std::filesystem::path> mount_point_inside(const std::filesystem::path& dir);

// Like `mkdir -p`; an existing directory is fine, anything else in its
// place is the system's error for the mkdir.
Status make_directories(const std::filesystem::path& dir);

}  // namespace kavri
