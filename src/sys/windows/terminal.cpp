#include "sys/terminal.h"

#include <array>

#include "sys/output.h"
#include "sys/windows/console_restore.h"
#include "sys/windows/key_events.h"
#include "sys/windows/win.h"

namespace kavri {
namespace {

constexpr std::string_view hide_cursor_sequence = "\x1b[?25l";
constexpr std::string_view show_cursor_sequence = "\x1b[?25h";

// Keys arrive as events, Ctrl-C among them, rather than as edited lines;
// resizes arrive too, so a prompt can redraw. Output keeps its processing,
// so "\n" still starts a new line, and takes the same escape sequences as a
// POSIX terminal.
DWORD raw_input_mode(DWORD mode) {
    mode &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                                ENABLE_VIRTUAL_TERMINAL_INPUT);
    return mode | ENABLE_WINDOW_INPUT;
}

DWORD vt_output_mode(DWORD mode) {
    return mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
}

class WindowsTerminal final : public RawTerminal {
public:
    WindowsTerminal(HANDLE input, bool owns_input, HANDLE output)
        : input_(input), owns_input_(owns_input), output_(output) {}
    ~WindowsTerminal() override;

    Status enter_raw_mode();
    void hide_cursor() override;
    Status read(std::string& into) override;
    bool input_within(std::chrono::milliseconds wait) const override;
    TerminalSize size() const override;
    void write(std::string_view text) const override { write_err(text); }

private:
    HANDLE input_;
    bool owns_input_;
    HANDLE output_;
    bool raw_ = false;
    bool cursor_hidden_ = false;
    DWORD input_mode_ = 0;
    DWORD output_mode_ = 0;
    // Owned by read(); input_within() only looks at what is queued.
    win::KeyTranslator translator_;
};

Status WindowsTerminal::enter_raw_mode() {
    if (!::GetConsoleMode(input_, &input_mode_) || !::GetConsoleMode(output_, &output_mode_))
        return Error("not a terminal");
    // Recorded first: an interrupt from now on finds the modes to restore.
    win::remember_console_modes(input_, input_mode_, output_, output_mode_);
    raw_ = true;
    if (!::SetConsoleMode(input_, raw_input_mode(input_mode_))) return win::last_error();
    // A console without escape sequences (before Windows 10) cannot draw
    // the prompts; it counts as no terminal at all.
    if (!::SetConsoleMode(output_, vt_output_mode(output_mode_))) return Error("not a terminal");
    // The input queue is left as it is: keys typed ahead are for this prompt.
    return {};
}

WindowsTerminal::~WindowsTerminal() {
    if (cursor_hidden_) write(show_cursor_sequence);
    win::remember_cursor_hidden(false);
    if (raw_) {
        // The modes first: an interrupt in between finds them restored
        // already, and restoring them twice is harmless.
        ::SetConsoleMode(input_, input_mode_);
        ::SetConsoleMode(output_, output_mode_);
        win::forget_console_modes();
    }
    if (owns_input_) ::CloseHandle(input_);
}

void WindowsTerminal::hide_cursor() {
    write(hide_cursor_sequence);
    cursor_hidden_ = true;
    win::remember_cursor_hidden(true);
}

Status WindowsTerminal::read(std::string& into) {
    std::array<INPUT_RECORD, 64> records;
    const std::size_t before = into.size();
    while (into.size() == before) {
        DWORD got = 0;
        if (!::ReadConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &got))
            return win::last_error();
        if (got == 0) return Error("the terminal reached end of input");
        bool resized = false;
        for (DWORD i = 0; i < got; ++i) {
            if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) resized = true;
            if (records[i].EventType == KEY_EVENT) translator_.translate(records[i].Event.KeyEvent, into);
        }
        // Nothing new after a resize: the prompt draws itself again.
        if (resized) break;
    }
    return {};
}

// Only key presses that make bytes count as input: the console also queues
// key releases, focus and menu events, which are taken out here so that the
// wait is not cut short by them.
bool WindowsTerminal::input_within(std::chrono::milliseconds wait) const {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        INPUT_RECORD record;
        DWORD count = 0;
        while (::PeekConsoleInputW(input_, &record, 1, &count) && count == 1) {
            if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) return true;
            if (record.EventType == KEY_EVENT && win::KeyTranslator::makes_bytes(record.Event.KeyEvent)) return true;
            ::ReadConsoleInputW(input_, &record, 1, &count);
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (::WaitForSingleObject(input_, static_cast<DWORD>(left.count())) != WAIT_OBJECT_0) return false;
    }
}

TerminalSize WindowsTerminal::size() const {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(output_, &info)) {
        const auto rows = info.srWindow.Bottom - info.srWindow.Top + 1;
        const auto columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (rows > 0 && columns > 0) return {static_cast<std::size_t>(rows), static_cast<std::size_t>(columns)};
    }
    return {24, 80};
}

}  // namespace

Result<std::unique_ptr<RawTerminal>> RawTerminal::open() {
    const HANDLE output = ::GetStdHandle(STD_ERROR_HANDLE);
    if (!win::is_console(output)) return Error("not a terminal");
    // Keys never come from a pipe: with standard input redirected they come
    // from the console itself.
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    const bool from_stdin = win::is_console(input);
    if (!from_stdin) {
        input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
        if (input == INVALID_HANDLE_VALUE) return Error("not a terminal");
    }
    auto terminal = std::make_unique<WindowsTerminal>(input, !from_stdin, output);
    KAVRI_TRY(terminal->enter_raw_mode());
    return std::unique_ptr<RawTerminal>(std::move(terminal));
}

}  // namespace kavri
