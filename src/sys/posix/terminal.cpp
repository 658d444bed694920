#include "sys/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/select.h>
#endif

#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "sys/output.h"
#include "sys/posix/fd.h"
#include "sys/posix/terminal_restore.h"

namespace kavri {
namespace {

constexpr std::string_view hide_cursor_sequence = "\x1b[?25l";
constexpr std::string_view show_cursor_sequence = "\x1b[?25h";
// Bracketed paste: the terminal marks pasted text, so that a prompt takes
// it as text rather than as keys (its line ends as Enter).
constexpr std::string_view bracket_pastes_sequence = "\x1b[?2004h";
constexpr std::string_view unbracket_pastes_sequence = "\x1b[?2004l";

// A terminal that takes no escape sequences would show the request as text.
bool brackets_pastes() {
    const char* term = ::getenv("TERM");
    return term == nullptr || std::string_view(term) != "dumb";
}

// SIGWINCH wakes a waiting read through this pipe, so that the prompt
// redraws at the new size.
std::atomic<int> resize_fd{-1};

void wake_reader() {
    const char byte = 0;
    [[maybe_unused]] const auto ignored = ::write(resize_fd.load(), &byte, 1);
}

void on_resize(int) {
    const int saved = errno;
    wake_reader();
    errno = saved;
}

bool set_disposition(int signal, void (*handler)(int), struct sigaction* previous = nullptr) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signal, &action, previous) == 0;
}

// Job control. While a terminal is raw, a stop gives it back (mode and
// cursor) and a continue takes it again, then wakes a waiting read through
// the resize pipe so that the prompt is drawn afresh. Kept here for the
// handlers; `fd` is -1 while no terminal is raw.
struct JobControl {
    std::atomic<int> fd{-1};
    termios original{};
    termios raw{};
    std::atomic<bool> cursor_hidden{false};
    std::atomic<bool> pastes_bracketed{false};
    std::atomic<bool> resumed{false};
};
JobControl job;

void write_quietly(std::string_view text) {
    [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, text.data(), text.size());
}

void give_back_for_stop() {
    const int fd = job.fd.load();
    if (fd < 0) return;
    ::tcsetattr(fd, TCSANOW, &job.original);
    if (job.pastes_bracketed.load()) write_quietly(unbracket_pastes_sequence);
    if (job.cursor_hidden.load()) write_quietly(show_cursor_sequence);
}

void take_back_after_stop() {
    const int fd = job.fd.load();
    if (fd < 0) return;
    ::tcsetattr(fd, TCSANOW, &job.raw);
    if (job.pastes_bracketed.load()) write_quietly(bracket_pastes_sequence);
    if (job.cursor_hidden.load()) write_quietly(hide_cursor_sequence);
    job.resumed.store(true);
    wake_reader();
}

void on_stop(int);

// Stops the process with the terminal given back, and with `whole_group`
// the rest of its process group too, as the terminal's own Ctrl-Z would, so
// that a shell that started it through others (npm, a script) sees the job
// stop. Returns once continued. Async-signal-safe.
void stop_here(bool whole_group) {
    const int saved_errno = errno;
    give_back_for_stop();
    if (whole_group) {
        set_disposition(SIGTSTP, SIG_IGN);
        ::kill(0, SIGTSTP);
    }
    set_disposition(SIGTSTP, SIG_DFL);
    sigset_t stop, before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &stop, &before);
    ::raise(SIGTSTP);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    set_disposition(SIGTSTP, on_stop);
    take_back_after_stop();
    errno = saved_errno;
}

void on_stop(int) {
    stop_here(false);
}

// Also after a SIGSTOP, which cannot be caught: the shell may have changed
// the terminal's mode and written over the prompt in the meantime.
void on_continue(int) {
    const int saved_errno = errno;
    take_back_after_stop();
    errno = saved_errno;
}

// poll(2) for the terminal's descriptors. macOS's poll does not support
// devices: on a terminal it reports POLLNVAL at once instead of waiting, so
// there select(2) waits, which does (only POLLIN is asked for here); a
// descriptor beyond select's reach is left to poll.
int wait_for_input(pollfd* fds, nfds_t count, int timeout_ms) {
#if defined(__APPLE__)
    fd_set readable;
    FD_ZERO(&readable);
    int highest = -1;
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].fd >= FD_SETSIZE) return ::poll(fds, count, timeout_ms);
        fds[i].revents = 0;
        if (fds[i].fd < 0) continue;
        FD_SET(fds[i].fd, &readable);
        if (fds[i].fd > highest) highest = fds[i].fd;
    }
    timeval limit = {timeout_ms / 1000, static_cast<suseconds_t>((timeout_ms % 1000) * 1000)};
    const int ready = ::select(highest + 1, &readable, nullptr, nullptr, timeout_ms < 0 ? nullptr : &limit);
    if (ready <= 0) return ready;
    for (nfds_t i = 0; i < count; ++i)
        if (fds[i].fd >= 0 && FD_ISSET(fds[i].fd, &readable)) fds[i].revents = POLLIN;
    return ready;
#else
    return ::poll(fds, count, timeout_ms);
#endif
}

termios raw_mode(termios mode) {
    // Output processing stays as it is, so that "\n" still starts a new line.
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

class PosixTerminal final : public RawTerminal {
public:
    PosixTerminal(int input, bool owns_input) : input_(input), owns_input_(owns_input) {}
    ~PosixTerminal() override;

    Status enter_raw_mode();
    void hide_cursor() override;
    Status read(std::string& into) override;
    bool input_within(std::chrono::milliseconds wait) const override;
    TerminalSize size() const override;
    void write(std::string_view text) const override { write_err(text); }
    void suspend() override { stop_here(true); }
    bool take_resumed() override { return job.resumed.exchange(false); }

private:
    int input_;
    bool owns_input_;
    bool raw_ = false;
    bool cursor_hidden_ = false;
    bool pastes_bracketed_ = false;
    termios original_{};
    posix::Fd resize_read_, resize_write_;
    struct sigaction previous_resize_ {};
    bool watching_resize_ = false;
    struct sigaction previous_stop_ {};
    struct sigaction previous_continue_ {};
};

Status PosixTerminal::enter_raw_mode() {
    if (::tcgetattr(input_, &original_) != 0) return Error("not a terminal");
    // Recorded first: an interrupt from now on finds the mode to restore.
    posix::remember_terminal_mode(input_, original_);
    raw_ = true;
    const termios raw = raw_mode(original_);
    // TCSADRAIN rather than TCSAFLUSH: keys typed ahead stay to be read.
    if (::tcsetattr(input_, TCSADRAIN, &raw) != 0) return Error::from_errno(errno);
    job.original = original_;
    job.raw = raw;
    job.fd.store(input_);
    set_disposition(SIGTSTP, on_stop, &previous_stop_);
    set_disposition(SIGCONT, on_continue, &previous_continue_);
    if (brackets_pastes()) {
        // Recorded first, as the mode is: an interrupt in between turns it off.
        posix::remember_pastes_bracketed(true);
        pastes_bracketed_ = true;
        job.pastes_bracketed.store(true);
        write(bracket_pastes_sequence);
    }
    // Without it the prompt still works; it only redraws at the next key.
    if (posix::open_pipe(resize_read_, resize_write_)) {
        for (const int fd : {resize_read_.get(), resize_write_.get()})
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        resize_fd.store(resize_write_.get());
        watching_resize_ = set_disposition(SIGWINCH, on_resize, &previous_resize_);
    }
    return {};
}

PosixTerminal::~PosixTerminal() {
    if (job.fd.exchange(-1) >= 0) {
        ::sigaction(SIGTSTP, &previous_stop_, nullptr);
        ::sigaction(SIGCONT, &previous_continue_, nullptr);
    }
    job.cursor_hidden.store(false);
    job.pastes_bracketed.store(false);
    if (watching_resize_) ::sigaction(SIGWINCH, &previous_resize_, nullptr);
    resize_fd.store(-1);
    if (pastes_bracketed_) write(unbracket_pastes_sequence);
    posix::remember_pastes_bracketed(false);
    if (cursor_hidden_) write(show_cursor_sequence);
    posix::remember_cursor_hidden(false);
    if (raw_) {
        // The mode first: an interrupt in between finds it restored already,
        // and restoring it twice is harmless.
        ::tcsetattr(input_, TCSADRAIN, &original_);
        posix::forget_terminal_mode();
    }
    if (owns_input_) ::close(input_);
}

void PosixTerminal::hide_cursor() {
    write(hide_cursor_sequence);
    cursor_hidden_ = true;
    job.cursor_hidden.store(true);
    posix::remember_cursor_hidden(true);
}

Status PosixTerminal::read(std::string& into) {
    // As much as a terminal delivers at once, so that a long paste takes
    // few reads.
    std::array<char, 4096> buffer;
    while (true) {
        pollfd watched[2] = {{input_, POLLIN, 0}, {resize_read_.get(), POLLIN, 0}};
        if (wait_for_input(watched, resize_read_.is_open() ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            return Error::from_errno(errno);
        }
        if (watched[1].revents != 0 && resize_read_.is_open()) {
            while (::read(resize_read_.get(), buffer.data(), buffer.size()) > 0) {
            }
            if (watched[0].revents == 0) return {};
        }
        const ssize_t got = ::read(input_, buffer.data(), buffer.size());
        if (got > 0) {
            into.append(buffer.data(), static_cast<std::size_t>(got));
            return {};
        }
        if (got == 0) return Error("the terminal reached end of input");
        if (errno != EINTR) return Error::from_errno(errno);
    }
}

bool PosixTerminal::input_within(std::chrono::milliseconds wait) const {
    pollfd input = {input_, POLLIN, 0};
    return wait_for_input(&input, 1, static_cast<int>(wait.count())) > 0;
}

TerminalSize PosixTerminal::size() const {
    for (const int fd : {STDERR_FILENO, input_}) {
        winsize size = {};
        if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
            return {size.ws_row, size.ws_col};
    }
    return {24, 80};
}

}  // namespace

Result<std::unique_ptr<RawTerminal>> RawTerminal::open() {
    if (::isatty(STDERR_FILENO) == 0) return Error("not a terminal");
    // Keys never come from a pipe: with standard input redirected they come
    // from the controlling terminal.
    const bool from_stdin = ::isatty(STDIN_FILENO) != 0;
    const int input = from_stdin ? STDIN_FILENO : ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (input < 0) return Error("not a terminal");
    auto terminal = std::make_unique<PosixTerminal>(input, !from_stdin);
    KAVRI_TRY(terminal->enter_raw_mode());
    return std::unique_ptr<RawTerminal>(std::move(terminal));
}

}  // namespace kavri
