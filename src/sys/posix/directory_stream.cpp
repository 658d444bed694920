/*
 * Reads a directory from a descriptor that becomes a stream at the first next(). A move leaves -1
 * and nullptr behind, so the source's destructor closes nothing.
 */
#include "sys/posix/directory_stream.h"

#include <unistd.h>

#include <cerrno>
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
    // If fdopendir fails, stream_ stays null and close() still closes the descriptor.
    if (stream_ == nullptr && (stream_ = ::fdopendir(fd_)) == nullptr) return Error::from_errno(errno);
    for (;;) {
        // readdir returns null both at the end and on failure, and only failure sets errno, so it
        // must be zero beforehand to tell them apart.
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

}  // namespace kavri::posix
