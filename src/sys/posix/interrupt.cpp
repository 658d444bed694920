#include "sys/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "sys/interrupt_drawing.h"
#include "sys/interrupt_ending.h"
#include "sys/output.h"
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

// Wakes the watcher thread with the signal that ends the run; false when
// it cannot be reached.
bool wake_watcher(int signal) {
    const int saved_errno = errno;
    const char byte = static_cast<char>(signal);
    const bool woken = ::write(wake_fd.load(std::memory_order_relaxed), &byte, 1) == 1;
    errno = saved_errno;
    return woken;
}

void on_sigint(int) {
    wake_watcher(0);
}

// The signals whose default action ends the process, and which end a run
// the way Ctrl-C does, except that the process then ends by that signal.
// These are taken over whatever the host did with them: Node answers SIGUSR1
// by starting its debugger, and ignores SIGPIPE and SIGXFSZ.
constexpr int taken_signals[] = {SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM, SIGUSR1,
                                 SIGUSR2, SIGXCPU, SIGVTALRM, SIGPIPE, SIGXFSZ};
// These only while nobody else in the process handles them: a profiler
// samples with SIGPROF, a crash reporter may wait for SIGABRT. Faults
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) are left alone: they
// report on this process itself, and the JavaScript engine handles some.
constexpr int unless_handled_signals[] = {
    SIGPROF, SIGABRT,
#if defined(__linux__)
    SIGIO,   SIGPWR,  SIGSTKFLT,
#endif
#if defined(SIGEMT)
    SIGEMT,
#endif
};

// Signals that the host ignored: one this process raises on itself (a write
// into a closed pipe, or past the file size limit) stays ignored, so that the
// write fails and the run reports it; one sent from outside ends the run.
constexpr int highest_signal = 128;
std::array<std::atomic<bool>, highest_signal> ignored_by_host{};

bool raised_by_this_process(const siginfo_t* info) {
    if (info == nullptr || info->si_pid != ::getpid()) return false;
#if defined(SI_TKILL)
    if (info->si_code == SI_TKILL) return true;
#endif
    return info->si_code == SI_USER;
}

// Gives the terminal back and ends the process by that same signal, as its
// sender expects.
[[noreturn]] void end_by(int signal) {
    draw_cancelled_prompt();
    restore_terminal();
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

// A terminating signal leaves nothing behind either. The watcher thread
// ends the run, as it does for Ctrl-C: the handler may have interrupted the
// thread that is starting a child, which the end must wait for. Without the
// watcher, the handler ends what it can itself.
void on_terminating_signal(int signal, siginfo_t* info, void*) {
    if (ignored_by_host[static_cast<std::size_t>(signal)].load() && raised_by_this_process(info)) return;
    if (wake_watcher(signal)) return;
    kill_registered_children();
    end_by(signal);
}

bool is_ignored(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

bool is_handled(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) != 0 || (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
}

struct sigaction terminating_action() {
    struct sigaction action = {};
    action.sa_sigaction = on_terminating_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    return action;
}

// A signal taken whatever the host did with it is taken in one call that
// also tells what the host did. Until that answer is noted the signal counts
// as ignored by the host, so that one this process raises meanwhile stays
// as harmless as it was.
Status take_signal(int signal) {
    if (signal <= 0 || signal >= highest_signal) return {};
    auto& ignored = ignored_by_host[static_cast<std::size_t>(signal)];
    ignored.store(true);
    const struct sigaction action = terminating_action();
    struct sigaction previous = {};
    if (::sigaction(signal, &action, &previous) != 0) return Error::from_errno(errno);
    ignored.store(is_ignored(previous));
    return {};
}

// One that somebody else may handle is asked about first: taking it even
// for a moment could hand that somebody's signal to this process's end.
Status take_signal_unless_handled(int signal) {
    if (signal <= 0 || signal >= highest_signal) return {};
    struct sigaction current = {};
    if (::sigaction(signal, nullptr, &current) != 0) return Error::from_errno(errno);
    if (is_handled(current)) return {};
    ignored_by_host[static_cast<std::size_t>(signal)].store(is_ignored(current));
    const struct sigaction action = terminating_action();
    if (::sigaction(signal, &action, nullptr) != 0) return Error::from_errno(errno);
    return {};
}

Status take_terminating_signals() {
    for (const int signal : taken_signals) KAVRI_TRY(take_signal(signal));
    for (const int signal : unless_handled_signals) KAVRI_TRY(take_signal_unless_handled(signal));
#if defined(SIGRTMIN)
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) KAVRI_TRY(take_signal_unless_handled(signal));
#endif
    return {};
}

// The handler only wakes this thread: ending the process here, outside
// signal context, is free to take its time.
void watch(int read_fd) {
    while (true) {
        char byte;
        const ssize_t got = ::read(read_fd, &byte, 1);
        if (got == 1 && byte == 0) finish_interrupted();
        if (got == 1) {
            end_children();
            end_open_output_line();
            end_by(static_cast<unsigned char>(byte));
        }
        if (got < 0 && errno == EINTR) continue;
        const int error = got < 0 ? errno : 0;
        write_err("Critical system error while waiting for Ctrl-C: " +
                  (got == 0 ? std::string("end of file") : Error::from_errno(error).message()) + "\n");
        // The handlers then end the run themselves.
        wake_fd.store(-1);
        return;
    }
}

Status install() {
    Fd read_end, write_end;
    KAVRI_TRY(open_pipe(read_end, write_end));
    // A new pipe's end has no status flags to keep: O_NONBLOCK is all it gets.
    if (::fcntl(write_end.get(), F_SETFL, O_NONBLOCK) != 0) return Error::from_errno(errno);
    wake_fd.store(write_end.get());

    struct sigaction action = {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGINT, &action, nullptr) != 0) return Error::from_errno(errno);
    KAVRI_TRY(take_terminating_signals());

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
    end_children();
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
