#include "sys/interrupt.h"

#include <atomic>
#include <mutex>

#include "sys/interrupt_drawing.h"
#include "sys/interrupt_ending.h"
#include "sys/output.h"
#include "sys/windows/console_restore.h"
#include "sys/windows/win.h"

namespace kavri {
namespace win {
namespace {

constexpr char show_cursor[] = "\x1b[?25h";

// How Windows ends a process that leaves Ctrl-C to the default handler.
constexpr int control_c_exit = static_cast<int>(0xC000013AL);

struct SavedConsole {
    std::atomic<HANDLE> input{nullptr};
    std::atomic<HANDLE> output{nullptr};
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    std::atomic<bool> cursor_hidden{false};
};
SavedConsole saved;

// The end of the process finds an open prompt redrawn as cancelled, while
// the console is still as the prompt drew it.
void draw_cancelled_prompt() {
    if (const std::string_view drawing = take_interrupt_drawing(); !drawing.empty()) write_err(drawing);
}

// The system calls this on a thread of its own, so unlike a signal handler
// it may take its time (and wait for a child being started): Ctrl-C and
// Ctrl-Break end the run as an interrupt does; a closing console, a logoff
// or a shutdown first leaves nothing behind and then lets the default
// handling end the process, as SIGHUP and SIGTERM do on POSIX.
BOOL WINAPI on_control(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: finish_interrupted();
        default:
            end_children();
            end_open_output_line();
            draw_cancelled_prompt();
            restore_console();
            return FALSE;
    }
}

Status install() {
    if (!::SetConsoleCtrlHandler(on_control, TRUE)) return last_error();
    return {};
}

}  // namespace

void remember_console_modes(HANDLE input, DWORD input_mode, HANDLE output, DWORD output_mode) {
    saved.input_mode = input_mode;
    saved.output_mode = output_mode;
    saved.output.store(output);
    saved.input.store(input);
}

void forget_console_modes() {
    saved.input.store(nullptr);
    saved.output.store(nullptr);
}

void remember_cursor_hidden(bool hidden) {
    saved.cursor_hidden.store(hidden);
}

void restore_console() {
    if (const HANDLE input = saved.input.exchange(nullptr)) ::SetConsoleMode(input, saved.input_mode);
    if (const HANDLE output = saved.output.exchange(nullptr)) ::SetConsoleMode(output, saved.output_mode);
    if (saved.cursor_hidden.exchange(false)) write_err(show_cursor);
}

}  // namespace win

Status install_platform_interrupt_handling() {
    return win::install();
}

void finish_interrupted() {
    // Only one thread ends the process: a second Ctrl-C, or the run's own
    // thread meeting an interrupt at a prompt meanwhile, waits for it.
    static std::mutex finishing;
    finishing.lock();
    end_children();
    win::draw_cancelled_prompt();
    win::restore_console();
    // Nobody asked for a tidy end: leave as an unhandled Ctrl-C would.
    if (!interrupt_handling_installed()) exit_now(win::control_c_exit);
    end_interrupted_run();
}

}  // namespace kavri
