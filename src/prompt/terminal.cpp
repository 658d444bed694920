#include "prompt/terminal.h"

#include <chrono>

namespace kavri::prompt {
namespace {

// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the Escape key.
constexpr std::chrono::milliseconds escape_wait(30);

}  // namespace

Result<std::unique_ptr<Terminal>> Terminal::open() {
    auto raw = RawTerminal::open();
    if (!raw) return raw.error();
    return std::unique_ptr<Terminal>(new Terminal(std::move(*raw)));
}

Result<Key> Terminal::read_key() {
    while (true) {
        if (auto decoded = decode_key(pending_, true)) return take(*decoded);
        if (!pending_.empty() && !raw_->input_within(escape_wait)) return take(*decode_key(pending_, false));
        const std::size_t before = pending_.size();
        KAVRI_TRY(raw_->read(pending_));
        // Nothing new means the terminal was resized: a key that changes
        // nothing, after which the prompt is drawn again at the new size.
        if (pending_.size() == before && before == 0) return Key{KeyKind::Other, {}};
    }
}

bool Terminal::character_waiting() const {
    return !pending_.empty() && static_cast<unsigned char>(pending_[0]) >= 0x20 && pending_[0] != '\x7f';
}

Key Terminal::take(const DecodedKey& decoded) {
    pending_.erase(0, decoded.length);
    return decoded.key;
}

}  // namespace kavri::prompt
