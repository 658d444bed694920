#include "template/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kavri {
namespace {

bool is_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Like `mkdir -p`; an existing directory is fine, anything else in its
// place is the system's error for the mkdir.
Status create_directories(const std::string& path) {
    if (path.empty() || ::mkdir(path.c_str(), 0777) == 0) return {};
    if (errno != ENOENT) {
        const int error = errno;
        return is_directory(path) ? Status() : Error::from_errno(error);
    }
    // Only a missing ancestor makes the directory impossible to create; make
    // the ancestors first and try once more.
    const auto parent_end = path.find_last_of('/');
    if (parent_end == std::string::npos) return Error::from_errno(ENOENT);
    KAVRI_TRY(create_directories(path.substr(0, parent_end)));
    if (::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && is_directory(path))) return {};
    return Error::from_errno(errno);
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return Error::from_errno(errno);
        if (written == 0) return Error("failed to write whole buffer");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Status write_file(const std::string& path, std::string_view bytes, WriteMode mode) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == WriteMode::Append ? O_APPEND : O_TRUNC);
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Error::from_errno(errno);
    Status written = write_all(fd, bytes);
    // A delayed write error (on a network file system, say) shows up only
    // at close; on Linux the descriptor is gone even after EINTR.
    if (::close(fd) != 0 && errno != EINTR && written) written = Error::from_errno(errno);
    return written;
}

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
        KAVRI_TRY(create_directories(parent));
        made_.insert(parent);
    }
    return write_file(join(parent, name), bytes, mode);
}

}  // namespace kavri
