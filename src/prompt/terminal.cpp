#include "prompt/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "utils/output.h"

namespace kavri::prompt {
namespace {

constexpr std::string_view hide_cursor_sequence = "\x1b[?25l";
constexpr std::string_view show_cursor_sequence = "\x1b[?25h";

// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the Escape key.
constexpr int escape_wait_ms = 30;

// What the SIGINT handler needs to give the terminal back. Raw mode turns
// Ctrl-C into a key, but a SIGINT sent by other means still ends the
// process through whatever handled it before, and must not leave the
// terminal raw or the cursor hidden.
struct Restore {
    std::atomic<int> fd{-1};
    termios mode{};
    std::atomic<bool> cursor_hidden{false};
    struct sigaction previous{};
};
Restore restore;

void restore_then_forward(int signal, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    if (const int fd = restore.fd.load(); fd >= 0) ::tcsetattr(fd, TCSANOW, &restore.mode);
    if (restore.cursor_hidden.load())
        [[maybe_unused]] const auto ignored =
            ::write(STDERR_FILENO, show_cursor_sequence.data(), show_cursor_sequence.size());
    const struct sigaction& previous = restore.previous;
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
        previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler == SIG_DFL) {
        // Delivered once this handler returns, with the default action.
        ::sigaction(SIGINT, &previous, nullptr);
        ::raise(SIGINT);
    } else if (previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
    }
    errno = saved_errno;
}

termios raw_mode(termios mode) {
    // Output processing stays as it is, so that "\n" still starts a new line.
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

}  // namespace

Result<std::unique_ptr<Terminal>> Terminal::open() {
    if (::isatty(STDERR_FILENO) == 0) return Error("not a terminal");
    // Keys never come from a pipe: with standard input redirected they come
    // from the controlling terminal.
    const bool from_stdin = ::isatty(STDIN_FILENO) != 0;
    const int input = from_stdin ? STDIN_FILENO : ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (input < 0) return Error("not a terminal");
    std::unique_ptr<Terminal> terminal(new Terminal(input, !from_stdin));
    termios original;
    if (::tcgetattr(input, &original) != 0) return Error("not a terminal");
    KAVRI_TRY(terminal->enter_raw_mode(original));
    return terminal;
}

Status Terminal::enter_raw_mode(const termios& original) {
    restore.mode = original;
    restore.fd.store(input_);
    struct sigaction action = {};
    action.sa_sigaction = restore_then_forward;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    raw_ = true;
    if (::sigaction(SIGINT, &action, &restore.previous) != 0) {
        raw_ = false;
        restore.fd.store(-1);
        return Error::from_errno(errno);
    }
    const termios raw = raw_mode(original);
    if (::tcsetattr(input_, TCSADRAIN, &raw) != 0) return Error::from_errno(errno);
    return {};
}

Terminal::~Terminal() {
    if (cursor_hidden_) write(show_cursor_sequence);
    restore.cursor_hidden.store(false);
    if (raw_) {
        // The mode first: a SIGINT in between finds it restored already.
        ::tcsetattr(input_, TCSADRAIN, &restore.mode);
        ::sigaction(SIGINT, &restore.previous, nullptr);
        restore.fd.store(-1);
    }
    if (owns_input_) ::close(input_);
}

void Terminal::hide_cursor() {
    write(hide_cursor_sequence);
    cursor_hidden_ = true;
    restore.cursor_hidden.store(true);
}

Result<Key> Terminal::read_key() {
    while (true) {
        if (auto decoded = decode_key(pending_, true)) return take(*decoded);
        if (!pending_.empty() && !more_arrives_soon()) return take(*decode_key(pending_, false));
        KAVRI_TRY(read_more());
    }
}

Key Terminal::take(const DecodedKey& decoded) {
    pending_.erase(0, decoded.length);
    return decoded.key;
}

Status Terminal::read_more() {
    std::array<char, 256> buffer;
    while (true) {
        const ssize_t got = ::read(input_, buffer.data(), buffer.size());
        if (got > 0) {
            pending_.append(buffer.data(), static_cast<std::size_t>(got));
            return {};
        }
        if (got == 0) return Error("the terminal reached end of input");
        if (errno != EINTR) return Error::from_errno(errno);
    }
}

bool Terminal::more_arrives_soon() const {
    pollfd input = {input_, POLLIN, 0};
    return ::poll(&input, 1, escape_wait_ms) > 0;
}

TerminalSize Terminal::size() const {
    for (const int fd : {STDERR_FILENO, input_}) {
        winsize size = {};
        if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
            return {size.ws_row, size.ws_col};
    }
    return {24, 80};
}

void Terminal::write(std::string_view text) const { write_err(text); }

}  // namespace kavri::prompt
