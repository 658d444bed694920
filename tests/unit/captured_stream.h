// Capturing what the code under test writes to standard output or error.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kavri::fakes {

// Standard output or standard error goes to a temporary file while this lives.
class CapturedStream {
public:
    explicit CapturedStream(int fd) : fd_(fd) {
        char name[] = "/tmp/kavri-stream-XXXXXX";
        file_ = ::mkstemp(name);
        ::unlink(name);
        saved_ = ::dup(fd_);
        ::dup2(file_, fd_);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    ~CapturedStream() {
        restore();
        ::close(file_);
    }

    // Everything written so far; the stream is given back first.
    std::string text() {
        restore();
        std::string bytes;
        char buffer[4096];
        ssize_t got;
        for (off_t at = 0; (got = ::pread(file_, buffer, sizeof buffer, at)) > 0; at += got) bytes.append(buffer, got);
        return bytes;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
    }

    int fd_;
    int file_ = -1;
    int saved_ = -1;
};

}  // namespace kavri::fakes
