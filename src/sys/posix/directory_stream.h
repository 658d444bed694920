// An open directory, read entry by entry; the listing starts only at the
// first read, so holding one open as a base for *at() calls is cheap. On
// Linux the kernel's records are read straight into a buffer of the
// stream's own, which spares the status and flag calls that a DIR stream
// makes when it is opened.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <memory>

#include "utils/error.h"

namespace kavri::posix {

class DirectoryStream {
public:
    explicit DirectoryStream(int fd) : fd_(fd) {}
    DirectoryStream(DirectoryStream&& other) noexcept;
    DirectoryStream& operator=(DirectoryStream&& other) noexcept;
    ~DirectoryStream();

    int fd() const { return fd_; }

    // The next entry other than "." and "..", nullptr at the end of the
    // listing, or the error that ended it.
    Result<const dirent*> next();

private:
    void close();

    int fd_;
#if defined(__linux__)
    std::unique_ptr<char[]> buffer_;
    std::size_t at_ = 0;   // the next record in the buffer
    std::size_t got_ = 0;  // the bytes the last read put there
#else
    DIR* stream_ = nullptr;
#endif
};

// Whether the directory open as `fd` lists anything besides "." and "..",
// read from the descriptor's own position: for a descriptor just opened and
// used for nothing but *at() calls. The descriptor stays open and its own.
Result<bool> lists_entries_from_start(int fd);

}  // namespace kavri::posix
