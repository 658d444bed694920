/*
 * Makes directories and files below an open root and records each creation so that it can be
 * undone. A write resolves its directory first, then creates the file or picks up the handle an
 * earlier write left open. Both steps append to made_, so a directory stands there before its
 * contents, and take_back, walking the list backwards, empties it before removing it.
 */
#include "template/file_output.h"

#include <utility>

#include "utils/quoted_value.h"

namespace kavri {
namespace {

std::string joined(std::string_view dir, std::string_view name) {
    std::string path(dir);
    path.append(dir.empty() ? "" : "/").append(name);
    return path;
}

}  // namespace

// Recurses towards the root until it meets a directory already open: for "a/b" with nothing open
// it makes "a" under the root, then "b" under "a".
Result<const DirectoryHandle*> ProjectDirectory::directory(std::string_view dir) {
    if (dir.empty()) return &root_;
    if (const auto found = open_.find(dir); found != open_.end()) return &found->second;
    const auto slash = dir.find_last_of('/');
    auto parent = directory(slash == std::string_view::npos ? std::string_view() : dir.substr(0, slash));
    if (!parent) return parent.error();
    const auto name = slash == std::string_view::npos ? dir : dir.substr(slash + 1);
    auto child = (*parent)->make_child(name);
    if (!child) return child.error();
    for (const auto& made : child->made())
        made_.push_back({*parent, std::string(name), std::string(dir), {made.identity, true}});
    // std::map keeps its elements in place, so the pointers returned here and stored in made_
    // survive later insertions.
    return &open_.emplace(std::string(dir), std::move(*child)).first->second;
}

Status ProjectDirectory::write(std::string_view dir, std::string_view name, std::string_view bytes, WriteMode mode,
                               bool last) {
    auto parent = directory(dir);
    if (!parent) return parent.error();
    std::string path = joined(dir, name);
    auto earlier = open_files_.find(path);
    if (earlier == open_files_.end()) {
        auto created = (*parent)->create_file(name);
        if (!created) return created.error();
        // made_ may reallocate as it grows, hence the index kept in OpenFile.
        made_.push_back({*parent, std::string(name), path, {}});
        // Noted after its last write, or by take_back while it is still open.
        earlier = open_files_.emplace(std::move(path), OpenFile{std::move(*created), made_.size() - 1}).first;
    }
    KAVRI_TRY(earlier->second.file.write(bytes, mode));
    if (!last) return {};
    // Moved out before the erase, which would destroy the handle; note_made needs the file still
    // open.
    auto open = std::move(earlier->second);
    open_files_.erase(earlier);
    KAVRI_TRY(note_made(open));
    return open.file.close();
}

Status ProjectDirectory::note_made(const OpenFile& open) {
    auto now = open.file.made();
    if (!now) return now.error();
    made_[open.made].entry = *now;
    return {};
}

Status ProjectDirectory::take_back() {
    // Closed first, as they are now: an error that shows only at close no
    // longer matters.
    for (const auto& [path, open] : open_files_) (void)note_made(open);
    open_files_.clear();
    Status first;
    for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
        // Closed before it goes: Windows removes an open directory only
        // once its last handle is closed.
        if (made->entry.directory) open_.erase(made->path);
        // first tests true until it holds an error, so a later failure does not replace it and the
        // loop goes on.
        auto removed = made->parent->remove_made(made->name, made->entry);
        if (!removed && first)
            first = removed.error().context("could not remove `" + escape_controls(made->path) + "`");
    }
    made_.clear();
    return first;
}

}  // namespace kavri
