// The terminal while a prompt runs: keys read in raw mode from standard
// input, or from /dev/tty when standard input is redirected, and drawing on
// standard error. Destroying it gives the terminal back as it was found
// (mode and cursor); so does a real SIGINT that arrives in the meantime.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <termios.h>

#include "prompt/keys.h"
#include "utils/error.h"

namespace kavri::prompt {

struct TerminalSize {
    std::size_t rows;
    std::size_t columns;
};

// Only one exists at a time: the SIGINT handling it adds is process-wide.
class Terminal {
public:
    // Fails with "not a terminal" when standard error is not a terminal or
    // no terminal can be opened to read keys from.
    static Result<std::unique_ptr<Terminal>> open();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void hide_cursor();
    Result<Key> read_key();
    TerminalSize size() const;
    void write(std::string_view text) const;

private:
    Terminal(int input, bool owns_input) : input_(input), owns_input_(owns_input) {}
    Status enter_raw_mode(const termios& original);
    Status read_more();
    bool more_arrives_soon() const;
    Key take(const DecodedKey& decoded);

    int input_;
    bool owns_input_;
    bool raw_ = false;
    bool cursor_hidden_ = false;
    std::string pending_;  // bytes read but not yet decoded into keys
};

}  // namespace kavri::prompt
