// What emptying a directory keeps and where it stops, written once for the
// walks of every platform and for the checks made before them.
#pragma once

#include <string>
#include <string_view>

#include "utils/error.h"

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

// A walk never crosses into another file system: it stops at the mount
// point `shown` (as messages name it) before removing anything there.
inline Error mounted_inside(const std::string& shown) {
    return Error("refusing to empty " + shown + ": another file system is mounted there");
}

}  // namespace kavri
