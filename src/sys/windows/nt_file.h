// Files reached relative to an open directory handle, as NtCreateFile allows
// it: no path is ever re-walked from the top, so a link or junction swapped
// into the tree cannot send an operation elsewhere, and depth is not bounded
// by MAX_PATH.
#pragma once

#include <string>
#include <string_view>

#include "sys/windows/win.h"
#include "utils/error.h"

namespace kavri::win {

enum class Disposition { Open, OpenOrCreate, Create };
enum class Kind { Directory, File, Either };

struct OpenRequest {
    ACCESS_MASK access;
    Disposition disposition = Disposition::Open;
    Kind kind = Kind::Either;
};

// Opens `name` (one component, UTF-16) inside `directory`. A reparse point
// (symbolic link, junction, mount point) is opened itself, never followed.
// `created`, when given, tells whether the call made it.
Result<Handle> open_relative(HANDLE directory, std::wstring_view name, const OpenRequest& request,
                             bool* created = nullptr);

// Attributes and reparse tag of an open handle.
struct FileTag {
    DWORD attributes = 0;
    DWORD reparse_tag = 0;
    bool is_reparse_point() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
    bool is_directory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};
Result<FileTag> file_tag(HANDLE handle);

// True for a junction that mounts a volume ("\??\Volume{...}"), which
// removing would unmount rather than unlink.
bool is_volume_mount_point(HANDLE handle);

// The path of an open file within its volume ("\\work\\app"), as the
// file system resolved it when it was opened.
Result<std::wstring> volume_path(HANDLE handle);

// Case-insensitive, as NTFS compares names.
bool same_name(std::wstring_view a, std::wstring_view b);

// Marks an open handle (with DELETE access) for removal; a read-only file is
// made writable first. The entry goes once the handle is closed, at once
// where the file system offers POSIX semantics.
Status remove_open(HANDLE handle, const FileTag& tag);

// Reads a directory handle's entries in batches, "." and ".." left out.
class DirectoryReader {
public:
    explicit DirectoryReader(HANDLE directory) : directory_(directory) {}

    struct Entry {
        std::wstring_view name;
        DWORD attributes;
    };
    // The next entry, nullptr-like (an empty name) at the end, or the error
    // that ended the listing.
    Result<Entry> next();

private:
    HANDLE directory_;
    alignas(8) unsigned char buffer_[16 * 1024];
    std::size_t offset_ = 0;
    std::size_t filled_ = 0;
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace kavri::win
