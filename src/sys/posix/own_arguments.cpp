/*
 * Tells whether a text equals one whole argument of the running process, its program name
 * included. On macOS the C runtime hands over argv; elsewhere /proc/self/cmdline is read to its
 * end before anything is compared.
 */
#include "sys/own_arguments.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "sys/posix/fd.h"

#if defined(__APPLE__)
#include <crt_externs.h>
#endif

namespace kavri {

#if defined(__APPLE__)

bool is_own_argument(std::string_view text) {
    char** argv = *_NSGetArgv();
    for (int index = 0; index < *_NSGetArgc(); ++index)
        if (argv[index] != nullptr && text == argv[index]) return true;
    return false;
}

#else

bool is_own_argument(std::string_view text) {
    const posix::Fd file(::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC));
    if (!file.is_open()) return false;
    std::string all;
    char chunk[4096];
    while (true) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        all.append(chunk, static_cast<std::size_t>(got));
    }
    // Each argument ends with a NUL.
    for (std::size_t start = 0; start < all.size();) {
        const auto end = all.find('\0', start);
        // Without a further NUL, end is npos and the huge count is cut at the end of the data, so
        // an unterminated last argument is still compared.
        if (std::string_view(all).substr(start, end - start) == text) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

#endif

}  // namespace kavri
