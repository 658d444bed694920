#include "template/file_output.h"

namespace kavri {

Result<const DirectoryHandle*> ProjectDirectory::directory(std::string_view dir) {
    if (dir.empty()) return &root_;
    if (const auto found = open_.find(dir); found != open_.end()) return &found->second;
    const auto slash = dir.find_last_of('/');
    auto parent = directory(slash == std::string_view::npos ? std::string_view() : dir.substr(0, slash));
    if (!parent) return parent.error();
    auto child = (*parent)->make_child(slash == std::string_view::npos ? dir : dir.substr(slash + 1));
    if (!child) return child.error();
    return &open_.emplace(std::string(dir), std::move(*child)).first->second;
}

Status ProjectDirectory::write(std::string_view dir, std::string_view name, std::string_view bytes, WriteMode mode) {
    auto parent = directory(dir);
    if (!parent) return parent.error();
    std::string path(dir);
    path.append(dir.empty() ? "" : "/").append(name);
    const auto earlier = written_.find(path);
    if (earlier == written_.end()) {
        auto created = (*parent)->write_file(name, bytes, WriteMode::Create);
        if (!created) return created.error();
        written_.emplace(std::move(path), *created);
        return {};
    }
    auto again = (*parent)->write_file(name, bytes, mode, earlier->second);
    if (!again) return again.error();
    return {};
}

}  // namespace kavri
