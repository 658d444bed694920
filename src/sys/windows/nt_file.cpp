/*
 * Works on files and directories through open handles rather than full paths, so that a step acts
 * on the object already opened even if a path to it changes meanwhile. A name read by
 * DirectoryReader::next can be handed to open_relative together with the directory's handle; the
 * object opened is then classified by file_tag and is_volume_mount_point, and remove_open deletes
 * it through that same handle, using the tag to deal with the read-only flag. Failures come back
 * as error results, except in is_volume_mount_point, which answers false.
 */
#include "sys/windows/nt_file.h"

#include <winioctl.h>
#include <winternl.h>

#include <cstring>
#include <vector>

namespace kavri::win {
namespace {

using NtCreateFileFunction = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                              PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using StatusToErrorFunction = ULONG(NTAPI*)(NTSTATUS);

// ntdll is in every process; taking the two entry points from it at run time
// spares the addon an import library that the toolchain may not ship.
struct Ntdll {
    NtCreateFileFunction create_file = nullptr;
    StatusToErrorFunction status_to_error = nullptr;
};

// The static is filled once, on the first call, even with several threads arriving together. An
// entry point that isn't found stays null, which open_relative checks before calling.
const Ntdll& ntdll() {
    static const Ntdll functions = [] {
        Ntdll loaded;
        if (const HMODULE module = ::GetModuleHandleW(L"ntdll.dll")) {
            loaded.create_file = reinterpret_cast<NtCreateFileFunction>(
                reinterpret_cast<void*>(::GetProcAddress(module, "NtCreateFile")));
            loaded.status_to_error = reinterpret_cast<StatusToErrorFunction>(
                reinterpret_cast<void*>(::GetProcAddress(module, "RtlNtStatusToDosError")));
        }
        return loaded;
    }();
    return functions;
}

// The layout of the mount-point (junction) form of REPARSE_DATA_BUFFER,
// which only the driver headers declare.
struct MountPointReparseData {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    // Offsets and lengths are in bytes, and the offsets count from the start of path, not of the
    // structure.
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
    wchar_t path[1];
};

// FILE_DISPOSITION_INFO_EX and its flags, for toolchains whose headers
// predate them.
struct DispositionInfoEx {
    DWORD flags;
};
constexpr DWORD disposition_delete = 0x1;
constexpr DWORD disposition_posix_semantics = 0x2;
constexpr DWORD disposition_ignore_readonly = 0x10;
constexpr auto disposition_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

}  // namespace

// Opens one entry directly below directory. created may be null; it is written only on success,
// and tells a new object from one that was already there.
Result<Handle> open_relative(HANDLE directory, std::wstring_view name, const OpenRequest& request, bool* created) {
    const auto& nt = ntdll();
    if (nt.create_file == nullptr || nt.status_to_error == nullptr) return error_from(ERROR_PROC_NOT_FOUND);
    // UNICODE_STRING holds its length as a 16-bit byte count: 32767 characters make 65534 bytes,
    // which fits, while 32768 would wrap to 0. Refusing separators keeps the name a single
    // component.
    if (name.empty() || name.size() > 32767 || name.find_first_of(L"\\/") != std::wstring_view::npos)
        return error_from(ERROR_INVALID_NAME);
    UNICODE_STRING object_name;
    object_name.Buffer = const_cast<wchar_t*>(name.data());
    object_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    object_name.MaximumLength = object_name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, directory, nullptr);
    IO_STATUS_BLOCK io{};
    // FILE_OPEN_REPARSE_POINT opens a link itself instead of its target. The synchronous option
    // requires the SYNCHRONIZE access added in the call below.
    ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT;
    if (request.kind == Kind::Directory) options |= FILE_DIRECTORY_FILE;
    if (request.kind == Kind::File) options |= FILE_NON_DIRECTORY_FILE;
    // Indexed by the numeric value of request.disposition, so the order here must match its
    // enumerators.
    constexpr ULONG dispositions[] = {FILE_OPEN, FILE_OPEN_IF, FILE_CREATE};
    HANDLE opened = nullptr;
    const NTSTATUS status =
        nt.create_file(&opened, request.access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io, nullptr,
                       FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       dispositions[static_cast<int>(request.disposition)], options, nullptr, 0);
    // An NTSTATUS is negative for warnings and errors; success and informational codes are not.
    if (status < 0) return error_from(nt.status_to_error(status));
    // FILE_CREATED, which only the driver headers name.
    if (created != nullptr) *created = io.Information == 2;
    return Handle(opened);
}

Result<FileTag> file_tag(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info))
        return FileTag{info.FileAttributes, info.ReparseTag};
    // Some file systems know only the basic query; a reparse point then
    // still shows in the attributes.
    BY_HANDLE_FILE_INFORMATION basic{};
    if (!::GetFileInformationByHandle(handle, &basic)) return last_error();
    // A tag of 0 here means that the tag is unknown, not that the object is no reparse point.
    return FileTag{basic.dwFileAttributes, 0};
}

// Junctions to a directory and volume mount points carry the same tag, so only the target's prefix
// tells them apart. A handle that can't be queried, or a malformed buffer, counts as no mount
// point.
bool is_volume_mount_point(HANDLE handle) {
    alignas(8) unsigned char buffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
    DWORD returned = 0;
    if (!::DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &returned, nullptr))
        return false;
    MountPointReparseData data;
    if (returned < offsetof(MountPointReparseData, path)) return false;
    std::memcpy(&data, buffer, offsetof(MountPointReparseData, path));
    if (data.tag != IO_REPARSE_TAG_MOUNT_POINT) return false;
    // The header takes 16 bytes, so a target at offset 0 with length 98 spans bytes 16 to 114, and
    // returned must be at least 114. The sum is done in size_t, where the 16-bit fields can't
    // overflow it.
    const std::size_t start = offsetof(MountPointReparseData, path) + data.substitute_offset;
    if (start + data.substitute_length > returned) return false;
    std::wstring target(data.substitute_length / sizeof(wchar_t), L'\0');
    std::memcpy(target.data(), buffer + start, target.size() * sizeof(wchar_t));
    return target.starts_with(L"\\??\\Volume{");
}

// The path starts at the volume's root and has no drive letter or volume name. The result is a
// copy, so the next call on the thread may reuse the buffer.
Result<std::wstring> volume_path(HANDLE handle) {
    // Asked once per entry of a tree being emptied: the buffer is kept.
    thread_local std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (!::GetFileInformationByHandleEx(handle, FileNameInfo, info, static_cast<DWORD>(buffer.size())))
        return last_error();
    // FileNameLength is in bytes and the name has no terminator, hence the explicit length.
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

// Ordinal comparison ignores case without regard to the user's locale, so the answer doesn't vary
// with language settings.
bool same_name(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                          static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The handle must have been opened with DELETE access, and tag must describe the same object.
// Success only marks the object: its name goes once handles are closed.
Status remove_open(HANDLE handle, const FileTag& tag) {
    DispositionInfoEx ex{disposition_delete | disposition_posix_semantics | disposition_ignore_readonly};
    if (::SetFileInformationByHandle(handle, disposition_info_ex, &ex, sizeof ex)) return {};
    const DWORD refused = ::GetLastError();
    // Older systems, FAT volumes and some emulations know only the classic
    // request, which neither ignores the read-only flag nor unlinks at once.
    if (refused != ERROR_INVALID_PARAMETER && refused != ERROR_NOT_SUPPORTED && refused != ERROR_INVALID_FUNCTION &&
        refused != ERROR_CALL_NOT_IMPLEMENTED)
        return error_from(refused);
    if ((tag.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        FILE_BASIC_INFO basic{};
        // Zero would mean "leave as they are"; NORMAL stands for none at all.
        basic.FileAttributes = tag.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        // Attributes 0x21 (read-only and archive) become 0x20, but 0x01 alone becomes 0 and needs
        // the substitute. The zeroed time fields leave the timestamps unchanged.
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) return last_error();
    }
    FILE_DISPOSITION_INFO classic{TRUE};
    if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &classic, sizeof classic)) return last_error();
    return {};
}

// Returns one entry per call, and an entry with an empty name at the end. After a failure the
// error is reported once; later calls report the end.
Result<DirectoryReader::Entry> DirectoryReader::next() {
    while (true) {
        if (offset_ >= filled_) {
            if (finished_) return Entry{{}, 0};
            // The first query restarts the listing, so a position left on the handle by earlier
            // use doesn't matter; later ones continue from it.
            const auto kind = started_ ? FileFullDirectoryInfo : FileFullDirectoryRestartInfo;
            started_ = true;
            if (!::GetFileInformationByHandleEx(directory_, kind, buffer_, sizeof buffer_)) {
                const DWORD error = ::GetLastError();
                finished_ = true;
                if (error == ERROR_NO_MORE_FILES) return Entry{{}, 0};
                return error_from(error);
            }
            offset_ = 0;
            // The call doesn't report how much it wrote. The end of a batch is found from a zero
            // NextEntryOffset, which moves offset_ up to filled_ and so forces the next query.
            filled_ = sizeof buffer_;
        }
        const auto* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer_ + offset_);
        // This view points into buffer_, which a later refill overwrites.
        const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
        const DWORD attributes = info->FileAttributes;
        if (info->NextEntryOffset == 0)
            offset_ = filled_;
        else
            offset_ += info->NextEntryOffset;
        if (name == L"." || name == L"..") continue;
        return Entry{name, attributes};
    }
}

}  // namespace kavri::win
