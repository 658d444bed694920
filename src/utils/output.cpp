/*
 * Hands text to write() until none is left, with no buffer in between.
 */
#include "utils/output.h"

#include <unistd.h>

#include <cerrno>

namespace kavri {

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        // A return of 0 ends the loop too, which would otherwise spin without progress.
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void write_out(std::string_view text) { write_all(STDOUT_FILENO, text); }
void write_err(std::string_view text) { write_all(STDERR_FILENO, text); }

}  // namespace kavri
