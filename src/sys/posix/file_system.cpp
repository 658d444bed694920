#include "sys/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#if defined(__APPLE__)
#include <sys/mount.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sys/posix/directory_stream.h"
#include "sys/posix/fd.h"

namespace kavri {
namespace {

using posix::DirectoryStream;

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
    TreeEmptier(DirectoryStream root, dev_t device, std::size_t max_open) : device_(device), max_open_(max_open) {
        levels_.push_back({"", std::move(root)});
    }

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
        struct stat status;
        if (::fstat(fd, &status) != 0) return Error::from_errno(errno);
        if (status.st_dev != device_)
            return Error("refusing to empty " + path_to(depth) + ": another file system is mounted there");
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
        if (open_.size() <= max_open_) return;
        const auto victim = std::min_element(open_.begin() + 1, open_.end() - 1, [](std::size_t a, std::size_t b) {
            return std::countr_zero(a) < std::countr_zero(b);
        });
        levels_[*victim].dir.reset();
        open_.erase(victim);
    }

    // The path of levels_[depth] below the root, for messages.
    std::string path_to(std::size_t depth) const {
        std::string path;
        for (std::size_t i = 1; i <= depth; ++i) path.append(i > 1 ? "/" : "").append(levels_[i].name);
        return "`" + path + "`";
    }

    dev_t device_;
    std::size_t max_open_;  // at least 2: the root and the directory being read
    std::vector<Level> levels_;
    std::vector<std::size_t> open_ = {0};  // depths of the open levels, shallowest first
};

// Descriptors the walk may keep open: a quarter of the process's limit,
// leaving the rest to the host (Node.js holds a few dozen of its own).
std::size_t open_directory_budget() {
    rlimit limit{};
    rlim_t soft = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) soft = limit.rlim_cur;
    return std::clamp<std::size_t>(static_cast<std::size_t>(soft / 4), 2, 256);
}

int fd_of(std::intptr_t native) {
    return static_cast<int>(native);
}

// "\040" and the like stand for a space, tab, newline or backslash in
// the kernel's mount table.
std::string unescape_mount_path(std::string_view field) {
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const auto digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string_view::npos) {
                path += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        path += field[i];
    }
    return path;
}

// The kernel's table of mounts as this process sees them; empty where there
// is none to read (outside Linux, or without /proc).
std::string read_mount_table() {
    std::string table;
    const posix::Fd file(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (!file.is_open()) return table;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(file.get(), buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) table.append(buffer, static_cast<std::size_t>(got));
    return table;
}

#if defined(__APPLE__)
// macOS has no /proc: its mounts come from getfsstat, which with MNT_NOWAIT
// takes what the kernel has without asking a file system that may not answer.
std::vector<std::string> listed_mount_points() {
    std::vector<std::string> points;
    const int count = ::getfsstat(nullptr, 0, MNT_NOWAIT);
    if (count <= 0) return points;
    // Room for a few mounts made in between.
    std::vector<struct statfs> mounts(static_cast<std::size_t>(count) + 8);
    const int got = ::getfsstat(mounts.data(), static_cast<int>(mounts.size() * sizeof(struct statfs)), MNT_NOWAIT);
    for (int i = 0; i < got; ++i) points.emplace_back(mounts[static_cast<std::size_t>(i)].f_mntonname);
    return points;
}
#endif

// The space-separated field `index` (from 0) of a line.
std::optional<std::string_view> field(std::string_view line, std::size_t index) {
    for (std::size_t i = 0;; ++i) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) return std::nullopt;
        line.remove_prefix(start);
        const auto end = line.find(' ');
        if (i == index) return line.substr(0, end);
        if (end == std::string_view::npos) return std::nullopt;
        line.remove_prefix(end);
    }
}

}  // namespace

bool path_exists(const std::filesystem::path& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

Result<DirectoryHandle> DirectoryHandle::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Error::from_errno(errno);
    return DirectoryHandle(fd);
}

DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept : native_(std::exchange(other.native_, -1)) {}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
    if (this != &other) {
        if (native_ >= 0) ::close(fd_of(native_));
        native_ = std::exchange(other.native_, -1);
    }
    return *this;
}

DirectoryHandle::~DirectoryHandle() {
    if (native_ >= 0) ::close(fd_of(native_));
}

Result<DirectoryHandle> DirectoryHandle::make_child(std::string_view name) const {
    const std::string child(name);
    if (::mkdirat(fd_of(native_), child.c_str(), 0777) != 0 && errno != EEXIST) return Error::from_errno(errno);
    const int fd = ::openat(fd_of(native_), child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Error::from_errno(errno);
    return DirectoryHandle(fd);
}

Status DirectoryHandle::write_file(std::string_view name, std::string_view bytes, WriteMode mode) const {
    const std::string file(name);
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (mode == WriteMode::Append ? O_APPEND : O_TRUNC);
    int fd;
    do {
        fd = ::openat(fd_of(native_), file.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Error::from_errno(errno);
    Status written = posix::write_all(fd, bytes);
    // A delayed write error (on a network file system, say) shows up only
    // at close; on Linux the descriptor is gone even after EINTR.
    if (::close(fd) != 0 && errno != EINTR && written) written = Error::from_errno(errno);
    return written;
}

Status DirectoryHandle::lock() const {
    while (::flock(fd_of(native_), LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return Error::from_errno(errno);
    return {};
}

Result<bool> DirectoryHandle::has_entries() const {
    const int fd = ::openat(fd_of(native_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Error::from_errno(errno);
    DirectoryStream stream(fd);
    auto first = stream.next();
    // An entry that cannot be read still means something is there.
    return !first || *first != nullptr;
}

Status DirectoryHandle::empty() const {
    // A stream of its own: reading moves the position of its descriptor.
    const int fd = ::openat(fd_of(native_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Error::from_errno(errno);
    DirectoryStream root(fd);
    struct stat status;
    if (::fstat(fd, &status) != 0) return Error::from_errno(errno);
    return TreeEmptier(std::move(root), status.st_dev, open_directory_budget()).run();
}

std::filesystem::path resolve_target(const std::filesystem::path& path) {
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return error ? path : resolved;
}

std::optional<std::filesystem::path> mount_point_inside(const std::filesystem::path& dir) {
    const std::string table = read_mount_table();
    const std::string base = resolve_target(dir).native();
    const std::string prefix = base == "/" ? base : base + "/";
#if defined(__APPLE__)
    for (const auto& point : listed_mount_points())
        if (point.size() > prefix.size() && point.starts_with(prefix)) return std::filesystem::path(point);
#endif
    std::string_view rest = table;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // Fields: id, parent id, major:minor, root, mount point, ...
        const auto mount_point = field(line, 4);
        if (!mount_point) continue;
        const std::string point = unescape_mount_path(*mount_point);
        if (point.size() > prefix.size() && point.starts_with(prefix)) return std::filesystem::path(point);
    }
    return std::nullopt;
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

}  // namespace kavri
