#include "prompt/terminal.h"

#include <chrono>

namespace kavri::prompt {
namespace {

// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the Escape key.
constexpr std::chrono::milliseconds escape_wait(30);

// The keys typed ahead, one queue for the process as there is one terminal.
KeyQueue& typed_ahead() {
    static KeyQueue keys;
    return keys;
}

}  // namespace

Result<std::unique_ptr<Terminal>> Terminal::open() {
    auto raw = RawTerminal::open();
    if (!raw) return raw.error();
    return std::unique_ptr<Terminal>(new Terminal(std::move(*raw), typed_ahead()));
}

Result<Key> Terminal::read_key() {
    while (true) {
        read_arrived();
        if (auto key = keys_.take()) return std::move(*key);
        if (keys_.cut_short() && !raw_->input_within(escape_wait)) {
            keys_.settle();
            continue;
        }
        chunk_.clear();
        KAVRI_TRY(raw_->read(chunk_));
        // Nothing new means the terminal was resized: a key that changes
        // nothing, after which the prompt is drawn again at the new size.
        if (chunk_.empty() && !keys_.cut_short()) return Key{KeyKind::Other, {}};
        keys_.feed(chunk_);
    }
}

bool Terminal::character_waiting() {
    read_arrived();
    return keys_.next_kind() == KeyKind::Character;
}

// A failing read is left to the next waiting one, which reports it.
void Terminal::read_arrived() {
    while (raw_->input_within(std::chrono::milliseconds(0))) {
        chunk_.clear();
        if (!raw_->read(chunk_) || chunk_.empty()) return;
        keys_.feed(chunk_);
    }
}

}  // namespace kavri::prompt
