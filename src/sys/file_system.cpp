#include "sys/file_system.h"

// What every platform builds from its DirectoryHandle alone.
namespace kavri {

Status clean_directory(const std::filesystem::path& dir) {
    auto handle = DirectoryHandle::open(dir);
    if (!handle) return handle.error();
    return handle->empty();
}

}  // namespace kavri
