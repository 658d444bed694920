#include "sys/output.h"

#include <stdlib.h>

#include <algorithm>

#include "sys/windows/win.h"

namespace kavri {
namespace {

HANDLE handle_of(Stream stream) {
    return ::GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// A console takes text as UTF-16 whatever its code page. Escape sequences
// are honoured only with virtual-terminal processing, which older consoles
// leave off; it is switched on for the write and the mode put back, since
// the screen buffer is shared with the shell that started the process.
Status write_console(HANDLE console, std::string_view text) {
    DWORD mode = 0;
    const bool have_mode = ::GetConsoleMode(console, &mode) != 0;
    const DWORD wanted = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    const bool switched = have_mode && wanted != mode && ::SetConsoleMode(console, wanted) != 0;
    const std::wstring wide = win::widen(text);
    std::wstring_view rest = wide;
    Status written;
    while (!rest.empty()) {
        // Large single writes fail on some consoles; pieces of 8 KiB never do.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
        DWORD done = 0;
        if (!::WriteConsoleW(console, rest.data(), piece, &done, nullptr)) {
            written = win::last_error();
            break;
        }
        if (done == 0) {
            written = Error("failed to write whole buffer");
            break;
        }
        rest.remove_prefix(done);
    }
    if (switched) ::SetConsoleMode(console, mode);
    return written;
}

Status write_file(HANDLE file, std::string_view text) {
    while (!text.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        DWORD done = 0;
        if (!::WriteFile(file, text.data(), piece, &done, nullptr)) return win::last_error();
        if (done == 0) return Error("failed to write whole buffer");
        text.remove_prefix(done);
    }
    return {};
}

}  // namespace

Status write_stream(Stream stream, std::string_view text) {
    const HANDLE handle = handle_of(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return win::error_from(ERROR_INVALID_HANDLE);
    if (text.empty()) return {};
    return win::is_console(handle) ? write_console(handle, text) : write_file(handle, text);
}

void write_out(std::string_view text) {
    (void)write_stream(Stream::Out, text);
}
void write_err(std::string_view text) {
    (void)write_stream(Stream::Err, text);
}

bool is_terminal(Stream stream) {
    return win::is_console(handle_of(stream));
}

void exit_now(int status) {
    ::_exit(status);
}

}  // namespace kavri
