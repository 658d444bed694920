#include "sys/posix/directory_stream.h"

#if defined(__linux__)
#include <sys/syscall.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

namespace kavri::posix {

DirectoryStream::DirectoryStream(DirectoryStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), stream_(std::exchange(other.stream_, nullptr)) {}

DirectoryStream& DirectoryStream::operator=(DirectoryStream&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        stream_ = std::exchange(other.stream_, nullptr);
    }
    return *this;
}

DirectoryStream::~DirectoryStream() {
    close();
}

void DirectoryStream::close() {
    // Once a stream exists it owns the descriptor.
    if (stream_ != nullptr)
        ::closedir(stream_);
    else if (fd_ >= 0)
        ::close(fd_);
    stream_ = nullptr;
    fd_ = -1;
}

Result<const dirent*> DirectoryStream::next() {
    if (stream_ == nullptr && (stream_ = ::fdopendir(fd_)) == nullptr) return Error::from_errno(errno);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream_);
        if (entry == nullptr) {
            if (errno != 0) return Error::from_errno(errno);
            return static_cast<const dirent*>(nullptr);
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") return entry;
    }
}

#if defined(__linux__)
// The kernel's listing read straight into a buffer: no stream, and so none
// of the status and flag calls that opening one makes. Called through
// syscall(2), since the prebuilt addons target glibc 2.17, which has no
// wrapper for it.
Result<bool> lists_entries_from_start(int fd) {
    alignas(8) char buffer[4096];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Error::from_errno(errno);
        if (got == 0) return false;
        // Each record: inode (8), offset (8), its length (2), type (1), name.
        constexpr std::size_t length_at = 16, name_at = 19;
        for (long at = 0; at < got;) {
            unsigned short length;
            std::memcpy(&length, buffer + at + length_at, sizeof length);
            const std::string_view name = buffer + at + name_at;
            if (name != "." && name != "..") return true;
            at += length;
        }
    }
}
#else
Result<bool> lists_entries_from_start(int fd) {
    // The stream's own copy, closed with it; it shares the position.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return Error::from_errno(errno);
    DirectoryStream stream(own);
    auto first = stream.next();
    if (!first) return first.error();
    return *first != nullptr;
}
#endif

}  // namespace kavri::posix
