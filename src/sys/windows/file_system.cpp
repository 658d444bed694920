#include "sys/file_system.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sys/interrupt_ending.h"
#include "sys/tree_rules.h"
#include "sys/tree_walk.h"
#include "sys/windows/nt_file.h"
#include "sys/windows/win.h"
#include "utils/quoted_value.h"
#include "utils/windows_names.h"

namespace kavri {
namespace {

using win::Handle;

// What a DirectoryHandle may do with its directory: list it, reach below it,
// and read its attributes to tell links from directories.
constexpr ACCESS_MASK directory_access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

HANDLE handle_of(std::intptr_t native) {
    return reinterpret_cast<HANDLE>(native);
}
bool is_open(std::intptr_t native) {
    return native != 0 && native != -1;
}

// GetFullPathNameW makes the path absolute and resolves "." and ".." as
// written, which is how Windows itself reads them (a ".." after a link
// leaves the link's own folder, not its target's).
std::wstring full_path(const std::wstring& path) {
    if (path.empty()) return full_path(L".");
    std::wstring full(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
    return path;
}

// The "\\?\" form of a path, which lifts the MAX_PATH limit and takes the
// path as it stands (no device names, no trimmed dots).
std::wstring extended_path(const std::filesystem::path& path) {
    const std::wstring full = full_path(path.native());
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

Status check_holdable_path(const std::filesystem::path& path) {
    if (auto problem = windows_path_problem(win::narrow(path.native()))) return Error(*problem);
    return {};
}

Status check_holdable_name(std::string_view name) {
    if (auto problem = windows_name_problem(name))
        return Error("`" + escape_controls(name) + "` cannot be a file or directory name on Windows: " + *problem);
    if (name.find_first_of("/\\") != std::string_view::npos) return win::error_from(ERROR_INVALID_NAME);
    return {};
}

// Opens a path, links followed, as the user named it.
Result<Handle> open_path(const std::filesystem::path& path, ACCESS_MASK access) {
    Handle handle(::CreateFileW(extended_path(path).c_str(), access,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.is_open()) return win::last_error();
    return handle;
}

// A second handle on an open directory: a listing moves the position of the
// handle it reads, and the lock is a handle of its own.
Result<Handle> reopen(HANDLE directory, ACCESS_MASK access, DWORD share) {
    Handle handle(::ReOpenFile(directory, access | SYNCHRONIZE, share, FILE_FLAG_BACKUP_SEMANTICS));
    if (!handle.is_open()) return win::last_error();
    return handle;
}

// The locks taken through DirectoryHandle::lock, by the handle they belong
// to, so that each goes when its DirectoryHandle does.
std::mutex locks_mutex;
std::map<std::intptr_t, HANDLE> locks;

void release_lock(std::intptr_t native) {
    std::lock_guard guard(locks_mutex);
    if (const auto found = locks.find(native); found != locks.end()) {
        ::CloseHandle(found->second);
        locks.erase(found);
    }
}

void close_directory(std::intptr_t native) {
    if (!is_open(native)) return;
    release_lock(native);
    ::CloseHandle(handle_of(native));
}

Result<FileIdentity> identity_of_handle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return win::last_error();
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

Error stopped_at_link() {
    return win::error_from(ERROR_STOPPED_ON_SYMLINK);
}

// The primitives the tree walks run on: each directory an open handle and
// every entry opened relative to the one that lists it, a reparse point (a
// link, a junction, a mounted volume) opened as itself. A symbolic link or
// junction is removed as the link it is, whatever it points to; a junction
// that mounts a volume is a mount point, which no directory of the walk is.
// Handles have no limit that a walk could come near, so every level stays
// open.
class WindowsDisk {
public:
    using Name = std::wstring;
    struct Directory {
        Directory(Handle opened, std::wstring volume_path)
            : handle(std::move(opened)), path(std::move(volume_path)), reader(handle.get()) {}
        Handle handle;
        std::wstring path;  // within the volume, known where the walk empties
        win::DirectoryReader reader;
    };
    // Held by pointer: the reader keeps its batch of entries in itself.
    using Dir = std::unique_ptr<Directory>;
    using Listed = win::DirectoryReader::Entry;
    struct Reached {
        EntryKind kind = EntryKind::Other;
        bool mount_point = false;
        std::optional<std::string> leads_to;
        Handle handle;
        win::FileTag tag;
        std::wstring path;
        bool listed_directory = false;
    };
    // Removed through its own handle, which closing then lets go.
    using Emptied = Dir;
    static constexpr char separator = '\\';

    // A walk that empties opens each directory with the right to remove it,
    // and notes where it is to tell entries reached elsewhere.
    explicit WindowsDisk(bool emptying) : emptying_(emptying) {}

    static std::string text(std::wstring_view name) { return win::narrow(name); }
    static std::size_t open_budget() { return SIZE_MAX; }
    static bool sees_mounts() { return true; }

    static Result<std::optional<Listed>> next(Dir& dir) {
        auto entry = dir->reader.next();
        if (!entry) return entry.error();
        if (entry->name.empty()) return std::optional<Listed>();
        return std::optional<Listed>(*entry);
    }

    static Result<Dir> open_again(const Dir& dir) {
        auto again = reopen(dir->handle.get(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        if (!again) return again.error();
        return std::make_unique<Directory>(std::move(*again), dir->path);
    }

    Result<Dir> open_child(const Dir& dir, const Name& name) const {
        auto opened = win::open_relative(dir->handle.get(), name,
                                         {walk_access() | FILE_LIST_DIRECTORY | FILE_TRAVERSE, win::Disposition::Open,
                                          win::Kind::Directory});
        if (!opened) return opened.error();
        auto tag = win::file_tag(opened->get());
        if (!tag) return tag.error();
        if (tag->is_reparse_point()) return stopped_at_link();
        std::wstring path;
        if (emptying_) {
            auto found = win::volume_path(opened->get());
            if (!found) return found.error();
            path = std::move(*found);
        }
        return std::make_unique<Directory>(std::move(*opened), std::move(path));
    }

    static Result<bool> is_mount_point(const Dir&) { return false; }

    static Result<FileIdentity> identity(const Dir& dir) { return identity_of_handle(dir->handle.get()); }

    static Result<std::optional<TreeEntry>> stat(const Dir& dir, const Listed& listed) {
        auto opened = win::open_relative(dir->handle.get(), listed.name,
                                         {walk_rights(listed)});
        if (!opened) return opened.error();
        BY_HANDLE_FILE_INFORMATION info{};
        FILE_BASIC_INFO basic{};
        if (!::GetFileInformationByHandle(opened->get(), &info) ||
            !::GetFileInformationByHandleEx(opened->get(), FileBasicInfo, &basic, sizeof basic))
            return win::last_error();
        TreeEntry found{{}, EntryKind::File,
                        FileIdentity{info.dwVolumeSerialNumber,
                                     (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow}};
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            found.kind = EntryKind::Link;
        } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            found.kind = EntryKind::Directory;
        }
        if (found.kind != EntryKind::Directory) {
            found.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
            found.change_time = basic.ChangeTime.QuadPart;
        }
        return std::optional(std::move(found));
    }

    // Opened with the rights that a directory to walk needs as well, so
    // that an entry that turns out to be one is entered from this handle:
    // what the listing said may have changed since.
    static Result<Reached> reach(const Dir& dir, const Listed& listed) {
        Reached reached;
        reached.listed_directory = listed_as_directory(listed);
        auto opened =
            win::open_relative(dir->handle.get(), listed.name, {DELETE | FILE_WRITE_ATTRIBUTES | walk_rights(listed)});
        if (!opened) return opened.error();
        reached.handle = std::move(*opened);
        auto tag = win::file_tag(reached.handle.get());
        if (!tag) return tag.error();
        reached.tag = *tag;
        auto path = win::volume_path(reached.handle.get());
        if (!path) return path.error();
        reached.path = std::move(*path);
        // Opened without following reparse points, an entry is where its
        // parent is; one the file system followed all the same shows up
        // elsewhere.
        std::wstring expected = dir->path;
        if (expected.empty() || expected.back() != L'\\') expected += L'\\';
        expected += listed.name;
        if (!win::same_name(expected, reached.path)) {
            reached.leads_to = win::narrow(reached.path);
        } else if (tag->is_directory() && !tag->is_reparse_point()) {
            reached.kind = EntryKind::Directory;
        } else if (tag->is_reparse_point()) {
            reached.kind = EntryKind::Link;
            reached.mount_point = win::is_volume_mount_point(reached.handle.get());
        }
        return Result<Reached>(std::move(reached));
    }

    static Result<Dir> enter(const Dir& dir, const Listed& listed, Reached&& reached) {
        if (reached.listed_directory)
            return std::make_unique<Directory>(std::move(reached.handle), std::move(reached.path));
        // It became a directory after the listing: open it again to walk it.
        auto opened = win::open_relative(dir->handle.get(), listed.name,
                                         {DELETE | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                          win::Disposition::Open, win::Kind::Directory});
        if (!opened) return opened.error();
        return std::make_unique<Directory>(std::move(*opened), std::move(reached.path));
    }

    static Status remove(const Dir&, const Listed&, Reached&& reached) {
        return win::remove_open(reached.handle.get(), reached.tag);
    }

    static Emptied done_with(Dir&& dir) { return std::move(dir); }

    // Closing the handle lets the removal happen.
    static Status remove_directory(const Dir&, const Name&, Emptied&& emptied) {
        const Dir closing = std::move(emptied);
        auto tag = win::file_tag(closing->handle.get());
        if (!tag) return tag.error();
        return win::remove_open(closing->handle.get(), *tag);
    }

private:
    static bool listed_as_directory(const Listed& listed) {
        return (listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
               (listed.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    }

    // What an entry listed as a directory is opened with besides, to walk it
    // from the same handle.
    static ACCESS_MASK walk_rights(const Listed& listed) {
        return listed_as_directory(listed) ? FILE_LIST_DIRECTORY | FILE_TRAVERSE : 0;
    }

    ACCESS_MASK walk_access() const { return emptying_ ? DELETE | FILE_WRITE_ATTRIBUTES : 0; }

    bool emptying_;
};

// An entry as it is now, for telling whether it is still one the run made.
Result<MadeEntry> made_entry_of(HANDLE handle) {
    auto identity = identity_of_handle(handle);
    if (!identity) return identity.error();
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
        return win::last_error();
    if (standard.Directory) return MadeEntry{*identity, true};
    return MadeEntry{*identity, false, static_cast<std::uint64_t>(standard.EndOfFile.QuadPart),
                     static_cast<std::int64_t>(basic.ChangeTime.QuadPart)};
}

// Removes what an open handle (with DELETE access) is if that is still
// `made`; an entry that could not be opened is left as it is.
Status remove_if_made(const Result<Handle>& opened, const MadeEntry& made) {
    if (!opened) return {};
    auto tag = win::file_tag(opened->get());
    if (!tag) return tag.error();
    auto now = made_entry_of(opened->get());
    if (!now) return now.error();
    if (tag->is_reparse_point() || now->identity != made.identity || now->directory != made.directory) return {};
    if (!made.directory && (now->size != made.size || now->changed_ns != made.changed_ns)) return {};
    return win::remove_open(opened->get(), *tag);
}

// Removes directories made on the way to a path, deepest first, by their
// paths as named; the last component of each is not followed.
Status remove_made_paths(const std::vector<MadeDirectory>& made) {
    for (auto dir = made.rbegin(); dir != made.rend(); ++dir) {
        Handle handle(::CreateFileW(extended_path(dir->path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        Result<Handle> opened =
            handle.is_open() ? Result<Handle>(std::move(handle)) : Result<Handle>(win::last_error());
        if (auto removed = remove_if_made(opened, {dir->identity, true}); !removed)
            return removed.error().context("could not remove `" + escape_controls(win::narrow(dir->path.native())) +
                                           "`");
    }
    return {};
}

}  // namespace

// Long paths are reached through their extended form, and cmd and
// PowerShell take them; no shell limit applies.
std::optional<std::size_t> shell_path_limit() {
    return std::nullopt;
}

bool path_exists(const std::filesystem::path& path) {
    if (!check_holdable_path(path)) return false;
    if (open_path(path, FILE_READ_ATTRIBUTES)) return true;
    // Something is there that we may not open; a dangling link is not.
    const DWORD error = ::GetLastError();
    return (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) &&
           ::GetFileAttributesW(extended_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
    if (!check_holdable_path(path)) return std::nullopt;
    auto handle = open_path(path, FILE_READ_ATTRIBUTES);
    if (!handle) return std::nullopt;
    auto identity = identity_of_handle(handle->get());
    if (!identity) return std::nullopt;
    return *identity;
}

// Handles have no limit that a run could come near.
std::size_t free_descriptors(std::size_t enough) {
    return enough;
}

Result<DirectoryHandle> DirectoryHandle::open_or_make(const std::filesystem::path& path) {
    KAVRI_TRY(check_holdable_path(path));
    // The last component, then every missing parent, last first; each is
    // made or opened from the handle of the one before.
    std::filesystem::path existing(full_path(path.native()));
    std::vector<std::filesystem::path> below;
    while (existing.has_relative_path() && (below.empty() || !path_exists(existing))) {
        if (existing.has_filename()) below.push_back(existing.filename());
        existing = existing.parent_path();
    }
    auto dir = open(existing);
    if (!dir) return dir.error();
    return make_below(std::move(*dir), existing, {below.rbegin(), below.rend()});
}

Result<DirectoryHandle> DirectoryHandle::open(const std::filesystem::path& path) {
    KAVRI_TRY(check_holdable_path(path));
    auto handle = open_path(path, directory_access);
    if (!handle) return handle.error();
    auto tag = win::file_tag(handle->get());
    if (!tag) return tag.error();
    if (!tag->is_directory()) return win::error_from(ERROR_DIRECTORY);
    return DirectoryHandle(reinterpret_cast<std::intptr_t>(handle->release()));
}

DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept
    : native_(std::exchange(other.native_, -1)), made_(std::move(other.made_)) {}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
    if (this != &other) {
        close_directory(native_);
        native_ = std::exchange(other.native_, -1);
        made_ = std::move(other.made_);
    }
    return *this;
}

DirectoryHandle::~DirectoryHandle() {
    close_directory(native_);
}

Result<DirectoryHandle> DirectoryHandle::make_child(std::string_view name) const {
    KAVRI_TRY(check_holdable_name(name));
    // Made and opened in one call, so what is open is the directory made:
    // nothing can be renamed into its place in between.
    bool created = false;
    const DiskChange change(DiskState::Incomplete);
    auto child = win::open_relative(handle_of(native_), win::widen(name),
                                    {directory_access, win::Disposition::OpenOrCreate, win::Kind::Directory}, &created);
    if (!child) return child.error();
    if (created) change.done();
    auto tag = win::file_tag(child->get());
    if (!tag) return tag.error();
    if (tag->is_reparse_point()) return stopped_at_link();
    auto identity = identity_of_handle(child->get());
    if (!identity) return identity.error();
    DirectoryHandle opened(reinterpret_cast<std::intptr_t>(child->release()));
    if (created) opened.made_.push_back({win::widen(name), *identity});
    return Result<DirectoryHandle>(std::move(opened));
}

Result<FileHandle> DirectoryHandle::create_file(std::string_view name) const {
    KAVRI_TRY(check_holdable_name(name));
    const DiskChange change(DiskState::Incomplete);
    auto file = win::open_relative(handle_of(native_), win::widen(name),
                                   {FILE_WRITE_DATA | FILE_APPEND_DATA, win::Disposition::Create, win::Kind::File});
    if (!file) return file.error();
    change.done();
    return FileHandle(reinterpret_cast<std::intptr_t>(file->release()));
}

Status DirectoryHandle::remove_made(std::string_view name, const MadeEntry& made) const {
    return remove_if_made(win::open_relative(handle_of(native_), win::widen(name), {DELETE | FILE_WRITE_ATTRIBUTES}),
                          made);
}

Status DirectoryHandle::remove_made_directories() const {
    // The lock shares everything but deletion.
    release_lock(native_);
    return remove_made_paths(made_);
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : native_(std::exchange(other.native_, -1)), written_(other.written_) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        if (is_open(native_)) ::CloseHandle(handle_of(native_));
        native_ = std::exchange(other.native_, -1);
        written_ = other.written_;
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (is_open(native_)) ::CloseHandle(handle_of(native_));
}

Status FileHandle::write(std::string_view bytes, WriteMode mode) {
    const HANDLE file = handle_of(native_);
    if (std::exchange(written_, true)) {
        if (mode == WriteMode::Replace) {
            FILE_END_OF_FILE_INFO end{};
            if (!::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end)) return win::last_error();
        }
        if (!::SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, mode == WriteMode::Replace ? FILE_BEGIN : FILE_END))
            return win::last_error();
    }
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD done = 0;
        if (!::WriteFile(file, bytes.data(), piece, &done, nullptr)) return win::last_error();
        if (done == 0) return Error("failed to write whole buffer");
        bytes.remove_prefix(done);
    }
    return {};
}

Status FileHandle::close() {
    if (!::CloseHandle(handle_of(std::exchange(native_, -1)))) return win::last_error();
    return {};
}

Result<MadeEntry> FileHandle::made() const {
    return made_entry_of(handle_of(native_));
}

// Directories cannot take byte-range locks, so the lock is a second handle
// with DELETE access that shares everything but deletion: a second run's
// lock, asking for the same, is refused at once, while opening, listing and
// writing below the directory go on as before.
Result<LockState> DirectoryHandle::lock() const {
    Handle held(::ReOpenFile(handle_of(native_), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_FLAG_BACKUP_SEMANTICS));
    if (!held.is_open()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION) return LockState::Taken;
        return win::error_from(error);
    }
    std::lock_guard guard(locks_mutex);
    auto& slot = locks[native_];
    if (slot != nullptr) ::CloseHandle(slot);
    slot = held.release();
    return LockState::Held;
}

Result<FileIdentity> DirectoryHandle::identity() const {
    return identity_of_handle(handle_of(native_));
}

Result<bool> DirectoryHandle::has_entries() const {
    auto listing =
        reopen(handle_of(native_), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (!listing) return listing.error();
    win::DirectoryReader reader(listing->get());
    auto first = reader.next();
    if (!first) return first.error();
    return !first->name.empty();
}

namespace {

// A handle of its own on the directory for a walk to start from: a listing
// moves the position of the handle it reads.
Result<Handle> walk_top(std::intptr_t native) {
    return reopen(handle_of(native), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

}  // namespace

Result<std::optional<std::vector<TreeEntry>>> DirectoryHandle::tree_entries(std::size_t cap) const {
    auto top = walk_top(native_);
    if (!top) return top.error();
    auto identity = identity_of_handle(top->get());
    if (!identity) return identity.error();
    WindowsDisk disk(false);
    return TreeLister<WindowsDisk>(disk, std::make_unique<WindowsDisk::Directory>(std::move(*top), L""), *identity,
                                   cap)
        .run();
}

Status DirectoryHandle::empty(std::string_view shown) const {
    auto top = walk_top(native_);
    if (!top) return top.error();
    auto path = win::volume_path(top->get());
    if (!path) return path.error();
    WindowsDisk disk(true);
    return empty_tree(disk, std::make_unique<WindowsDisk::Directory>(std::move(*top), std::move(*path)), shown);
}

std::filesystem::path resolve_target(const std::filesystem::path& path) {
    // GetFullPathNameW turns a device name into the device ("nul.txt" into
    // "\\.\nul"): such a path stays as written, for the refusal to name it.
    if (!check_holdable_path(path)) {
        std::error_code error;
        const auto absolute = path.is_absolute() ? path : std::filesystem::current_path(error) / path;
        return absolute.lexically_normal();
    }
    std::wstring full = full_path(path.native());
    const std::filesystem::path whole(full);
    // Trailing separators name the same directory and have no component.
    while (full.size() > whole.root_path().native().size() && (full.back() == L'\\' || full.back() == L'/'))
        full.pop_back();
    std::filesystem::path existing(full);
    std::vector<std::filesystem::path> rest;
    while (true) {
        if (auto handle = open_path(existing, FILE_READ_ATTRIBUTES)) {
            std::wstring final_path(MAX_PATH, L'\0');
            DWORD length = ::GetFinalPathNameByHandleW(handle->get(), final_path.data(),
                                                       static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
            if (length >= final_path.size()) {
                final_path.resize(length + 1);
                length = ::GetFinalPathNameByHandleW(handle->get(), final_path.data(),
                                                     static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
            }
            if (length == 0 || length >= final_path.size()) return std::filesystem::path(full);
            final_path.resize(length);
            if (final_path.starts_with(L"\\\\?\\UNC\\"))
                final_path = L"\\\\" + final_path.substr(8);
            else if (final_path.starts_with(L"\\\\?\\"))
                final_path = final_path.substr(4);
            std::filesystem::path resolved(final_path);
            for (auto part = rest.rbegin(); part != rest.rend(); ++part) resolved /= *part;
            return resolved;
        }
        if (existing == existing.root_path() || !existing.has_relative_path()) break;
        rest.push_back(existing.filename());
        existing = existing.parent_path();
    }
    return std::filesystem::path(full);
}

// Volumes are mounted in folders as junctions, which the emptying refuses
// when it meets one; there is no table to read beforehand.
std::optional<std::filesystem::path> mount_point_inside(const std::filesystem::path&) {
    return std::nullopt;
}

}  // namespace kavri
