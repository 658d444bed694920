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
namespace {

bool is_dot_or_dot_dot(const char* name) {
    const std::string_view text = name;
    return text == "." || text == "..";
}

}  // namespace

#if defined(__linux__)
namespace {

constexpr std::size_t buffer_size = 8192;
static_assert(offsetof(dirent, d_reclen) == 16 && offsetof(dirent, d_name) == 19,
              "the kernel's 64-bit directory records are read as struct dirent");

// The next record of the kernel's listing of `fd` other than "." and "..",
// reading more into `buffer` when the records there are used up. A record
// is laid out as struct dirent is on 64-bit Linux (inode, offset, its own
// length, type, name), glibc's and musl's alike. Called through syscall(2),
// since the prebuilt addons target glibc 2.17, which has no wrapper for it.
Result<const dirent*> next_record(int fd, char* buffer, std::size_t& at, std::size_t& got) {
    for (;;) {
        if (at >= got) {
            const long read = ::syscall(SYS_getdents64, fd, buffer, buffer_size);
            if (read < 0 && errno == EINTR) continue;
            if (read < 0) return Error::from_errno(errno);
            if (read == 0) return static_cast<const dirent*>(nullptr);
            at = 0;
            got = static_cast<std::size_t>(read);
        }
        const auto* entry = reinterpret_cast<const dirent*>(buffer + at);
        unsigned short length;
        std::memcpy(&length, buffer + at + offsetof(dirent, d_reclen), sizeof length);
        at += length;
        if (!is_dot_or_dot_dot(entry->d_name)) return entry;
    }
}

}  // namespace

DirectoryStream::DirectoryStream(DirectoryStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      at_(std::exchange(other.at_, 0)),
      got_(std::exchange(other.got_, 0)) {}

DirectoryStream& DirectoryStream::operator=(DirectoryStream&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        at_ = std::exchange(other.at_, 0);
        got_ = std::exchange(other.got_, 0);
    }
    return *this;
}

void DirectoryStream::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.reset();
    at_ = got_ = 0;
}

Result<const dirent*> DirectoryStream::next() {
    if (!buffer_) buffer_ = std::make_unique<char[]>(buffer_size);
    return next_record(fd_, buffer_.get(), at_, got_);
}

Result<bool> lists_entries_from_start(int fd) {
    alignas(dirent) char buffer[buffer_size];
    std::size_t at = 0, got = 0;
    auto first = next_record(fd, buffer, at, got);
    if (!first) return first.error();
    return *first != nullptr;
}
#else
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
        if (!is_dot_or_dot_dot(entry->d_name)) return entry;
    }
}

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

DirectoryStream::~DirectoryStream() {
    close();
}

}  // namespace kavri::posix
