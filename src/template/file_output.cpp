#include "template/file_output.h"

namespace kavri {
namespace {

std::string join(std::string_view dir, std::string_view name) {
    if (dir.empty() || name.empty()) return std::string(dir.empty() ? name : dir);
    std::string path;
    path.reserve(dir.size() + 1 + name.size());
    path.append(dir).append("/").append(name);
    return path;
}

}  // namespace

Status ProjectDirectory::write(std::string_view dir, std::string_view name, std::string_view bytes,
                               WriteMode mode) {
    std::string parent = join(root_, dir);
    if (!made_.contains(parent)) {
        KAVRI_TRY(make_directories(parent));
        made_.insert(parent);
    }
    return write_file(join(parent, name), bytes, mode);
}

}  // namespace kavri
