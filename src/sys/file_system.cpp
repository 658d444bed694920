#include "sys/file_system.h"

#include "utils/path_components.h"
#include "utils/quoted_value.h"

// What every platform builds from its DirectoryHandle alone.
namespace kavri {

Result<DirectoryHandle> DirectoryHandle::make_below(DirectoryHandle dir, std::filesystem::path start,
                                                   const std::vector<std::filesystem::path>& names) {
    std::vector<MadeDirectory> made;
    for (const auto& name : names) {
        auto child = dir.make_child(path_text(name));
        if (!child) {
            dir.made_ = std::move(made);
            return dir.take_back_made(child.error());
        }
        start /= name;
        for (const auto& child_made : child->made()) made.push_back({start, child_made.identity});
        dir = std::move(*child);
    }
    dir.made_ = std::move(made);
    // Made into a result by hand: Clang 12 does not yet move a local into a
    // converting return on its own.
    return Result<DirectoryHandle>(std::move(dir));
}

Error DirectoryHandle::take_back_made(const Error& failed) const {
    if (made_.empty()) return failed;
    auto removed = remove_made_directories();
    if (!removed)
        return failed.leaving("not all the directories this run made could be removed: " + removed.error().display());
    return failed.leaving("the directories this run made were removed");
}

Status clean_directory(const std::filesystem::path& dir) {
    auto handle = DirectoryHandle::open(dir);
    if (!handle) return handle.error();
    std::string shown(1, '`');
    shown.append(escape_controls(path_text(dir))).push_back('`');
    return handle->empty(shown);
}

}  // namespace kavri
