// An owned file descriptor, and whole writes to one: the small pieces that
// the POSIX implementations of the platform layer share.
#pragma once

#include <string_view>
#include <utility>

#include "utils/error.h"

namespace kavri::posix {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// A pipe whose ends are both close-on-exec, so that a child keeps only what
// it is handed as its standard streams.
Status open_pipe(Fd& read, Fd& write);

// Retries short writes and interruptions; a write that makes no progress is
// "failed to write whole buffer".
Status write_all(int fd, std::string_view bytes);

}  // namespace kavri::posix
