#include "sys/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#if defined(__APPLE__)
#include <sys/mount.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sys/interrupt_ending.h"
#include "sys/posix/directory_stream.h"
#include "sys/posix/fd.h"
#include "sys/tree_rules.h"
#include "sys/tree_walk.h"
#include "utils/quoted_value.h"

namespace kavri {
namespace {

using posix::DirectoryStream;

FileIdentity identity_from(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::int64_t change_time_of(const struct stat& status) {
#if defined(__APPLE__)
    const struct timespec& changed = status.st_ctimespec;
#else
    const struct timespec& changed = status.st_ctim;
#endif
    return static_cast<std::int64_t>(changed.tv_sec) * 1'000'000'000 + changed.tv_nsec;
}

// The ID of the mount that an open directory lies on: statx where the
// kernel has STATX_MNT_ID (5.8), name_to_handle_at before that (it fails on
// file systems that cannot export handles). Called through syscall(2) and
// probed at run time, since the prebuilt addons target glibc 2.17.
std::optional<std::uint64_t> mount_id([[maybe_unused]] int fd) {
#if defined(__linux__)
#if defined(STATX_MNT_ID) && defined(SYS_statx)
    struct statx status {};
    if (::syscall(SYS_statx, fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) == 0 && (status.stx_mask & STATX_MNT_ID))
        return status.stx_mnt_id;
#endif
    alignas(file_handle) std::array<unsigned char, sizeof(file_handle) + MAX_HANDLE_SZ> storage{};
    auto* handle = reinterpret_cast<file_handle*>(storage.data());
    handle->handle_bytes = MAX_HANDLE_SZ;
    int id = 0;
    if (::name_to_handle_at(fd, "", handle, &id, AT_EMPTY_PATH) == 0) return static_cast<std::uint64_t>(id);
#endif
    return std::nullopt;
}

// An entry's type without following links: from the listing when it tells
// it, otherwise from the entry's status.
Result<bool> is_directory_entry(int dir_fd, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
    struct stat status;
    if (::fstatat(dir_fd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return Error::from_errno(errno);
    return S_ISDIR(status.st_mode);
}

MadeEntry made_entry_from(const struct stat& status) {
    if (S_ISDIR(status.st_mode)) return {identity_from(status), true};
    return {identity_from(status), false, static_cast<std::uint64_t>(status.st_size), change_time_of(status)};
}

// A directory is known by what it is, a file also by its size and change time.
bool is_made(const struct stat& status, const MadeEntry& made) {
    const MadeEntry now = made_entry_from(status);
    if (now.identity != made.identity || now.directory != made.directory) return false;
    return made.directory || (S_ISREG(status.st_mode) && now.size == made.size && now.changed_ns == made.changed_ns);
}

// Removes what `path` names from `dir_fd` (its last component not
// followed) if that is still `made`.
Status remove_if_made(int dir_fd, const char* path, const MadeEntry& made) {
    struct stat status;
    if (::fstatat(dir_fd, path, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Status{} : Error::from_errno(errno);
    if (!is_made(status, made)) return {};
    if (::unlinkat(dir_fd, path, made.directory ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT)
        return Error::from_errno(errno);
    return {};
}

// Removes directories made on the way to a path, deepest first, by their
// paths as named.
Status remove_made_paths(const std::vector<MadeDirectory>& made) {
    for (auto dir = made.rbegin(); dir != made.rend(); ++dir)
        if (auto removed = remove_if_made(AT_FDCWD, dir->path.c_str(), {dir->identity, true}); !removed)
            return removed.error().context("could not remove " + quoted_entry(dir->path.native()));
    return {};
}

// Directories the walk may keep open: half of the descriptors still free,
// leaving the rest to the host and the writer that follows.
std::size_t open_directory_budget() {
    return std::clamp<std::size_t>(free_descriptors(512) / 2, 2, 256);
}

// Whether the mount table can be read: on Linux from /proc, which a
// minimal container may lack; macOS always answers getfsstat.
#if defined(__APPLE__)
bool mount_table_readable() {
    return true;
}
#else
bool mount_table_readable() {
    return posix::Fd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)).is_open();
}
#endif

// The primitives the tree walks run on: directories as descriptors, and
// every entry reached relative to the one that lists it, never through a
// link. A mount point is a directory of another device than the walk's
// top or, where the system tells it, of another mount.
class PosixDisk {
public:
    using Name = std::string;
    using Dir = DirectoryStream;
    struct Listed {
        std::string_view name;
        const dirent* entry;
    };
    struct Reached {
        EntryKind kind = EntryKind::Other;
        bool mount_point = false;  // only a directory is one, which is seen once it is open
        std::optional<std::string> leads_to;
    };
    // Removed by its name once it is closed.
    struct Emptied {};
    static constexpr char separator = '/';

    PosixDisk(dev_t device, std::optional<std::uint64_t> mount) : device_(device), mount_(mount) {}

    static std::string text(std::string_view name) { return std::string(name); }
    static std::size_t open_budget() { return open_directory_budget(); }
    bool sees_mounts() const { return mount_.has_value() || mount_table_readable(); }

    static Result<std::optional<Listed>> next(Dir& dir) {
        auto entry = dir.next();
        if (!entry) return entry.error();
        if (*entry == nullptr) return std::optional<Listed>();
        return std::optional<Listed>(Listed{(*entry)->d_name, *entry});
    }

    // A stream of its own: reading moves the position of its descriptor.
    static Result<Dir> open_again(const Dir& dir) { return opened(::openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

    static Result<Dir> open_child(const Dir& dir, const Name& name) { return open_below(dir, name.c_str()); }

    // A bind mount of a directory of the same file system shows only in
    // its mount ID.
    Result<bool> is_mount_point(const Dir& dir) const {
        struct stat status;
        if (::fstat(dir.fd(), &status) != 0) return Error::from_errno(errno);
        return status.st_dev != device_ || (mount_ && mount_id(dir.fd()) != mount_);
    }

    static Result<FileIdentity> identity(const Dir& dir) {
        struct stat status;
        if (::fstat(dir.fd(), &status) != 0) return Error::from_errno(errno);
        return identity_from(status);
    }

    static Result<std::optional<TreeEntry>> stat(const Dir& dir, const Listed& listed) {
        struct stat status;
        if (::fstatat(dir.fd(), listed.entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return std::optional<TreeEntry>();
            return Error::from_errno(errno);
        }
        TreeEntry found{{}, kind_of(status.st_mode), identity_from(status)};
        if (found.kind != EntryKind::Directory) {
            found.size = static_cast<std::uint64_t>(status.st_size);
            found.change_time = change_time_of(status);
        }
        return std::optional(std::move(found));
    }

    static Result<Reached> reach(const Dir& dir, const Listed& listed) {
        auto directory = is_directory_entry(dir.fd(), *listed.entry);
        if (!directory) return directory.error();
        return Reached{*directory ? EntryKind::Directory : EntryKind::Other, false, std::nullopt};
    }

    static Result<Dir> enter(const Dir& dir, const Listed& listed, Reached&&) {
        return open_below(dir, listed.entry->d_name);
    }

    static Status remove(const Dir& dir, const Listed& listed, Reached&&) {
        if (::unlinkat(dir.fd(), listed.entry->d_name, 0) != 0) return Error::from_errno(errno);
        return {};
    }

    static Emptied done_with(Dir&& dir) {
        const Dir closed = std::move(dir);
        return {};
    }

    static Status remove_directory(const Dir& parent, const Name& name, Emptied&&) {
        if (::unlinkat(parent.fd(), name.c_str(), AT_REMOVEDIR) != 0) return Error::from_errno(errno);
        return {};
    }

private:
    static Result<Dir> opened(int fd) {
        if (fd < 0) return Error::from_errno(errno);
        return Dir(fd);
    }

    static Result<Dir> open_below(const Dir& dir, const char* name) {
        return opened(::openat(dir.fd(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }

    static EntryKind kind_of(mode_t mode) {
        if (S_ISDIR(mode)) return EntryKind::Directory;
        if (S_ISREG(mode)) return EntryKind::File;
        if (S_ISLNK(mode)) return EntryKind::Link;
        return EntryKind::Other;
    }

    dev_t device_;
    std::optional<std::uint64_t> mount_;  // the top's, where the system tells it
};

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

// How many descriptors below `limit` are open, from the kernel's list of
// them: a handful of calls where asking each number takes one per number.
// Nothing where there is no list to read (outside Linux, or without /proc),
// or when the list's own descriptor would not fit below the limit.
std::optional<std::size_t> open_descriptors_below([[maybe_unused]] rlim_t limit) {
#if defined(__linux__)
    const int fd = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DirectoryStream list(fd);
    std::size_t open = 0;
    for (;;) {
        auto entry = list.next();
        if (!entry) return std::nullopt;
        if (*entry == nullptr) break;
        char* end = nullptr;
        const unsigned long number = std::strtoul((*entry)->d_name, &end, 10);
        if (*end == '\0' && number < limit) ++open;
    }
    // The list's own descriptor is not in use once it is read.
    if (static_cast<rlim_t>(fd) >= limit || open == 0) return std::nullopt;
    return open - 1;
#else
    return std::nullopt;
#endif
}

}  // namespace

// A handle that only leads to what lies below (O_PATH on Linux, O_SEARCH
// where POSIX's is there): opening it needs no read permission.
#if defined(O_PATH)
constexpr int search_only = O_PATH;
#elif defined(O_SEARCH)
constexpr int search_only = O_SEARCH;
#else
constexpr int search_only = O_RDONLY;
#endif

std::optional<std::size_t> shell_path_limit() {
    return PATH_MAX;
}

bool path_exists(const std::filesystem::path& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return identity_from(status);
}

std::size_t free_descriptors(std::size_t enough) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return enough;
    if (const auto open = open_descriptors_below(limit.rlim_cur))
        return std::min<std::size_t>(enough, static_cast<std::size_t>(limit.rlim_cur) - *open);
    // Descriptors in use may lie anywhere below the limit: count the free
    // numbers from the bottom, stopping once there are enough.
    std::size_t free = 0;
    for (rlim_t fd = 0; fd < limit.rlim_cur && free < enough; ++fd)
        if (::fcntl(static_cast<int>(fd), F_GETFD) < 0 && errno == EBADF) ++free;
    return free;
}

Result<DirectoryHandle> DirectoryHandle::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Error::from_errno(errno);
    return DirectoryHandle(fd);
}

Result<DirectoryHandle> DirectoryHandle::open_or_make(const std::filesystem::path& path) {
    // The components to make or open from a handle, last first; always the
    // last one, then every missing parent.
    std::vector<std::filesystem::path> below;
    std::filesystem::path existing = path.lexically_normal();
    if (!existing.has_filename() && existing.has_relative_path()) existing = existing.parent_path();
    if (existing.has_filename() && existing.filename() != "..") {
        below.push_back(existing.filename());
        existing = existing.parent_path();
        struct stat status;
        while (existing.has_filename() && existing.filename() != ".." && ::stat(existing.c_str(), &status) != 0 &&
               errno == ENOENT) {
            below.push_back(existing.filename());
            existing = existing.parent_path();
        }
    }
    const std::filesystem::path start = existing.empty() ? std::filesystem::path(".") : existing;
    if (below.empty()) {
        auto dir = open(start);
        if (!dir) return dir.error();
        return make_below(std::move(*dir), start, {});
    }
    // What is made below it needs only search and write permission there,
    // not read: a parent of mode 0333 takes a new project.
    const int fd = ::open(start.c_str(), search_only | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Error::from_errno(errno);
    return make_below(DirectoryHandle(fd), start, {below.rbegin(), below.rend()});
}

DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept
    : native_(std::exchange(other.native_, -1)), made_(std::move(other.made_)) {}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
    if (this != &other) {
        if (native_ >= 0) ::close(fd_of(native_));
        native_ = std::exchange(other.native_, -1);
        made_ = std::move(other.made_);
    }
    return *this;
}

DirectoryHandle::~DirectoryHandle() {
    if (native_ >= 0) ::close(fd_of(native_));
}

Result<DirectoryHandle> DirectoryHandle::make_child(std::string_view name) const {
    const std::string child(name);
    const int parent = fd_of(native_);
    const auto open_child = [&]() -> Result<DirectoryHandle> {
        const int fd = ::openat(parent, child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) return DirectoryHandle(fd);
        const int error = errno;
        struct stat found;
        if (::fstatat(parent, child.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(found.st_mode))
            return Error(quoted_entry(child).append(" is a symbolic link, which the run does not follow"));
        return Error::from_errno(error);
    };
    const DiskChange change(DiskState::Incomplete);
    if (::mkdirat(parent, child.c_str(), 0777) != 0) {
        if (errno != EEXIST) return Error::from_errno(errno);
        return open_child();
    }
    change.done();
    struct stat made_status;
    if (::fstatat(parent, child.c_str(), &made_status, AT_SYMLINK_NOFOLLOW) != 0) return Error::from_errno(errno);
    const FileIdentity made = identity_from(made_status);
    // What is open must be the directory just made, not one renamed into
    // its place in between: a renamed one is another directory, or (when
    // it came before the status was read) one that already holds entries.
    const auto take_made = [&]() -> Result<DirectoryHandle> {
        auto opened = open_child();
        if (!opened) return opened.error();
        auto now = opened->identity();
        if (!now) return now.error();
        auto holds = posix::lists_entries_from_start(fd_of(opened->native_));
        if (!holds) return holds.error().context("could not list " + quoted_entry(child));
        if (*now != made)
            return Error(quoted_entry(child).append(" was replaced by another directory as soon as it was made"));
        // Another run into the same new target can open it in between and
        // start writing; the project is then that run's, and this one stops.
        if (*holds)
            return Error(quoted_entry(child).append(" was written into by another process as soon as it was made"));
        opened->made_.push_back({child, made});
        return opened;
    };
    auto taken = take_made();
    // Made but not taken: removed again, if it is still the one made and empty.
    if (!taken) (void)remove_if_made(parent, child.c_str(), {made, true});
    return taken;
}

Result<FileHandle> DirectoryHandle::create_file(std::string_view name) const {
    const std::string file(name);
    const DiskChange change(DiskState::Incomplete);
    int fd;
    do {
        fd = ::openat(fd_of(native_), file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Error::from_errno(errno);
    change.done();
    return FileHandle(fd);
}

Status DirectoryHandle::remove_made(std::string_view name, const MadeEntry& made) const {
    return remove_if_made(fd_of(native_), std::string(name).c_str(), made);
}

Status DirectoryHandle::remove_made_directories() const {
    return remove_made_paths(made_);
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : native_(std::exchange(other.native_, -1)), written_(other.written_) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        if (native_ >= 0) ::close(fd_of(native_));
        native_ = std::exchange(other.native_, -1);
        written_ = other.written_;
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (native_ >= 0) ::close(fd_of(native_));
}

Status FileHandle::write(std::string_view bytes, WriteMode mode) {
    const int fd = fd_of(native_);
    if (std::exchange(written_, true)) {
        if (mode == WriteMode::Replace && ::ftruncate(fd, 0) != 0) return Error::from_errno(errno);
        if (::lseek(fd, 0, mode == WriteMode::Replace ? SEEK_SET : SEEK_END) < 0) return Error::from_errno(errno);
    }
    return posix::write_all(fd, bytes);
}

Status FileHandle::close() {
    // On Linux the descriptor is gone even after EINTR.
    if (::close(fd_of(std::exchange(native_, -1))) != 0 && errno != EINTR) return Error::from_errno(errno);
    return {};
}

Result<MadeEntry> FileHandle::made() const {
    struct stat status;
    if (::fstat(fd_of(native_), &status) != 0) return Error::from_errno(errno);
    return made_entry_from(status);
}

Result<LockState> DirectoryHandle::lock() const {
    while (::flock(fd_of(native_), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return LockState::Taken;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOTSUP) return LockState::Unsupported;
        if (errno != EINTR) return Error::from_errno(errno);
    }
    return LockState::Held;
}

Result<FileIdentity> DirectoryHandle::identity() const {
    struct stat status;
    if (::fstat(fd_of(native_), &status) != 0) return Error::from_errno(errno);
    return identity_from(status);
}

Result<bool> DirectoryHandle::has_entries() const {
    // A descriptor of its own, read from its start.
    const posix::Fd listing(::openat(fd_of(native_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.is_open()) return Error::from_errno(errno);
    return posix::lists_entries_from_start(listing.get());
}

namespace {

// What a walk starts from: a stream of its own on the directory (reading
// moves the position of its descriptor), and the directory's status.
struct WalkTop {
    DirectoryStream dir;
    struct stat status;
};

Result<WalkTop> walk_top(std::intptr_t native) {
    const int fd = ::openat(fd_of(native), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Error::from_errno(errno);
    WalkTop top{DirectoryStream(fd), {}};
    if (::fstat(fd, &top.status) != 0) return Error::from_errno(errno);
    return Result<WalkTop>(std::move(top));
}

}  // namespace

Result<std::optional<std::vector<TreeEntry>>> DirectoryHandle::tree_entries(std::size_t cap) const {
    auto top = walk_top(native_);
    if (!top) return top.error();
    PosixDisk disk(top->status.st_dev, std::nullopt);
    return TreeLister<PosixDisk>(disk, std::move(top->dir), identity_from(top->status), cap).run();
}

Status DirectoryHandle::empty(std::string_view shown) const {
    auto top = walk_top(native_);
    if (!top) return top.error();
    PosixDisk disk(top->status.st_dev, mount_id(top->dir.fd()));
    return empty_tree(disk, std::move(top->dir), shown);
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

}  // namespace kavri
