// The terminal in raw mode, as the prompts need it: bytes read from
// standard input, or from the controlling terminal when standard input is
// redirected, and text drawn on standard error. Destroying it gives the
// terminal back as it was found (mode and cursor); so does an interrupt
// that arrives in the meantime. While it is open, the terminal marks pastes
// (ESC [200~ ... ESC [201~) where it can; a Windows console cannot.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "utils/error.h"

namespace kavri {

struct TerminalSize {
    std::size_t rows;
    std::size_t columns;
};

class RawTerminal {
public:
    // Fails with "not a terminal" when standard error is not a terminal or
    // no terminal can be opened to read keys from. Only one exists at a time.
    static Result<std::unique_ptr<RawTerminal>> open();
    virtual ~RawTerminal() = default;

    virtual void hide_cursor() = 0;
    // Waits for input or a change of the terminal's size, and appends what
    // arrived (nothing, after a resize); "the terminal reached end of input"
    // when there will be none.
    virtual Status read(std::string& into) = 0;
    // True when input arrives within `wait`.
    virtual bool input_within(std::chrono::milliseconds wait) const = 0;
    virtual TerminalSize size() const = 0;
    virtual void write(std::string_view text) const = 0;

    // What Ctrl-Z does outside raw mode: the terminal given back (mode and
    // cursor) and the process stopped with its process group, so that the
    // shell has the terminal. Returns once the process is continued, with the
    // terminal raw again. A stop from outside (SIGTSTP) is met the same way.
    // Nothing where the platform has no job control.
    virtual void suspend() {}
    // True once after the process was stopped and continued: the screen may
    // hold what the shell wrote meanwhile, so a prompt is drawn afresh.
    virtual bool take_resumed() { return false; }
};

}  // namespace kavri
