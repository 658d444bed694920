// Keys from the raw terminal: the bytes it delivers decoded into keys, with
// a short wait to tell a lone Escape from the start of a sequence.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "prompt/keys.h"
#include "sys/terminal.h"
#include "utils/error.h"

namespace kavri::prompt {

class Terminal {
public:
    // Fails with "not a terminal" as RawTerminal::open does.
    static Result<std::unique_ptr<Terminal>> open();

    void hide_cursor() { raw_->hide_cursor(); }
    Result<Key> read_key();
    TerminalSize size() const { return raw_->size(); }
    void write(std::string_view text) const { raw_->write(text); }
    void suspend() { raw_->suspend(); }
    bool take_resumed() { return raw_->take_resumed(); }

private:
    explicit Terminal(std::unique_ptr<RawTerminal> raw) : raw_(std::move(raw)) {}
    Key take(const DecodedKey& decoded);

    std::unique_ptr<RawTerminal> raw_;
    std::string pending_;  // bytes read but not yet decoded into keys
};

}  // namespace kavri::prompt
