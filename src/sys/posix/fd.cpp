#include "sys/posix/fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kavri::posix {

void Fd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

Status open_pipe(Fd& read, Fd& write) {
    int fds[2];
#if defined(__linux__)
    if (::pipe2(fds, O_CLOEXEC) != 0) return Error::from_errno(errno);
#else
    // Without pipe2 another thread's spawn may inherit the ends before the
    // flag is set; the children started here are ours alone.
    if (::pipe(fds) != 0) return Error::from_errno(errno);
    for (const int fd : fds)
        if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
            const int error = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            return Error::from_errno(error);
        }
#endif
    read.reset(fds[0]);
    write.reset(fds[1]);
    return {};
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return Error::from_errno(errno);
        if (written == 0) return Error("failed to write whole buffer");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace kavri::posix
