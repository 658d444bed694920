// What emptying a directory keeps and where it stops, written once for the
// walks of every platform and for the checks made before them.
#pragma once

#include <string>
#include <string_view>

#include "utils/error.h"
#include "utils/quoted_value.h"

namespace kavri {

// Git's store, or the file that points a worktree or submodule at it, or a
// link to either: whatever its type and depth, emptying keeps it, listing
// the tree does not enter it, and no project is written into one.
inline constexpr bool is_git_store(std::string_view name) {
    return name == ".git";
}
// The same for a name as Windows lists it.
inline constexpr bool is_git_store(std::wstring_view name) {
    return name == L".git";
}

// An entry below the walk's top as messages name it, as `path`.
inline std::string quoted_entry(std::string_view path) {
    std::string quoted(1, '`');
    quoted.append(escape_controls(path)).push_back('`');
    return quoted;
}

// A walk never crosses into another file system: it stops at the mount
// point `shown` (as messages name it) before removing anything there.
inline Error mounted_inside(const std::string& shown) {
    return Error("refusing to empty " + shown + ": another file system is mounted there");
}

// Where the system shows neither its mount table nor mount IDs, a mount of
// the same file system inside the tree cannot be seen.
inline Error mounts_unseen() {
    return Error(
        "refusing to empty a tree that holds directories: this system shows neither its mount table nor the mount "
        "IDs of directories, so a file system mounted inside could not be seen");
}

// An entry opened without following links that the system followed all the
// same (a POSIX symbolic link under Wine has no reparse point): neither it
// nor what it leads to is touched, since removing it would remove that.
inline Error leads_elsewhere(const std::string& shown, std::string_view leads_to) {
    return Error("refusing to remove " + shown + ": it leads to " + quoted_entry(leads_to) +
                 ", and removing it could remove what it leads to");
}

// A directory opened again by its name that is no longer the one listed.
inline Error moved_while_read(const std::string& shown) {
    return Error(shown + " was moved while the tree was being read");
}

}  // namespace kavri
