#include "sys/file_system.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sys/interrupt_ending.h"
#include "sys/tree_rules.h"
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

// Empties a tree without recursion, each level an open handle and every
// entry reached relative to the level that lists it. A symbolic link or
// junction is removed as the link it is, whatever it points to; a junction
// that mounts a volume ends the walk instead, as a mount point does on Linux.
class TreeEmptier {
public:
    explicit TreeEmptier(Handle root) { levels_.push_back(std::make_unique<Level>(L"", std::move(root))); }

    Status run() {
        auto root_path = win::volume_path(top());
        if (!root_path) return root_path.error();
        levels_.back()->path = std::move(*root_path);
        for (;;) {
            auto entry = levels_.back()->reader.next();
            if (!entry) return entry.error();
            if (!entry->name.empty()) {
                KAVRI_TRY(remove_entry(std::wstring(entry->name), entry->attributes));
            } else if (levels_.size() > 1) {
                KAVRI_TRY(leave_level());
            } else {
                return {};
            }
        }
    }

    bool removed_any() const { return removed_any_; }

private:
    struct Level {
        Level(std::wstring level_name, Handle handle)
            : name(std::move(level_name)), dir(std::move(handle)), reader(dir.get()) {}
        std::wstring name;  // within the level above
        std::wstring path;  // within the volume
        Handle dir;
        win::DirectoryReader reader;
    };

    HANDLE top() const { return levels_.back()->dir.get(); }

    Status remove_entry(const std::wstring& name, DWORD listed_attributes) {
        if (is_git_store(name)) return {};
        const bool listed_directory = (listed_attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                      (listed_attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        // Opened with the rights that a directory to walk needs as well, so
        // that an entry that turns out to be one is entered from this handle:
        // what the listing said may have changed since.
        const ACCESS_MASK walk = listed_directory ? FILE_LIST_DIRECTORY | FILE_TRAVERSE : 0;
        auto opened = win::open_relative(top(), name, {DELETE | FILE_WRITE_ATTRIBUTES | walk});
        if (!opened) return opened.error();
        auto tag = win::file_tag(opened->get());
        if (!tag) return tag.error();
        auto path = win::volume_path(opened->get());
        if (!path) return path.error();
        KAVRI_TRY(check_reached_in_place(name, *path));
        if (tag->is_directory() && !tag->is_reparse_point()) {
            if (!listed_directory) {
                // It became a directory after the listing: open it again to walk it.
                opened = win::open_relative(top(), name,
                                            {DELETE | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                             win::Disposition::Open, win::Kind::Directory});
                if (!opened) return opened.error();
            }
            levels_.push_back(std::make_unique<Level>(name, std::move(*opened)));
            levels_.back()->path = std::move(*path);
            return {};
        }
        if (tag->is_reparse_point() && win::is_volume_mount_point(opened->get())) return mounted_inside(path_to(name));
        const DiskChange change(DiskState::PartlyEmptied);
        return removed(win::remove_open(opened->get(), *tag), path_to(name), change);
    }

    Status removed(Status removal, const std::string& shown, const DiskChange& change) {
        if (!removal) return removal.error().context("could not remove " + shown);
        change.done();
        removed_any_ = true;
        return {};
    }

    // Opened without following reparse points, an entry is where its parent
    // is. A link that the file system follows all the same (a POSIX symbolic
    // link under Wine has no reparse point) shows up elsewhere; neither it nor
    // what it points to is touched, since removing it would remove the target.
    Status check_reached_in_place(const std::wstring& name, const std::wstring& path) const {
        std::wstring expected = levels_.back()->path;
        if (expected.empty() || expected.back() != L'\\') expected += L'\\';
        expected += name;
        if (win::same_name(expected, path)) return {};
        return Error("refusing to remove " + path_to(name) + ": it leads to `" + escape_controls(win::narrow(path)) +
                     "`, and removing it could remove what it leads to");
    }

    Status leave_level() {
        auto tag = win::file_tag(top());
        if (!tag) return tag.error();
        const std::wstring name = levels_.back()->name;
        const DiskChange change(DiskState::PartlyEmptied);
        Status removal = win::remove_open(top(), *tag);
        levels_.pop_back();  // closing the handle lets the removal happen
        return removed(std::move(removal), path_to(name), change);
    }

    // The path of an entry of the top level below the root, for messages.
    std::string path_to(const std::wstring& name) const {
        std::wstring path;
        for (std::size_t i = 1; i < levels_.size(); ++i) path.append(levels_[i]->name).append(L"\\");
        path.append(name);
        return "`" + escape_controls(win::narrow(path)) + "`";
    }

    std::vector<std::unique_ptr<Level>> levels_;
    bool removed_any_ = false;
};

// Lists a tree depth first, each level an open handle and every entry
// opened relative to the level that lists it; a reparse point (a link, a
// junction, a mounted volume) is listed as itself and not entered.
class TreeLister {
public:
    TreeLister(Handle root, std::uint64_t volume, std::size_t cap) : volume_(volume), cap_(cap) {
        levels_.push_back(std::make_unique<Level>("", std::move(root)));
    }

    Result<std::optional<std::vector<TreeEntry>>> run() {
        while (!levels_.empty() && entries_.size() <= cap_) {
            auto entry = levels_.back()->reader.next();
            if (!entry) return entry.error();
            if (entry->name.empty())
                levels_.pop_back();
            else
                KAVRI_TRY(note(std::wstring(entry->name), entry->attributes));
        }
        if (entries_.size() > cap_) return std::optional<std::vector<TreeEntry>>();
        std::sort(entries_.begin(), entries_.end());
        return std::optional(std::move(entries_));
    }

private:
    struct Level {
        Level(std::string level_path, Handle handle)
            : path(std::move(level_path)), dir(std::move(handle)), reader(dir.get()) {}
        std::string path;  // below the top, "" for the top itself
        Handle dir;
        win::DirectoryReader reader;
    };

    Status note(const std::wstring& name, DWORD listed_attributes) {
        const bool listed_directory = (listed_attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                      (listed_attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        const ACCESS_MASK walk = listed_directory ? FILE_LIST_DIRECTORY | FILE_TRAVERSE : 0;
        auto opened = win::open_relative(levels_.back()->dir.get(), name, {walk});
        if (!opened) return opened.error();
        BY_HANDLE_FILE_INFORMATION info{};
        FILE_BASIC_INFO basic{};
        if (!::GetFileInformationByHandle(opened->get(), &info) ||
            !::GetFileInformationByHandleEx(opened->get(), FileBasicInfo, &basic, sizeof basic))
            return win::last_error();
        const std::string& above = levels_.back()->path;
        TreeEntry found{(above.empty() ? "" : above + "/") + win::narrow(name), EntryKind::File,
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
        const bool enter = found.kind == EntryKind::Directory && listed_directory && !is_git_store(name) &&
                           found.identity.volume == volume_;
        std::string path = found.path;
        entries_.push_back(std::move(found));
        if (enter) levels_.push_back(std::make_unique<Level>(std::move(path), std::move(*opened)));
        return {};
    }

    std::uint64_t volume_;
    std::size_t cap_;
    std::vector<std::unique_ptr<Level>> levels_;
    std::vector<TreeEntry> entries_;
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

Result<std::optional<std::vector<TreeEntry>>> DirectoryHandle::tree_entries(std::size_t cap) const {
    auto root = reopen(handle_of(native_), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (!root) return root.error();
    auto volume = identity_of_handle(root->get());
    if (!volume) return volume.error();
    return TreeLister(std::move(*root), volume->volume, cap).run();
}

Status DirectoryHandle::empty(std::string_view shown) const {
    auto root = reopen(handle_of(native_), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (!root) return root.error();
    TreeEmptier emptier(std::move(*root));
    auto emptied = emptier.run();
    if (!emptied && emptier.removed_any()) return emptied.error().leaving(std::string(shown) + " is partly emptied");
    return emptied;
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
