// An open directory, read entry by entry; the listing starts only at the
// first read, so holding one open as a base for *at() calls is cheap.
#pragma once

#include <dirent.h>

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
    DIR* stream_ = nullptr;
};

// Whether the directory open as `fd` lists anything besides "." and "..",
// read from the descriptor's own position: for a descriptor just opened and
// used for nothing but *at() calls. The descriptor stays open and its own.
Result<bool> lists_entries_from_start(int fd);

}  // namespace kavri::posix
