// The file-system operations of a run: looking at the target directory,
// emptying it, and writing files with the modes 0666 and 0777 (before the
// umask), each failure carrying the system's own error.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "utils/error.h"

namespace kavri {

// True when the path's metadata can be read (it exists, links followed).
bool path_exists(const std::filesystem::path& path);

// Replace writes the bytes as the whole contents, Append after them.
enum class WriteMode { Replace, Append };

// Which file or directory something is: two equal identities are the same
// object, whatever names lead to it (device and inode, or volume and index).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

enum class EntryKind { Directory, File, Link, Other };

// An entry below a directory as a walk found it, with what a change to it
// would show in. A directory's own size and change time are left at zero:
// they change with its entries, which the walk sees one by one.
struct TreeEntry {
    std::string path;  // below the walk's top, components joined by "/"
    EntryKind kind = EntryKind::Other;
    FileIdentity identity;
    std::uint64_t size = 0;
    std::int64_t change_time = 0;  // nanoseconds since 1970
    friend bool operator==(const TreeEntry&, const TreeEntry&) = default;
    // By path first, then by the rest, so that an entry changed in place is
    // another entry. Written out: Clang 12's libc++ gives std::string no <=>
    // to default one from.
    friend bool operator<(const TreeEntry& a, const TreeEntry& b) {
        return std::tie(a.path, a.kind, a.identity, a.size, a.change_time) <
               std::tie(b.path, b.kind, b.identity, b.size, b.change_time);
    }
};

// Links followed; nothing when the path's metadata cannot be read.
std::optional<FileIdentity> identity_of(const std::filesystem::path& path);

// An entry as the run left it: which object it is and, for a file, its
// size and change time, which a file made later on the inode it freed does
// not share.
struct MadeEntry {
    FileIdentity identity;
    bool directory = false;
    std::uint64_t size = 0;
    std::int64_t changed_ns = 0;
};

// A directory that opening a handle made, found again by its path (as the
// opener named it, or its name in the parent for make_child) and known by
// what it is.
struct MadeDirectory {
    std::filesystem::path path;
    FileIdentity identity;
};

// A file the run created, open until it is closed: every later write goes
// through this handle, never through the file's name again, so nothing put
// in its place meanwhile (a link, a pipe on a reused inode) is opened.
class FileHandle {
public:
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    // The first write lands in the empty file that create_file made, at its
    // start, so it neither truncates nor moves the position first.
    Status write(std::string_view bytes, WriteMode mode);

    // Closes it, with the error that some file systems report only then
    // (a delayed write on a network file system, say).
    Status close();

    // What it is now, for taking it back later.
    Result<MadeEntry> made() const;

private:
    friend class DirectoryHandle;
    explicit FileHandle(std::intptr_t native) : native_(native) {}
    std::intptr_t native_;
    bool written_ = false;
};

enum class LockState {
    Held,         // until the handle goes
    Taken,        // another process holds it
    Unsupported,  // the file system has no locks (NFS without its lock daemon)
};

// An open directory. Everything made, written or removed below it is
// reached relative to this handle and never through a symbolic link, so a
// link swapped into the tree meanwhile cannot send anything elsewhere.
class DirectoryHandle {
public:
    // The path as the user named it: links in it are followed.
    static Result<DirectoryHandle> open(const std::filesystem::path& path);

    // Opens `path`, making it and its missing parents first. The parent
    // that exists is opened as the user named it; every component below it,
    // the last one included, is made or opened from the handle of the one
    // before as make_child does, so a link put in place of any of them
    // meanwhile stops the walk instead of leading it elsewhere. A failure
    // takes back what it made, as take_back_made does.
    static Result<DirectoryHandle> open_or_make(const std::filesystem::path& path);
    DirectoryHandle(DirectoryHandle&& other) noexcept;
    DirectoryHandle& operator=(DirectoryHandle&& other) noexcept;
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    ~DirectoryHandle();

    // Makes the child directory (0777 before the umask) unless one is there,
    // and opens it; a link or a file of that name is an error, and so is a
    // directory just made that is no longer the one opened or not empty
    // (one renamed into its place in between).
    Result<DirectoryHandle> make_child(std::string_view name) const;

    // Creates a new, empty file (0666 before the umask); anything of that
    // name already there, a link or a hard link included, is an error.
    Result<FileHandle> create_file(std::string_view name) const;

    // Removes the entry `name` if it is still `made` (a file, or a directory
    // once it is empty); anything else of that name, or nothing, is left as
    // it is.
    Status remove_made(std::string_view name, const MadeEntry& made) const;

    // The directories that opening this handle made, shallowest first.
    const std::vector<MadeDirectory>& made() const { return made_; }

    // Removes them again, deepest first, as remove_made does: for a handle
    // from open_or_make, whose paths are as the caller named them.
    Status remove_made_directories() const;

    // `failed` once those are removed, saying so (or what was left of
    // them); `failed` as it is when opening made none.
    Error take_back_made(const Error& failed) const;

    // An advisory lock for as long as the handle lives; never waits.
    Result<LockState> lock() const;

    Result<FileIdentity> identity() const;

    // An entry that cannot be read is that error, not taken for an entry.
    Result<bool> has_entries() const;

    // Every entry below it, sorted by path, or nothing once there are more
    // than `cap`. Entries named ".git", and directories of another device,
    // are listed but not entered: the emptying keeps the one and refuses
    // the other. Links are listed, never followed.
    Result<std::optional<std::vector<TreeEntry>>> tree_entries(std::size_t cap) const;

    // Removes everything below it except entries named ".git", of any type
    // and at any depth, staying on its file system: a mount point met on the
    // way ends the walk with an error naming it. Each directory is checked as
    // the walk enters it, by its device and, where the system tells it, its
    // mount; where the system can tell neither that nor the mount table, a
    // tree that holds directories is refused before anything is removed. At
    // most half the free descriptors (at least 2) are kept open. A failure
    // after something was removed says that `shown` (the directory as
    // messages name it) is partly emptied.
    Status empty(std::string_view shown) const;

    std::intptr_t native() const { return native_; }

private:
    explicit DirectoryHandle(std::intptr_t native) : native_(native) {}

    // Makes or opens each of `names` (shallowest first) below `dir` as
    // make_child does, noting those made by their paths from `start`; a
    // failure removes them again.
    static Result<DirectoryHandle> make_below(DirectoryHandle dir, std::filesystem::path start,
                                              const std::vector<std::filesystem::path>& names);

    std::intptr_t native_;
    std::vector<MadeDirectory> made_;
};

// Removes everything below `dir` as DirectoryHandle::empty does.
Status clean_directory(const std::filesystem::path& dir);

// How many more files the process may open now, counted up to `enough`.
std::size_t free_descriptors(std::size_t enough);

// The longest path, in bytes with its ending NUL, that the system's shells
// can change into (PATH_MAX); none where they have no such limit.
std::optional<std::size_t> shell_path_limit();

// The directory that writes to `path` land in: links and ".." resolved for
// the part that exists, the rest taken as written.
std::filesystem::path resolve_target(const std::filesystem::path& path);

// A file system mounted strictly inside `dir`, if the system can tell.
std::optional<std::filesystem::path> mount_point_inside(const std::filesystem::path& dir);

}  // namespace kavri
