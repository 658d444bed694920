/*
 * Maps a stream to its standard descriptor for writes and terminal checks, and ends the process on
 * request.
 */
#include "sys/output.h"

#include <unistd.h>

#include "sys/posix/fd.h"

namespace kavri {
namespace {

int descriptor(Stream stream) {
    return stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

Status write_stream(Stream stream, std::string_view text) {
    return posix::write_all(descriptor(stream), text);
}

// A failed write is dropped here and in write_err; only write_stream returns its status.
void write_out(std::string_view text) {
    (void)write_stream(Stream::Out, text);
}
void write_err(std::string_view text) {
    (void)write_stream(Stream::Err, text);
}

bool is_terminal(Stream stream) {
    return ::isatty(descriptor(stream)) != 0;
}

// Runs no atexit handlers or static destructors, and leaves stdio buffers unflushed.
void exit_now(int status) {
    ::_exit(status);
}

}  // namespace kavri
