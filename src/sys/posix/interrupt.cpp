#include "sys/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "sys/interrupt_drawing.h"
#include "sys/interrupt_ending.h"
#include "sys/output.h"
#include "sys/posix/children.h"
#include "sys/posix/fd.h"
#include "sys/posix/terminal_restore.h"

namespace kavri {
namespace posix {
namespace {

constexpr char show_cursor[] = "\x1b[?25h";
constexpr char unbracket_pastes[] = "\x1b[?2004l";

struct SavedTerminal {
    std::atomic<int> fd{-1};
    termios mode{};
    std::atomic<bool> cursor_hidden{false};
    std::atomic<bool> pastes_bracketed{false};
};
SavedTerminal saved;

std::atomic<int> wake_fd{-1};

// The end of the process finds an open prompt redrawn as cancelled, while
// the terminal is still as the prompt drew it. Async-signal-safe.
void draw_cancelled_prompt() {
    if (const std::string_view drawing = take_interrupt_drawing(); !drawing.empty()) [[maybe_unused]]
        const auto ignored = ::write(STDERR_FILENO, drawing.data(), drawing.size());
}

void on_sigint(int) {
    const int saved_errno = errno;
    const char byte = 0;
    [[maybe_unused]] const auto ignored = ::write(wake_fd.load(std::memory_order_relaxed), &byte, 1);
    errno = saved_errno;
}

// A terminating signal leaves nothing behind either, then ends the process
// by that same signal, as its sender expects.
void on_terminating_signal(int signal) {
    kill_child_groups();
    draw_cancelled_prompt();
    restore_terminal();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The handler only wakes this thread: ending the process here, outside
// signal context, is free to take its time.
void watch(int read_fd) {
    while (true) {
        char byte;
        const ssize_t got = ::read(read_fd, &byte, 1);
        if (got == 1) finish_interrupted();
        if (got < 0 && errno == EINTR) continue;
        const int error = got < 0 ? errno : 0;
        write_err("Critical system error while waiting for Ctrl-C: " +
                  (got == 0 ? std::string("end of file") : Error::from_errno(error).message()) + "\n");
        return;
    }
}

Status install() {
    Fd read_end, write_end;
    KAVRI_TRY(open_pipe(read_end, write_end));
    const int flags = ::fcntl(write_end.get(), F_GETFL);
    if (flags < 0 || ::fcntl(write_end.get(), F_SETFL, flags | O_NONBLOCK) != 0) return Error::from_errno(errno);
    wake_fd.store(write_end.get());

    struct sigaction action = {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGINT, &action, nullptr) != 0) return Error::from_errno(errno);
    action.sa_handler = on_terminating_signal;
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT})
        if (::sigaction(signal, &action, nullptr) != 0) return Error::from_errno(errno);

    try {
        std::thread(watch, read_end.get()).detach();
    } catch (const std::system_error& error) {
        return Error::from_errno(error.code().value());
    }
    // Both ends live as long as the process.
    (void)read_end.release();
    (void)write_end.release();
    return {};
}

}  // namespace

void remember_terminal_mode(int fd, const termios& original) {
    saved.mode = original;
    saved.fd.store(fd);
}

void forget_terminal_mode() {
    saved.fd.store(-1);
}

void remember_cursor_hidden(bool hidden) {
    saved.cursor_hidden.store(hidden);
}

void remember_pastes_bracketed(bool bracketed) {
    saved.pastes_bracketed.store(bracketed);
}

void restore_terminal() {
    if (const int fd = saved.fd.exchange(-1); fd >= 0) ::tcsetattr(fd, TCSANOW, &saved.mode);
    if (saved.pastes_bracketed.exchange(false)) [[maybe_unused]]
        const auto ignored = ::write(STDERR_FILENO, unbracket_pastes, sizeof unbracket_pastes - 1);
    if (saved.cursor_hidden.exchange(false)) [[maybe_unused]]
        const auto ignored = ::write(STDERR_FILENO, show_cursor, sizeof show_cursor - 1);
}

}  // namespace posix

Status install_platform_interrupt_handling() {
    return posix::install();
}

void finish_interrupted() {
    posix::kill_child_groups();
    posix::draw_cancelled_prompt();
    posix::restore_terminal();
    if (!interrupt_handling_installed()) {
        // Nobody asked for a tidy end: leave as an unhandled Ctrl-C would.
        ::signal(SIGINT, SIG_DFL);
        ::raise(SIGINT);
    }
    end_interrupted_run();
}

}  // namespace kavri
