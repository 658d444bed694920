#include "sys/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "sys/posix/directory_stream.h"
#include "sys/posix/fd.h"

namespace kavri {
namespace {

using posix::DirectoryStream;

Result<DirectoryStream> open_directory(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Error::from_errno(errno);
    return DirectoryStream(fd);
}

bool names_directory(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Empties a tree without recursion: the levels from the root down to the
// directory being read are kept on an explicit stack, so depth costs heap
// rather than call stack. Only a bounded number of levels stay open; a
// closed level is opened again from the nearest open one above it when the
// walk comes back to it, and listed afresh, which is safe because by then
// everything it listed before is gone except what is kept.
class TreeEmptier {
public:
    explicit TreeEmptier(DirectoryStream root) { levels_.push_back({"", std::move(root)}); }

    Status run() {
        for (;;) {
            auto entry = levels_.back().dir->next();
            if (!entry) return entry.error();
            if (*entry != nullptr) {
                KAVRI_TRY(remove_entry(**entry));
            } else if (levels_.size() > 1) {
                KAVRI_TRY(leave_level());
            } else {
                return {};
            }
        }
    }

private:
    // The root, and the directory being read, must stay open.
    static constexpr std::size_t max_open = 32;

    struct Level {
        std::string name;  // within the level above
        std::optional<DirectoryStream> dir;
    };

    int top_fd() const { return levels_.back().dir->fd(); }

    Result<bool> is_directory(const dirent& entry) const {
        if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
        struct stat status;
        if (::fstatat(top_fd(), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return Error::from_errno(errno);
        return S_ISDIR(status.st_mode);
    }

    Status remove_entry(const dirent& entry) {
        auto directory = is_directory(entry);
        if (!directory) return directory.error();
        const std::string_view name = entry.d_name;
        if (*directory) return name == ".git" ? Status{} : enter(std::string(name));
        if (::unlinkat(top_fd(), entry.d_name, 0) != 0) return Error::from_errno(errno);
        return {};
    }

    // Opens levels_[depth] from the level above it, which must be open.
    Status open_level(std::size_t depth) {
        const int fd = ::openat(levels_[depth - 1].dir->fd(), levels_[depth].name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return Error::from_errno(errno);
        levels_[depth].dir.emplace(fd);
        open_.push_back(depth);
        close_surplus();
        return {};
    }

    Status enter(std::string name) {
        levels_.push_back({std::move(name), std::nullopt});
        return open_level(levels_.size() - 1);
    }

    Status leave_level() {
        const std::string name = std::move(levels_.back().name);
        levels_.pop_back();
        open_.pop_back();
        for (std::size_t depth = open_.back() + 1; depth < levels_.size(); ++depth) KAVRI_TRY(open_level(depth));
        if (::unlinkat(top_fd(), name.c_str(), AT_REMOVEDIR) != 0) return Error::from_errno(errno);
        return {};
    }

    // Closes the level with the fewest trailing zero bits in its depth, the
    // shallowest of them on a tie: open levels then thin out geometrically
    // with the distance from the walk, and coming back up a deep chain
    // reopens O(depth log depth) levels in all.
    void close_surplus() {
        if (open_.size() <= max_open) return;
        const auto victim = std::min_element(open_.begin() + 1, open_.end() - 1, [](std::size_t a, std::size_t b) {
            return std::countr_zero(a) < std::countr_zero(b);
        });
        levels_[*victim].dir.reset();
        open_.erase(victim);
    }

    std::vector<Level> levels_;
    std::vector<std::size_t> open_ = {0};  // depths of the open levels, shallowest first
};

}  // namespace

bool path_exists(const std::filesystem::path& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

Result<bool> has_entries(const std::filesystem::path& dir) {
    auto stream = open_directory(dir);
    if (!stream) return stream.error();
    auto first = stream->next();
    return !first || *first != nullptr;
}

Status clean_directory(const std::filesystem::path& dir) {
    auto root = open_directory(dir);
    if (!root) return root.error();
    return TreeEmptier(std::move(*root)).run();
}

Status make_directories(const std::filesystem::path& dir) {
    if (dir.empty() || ::mkdir(dir.c_str(), 0777) == 0) return {};
    if (errno != ENOENT) {
        const int error = errno;
        return names_directory(dir) ? Status() : Error::from_errno(error);
    }
    // Only a missing ancestor makes the directory impossible to create; make
    // the ancestors first and try once more.
    const auto parent = dir.parent_path();
    if (parent == dir || parent.empty()) return Error::from_errno(ENOENT);
    KAVRI_TRY(make_directories(parent));
    if (::mkdir(dir.c_str(), 0777) == 0 || (errno == EEXIST && names_directory(dir))) return {};
    return Error::from_errno(errno);
}

Status write_file(const std::filesystem::path& path, std::string_view bytes, WriteMode mode) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == WriteMode::Append ? O_APPEND : O_TRUNC);
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Error::from_errno(errno);
    Status written = posix::write_all(fd, bytes);
    // A delayed write error (on a network file system, say) shows up only
    // at close; on Linux the descriptor is gone even after EINTR.
    if (::close(fd) != 0 && errno != EINTR && written) written = Error::from_errno(errno);
    return written;
}

}  // namespace kavri
