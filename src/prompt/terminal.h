// Keys from the raw terminal: the bytes it delivers decoded into keys, with
// a short wait to tell a lone Escape from the start of a sequence. Keys
// that arrive before a prompt takes them stay for the next prompt.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "prompt/key_queue.h"
#include "prompt/keys.h"
#include "sys/terminal.h"
#include "utils/error.h"

namespace kavri::prompt {

class Terminal {
public:
    // Fails with "not a terminal" as RawTerminal::open does.
    static Result<std::unique_ptr<Terminal>> open();

    void hide_cursor() { raw_->hide_cursor(); }
    // Everything that has arrived is read first, so that a Ctrl-C behind a
    // long burst of input counts at once.
    Result<Key> read_key();
    // Whether the next key, already arrived, is a typed character: a prompt
    // that is being typed into is drawn once the run ends.
    bool character_waiting();
    // Whether the next key, already read, is a typed character: a prompt
    // that is being typed into or pasted into is drawn once the run ends.
    bool character_waiting() const;
    TerminalSize size() const { return raw_->size(); }
    void write(std::string_view text) const { raw_->write(text); }
    void suspend() { raw_->suspend(); }
    bool take_resumed() { return raw_->take_resumed(); }

private:
    Terminal(std::unique_ptr<RawTerminal> raw, KeyQueue& keys) : raw_(std::move(raw)), keys_(keys) {}
    void read_arrived();

    std::unique_ptr<RawTerminal> raw_;
    KeyQueue& keys_;     // outlives the terminal, which each prompt opens anew
    std::string chunk_;  // what one read delivered
};

}  // namespace kavri::prompt
