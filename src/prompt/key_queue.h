// Keys typed ahead: the bytes a terminal delivers, decoded once as they
// arrive and kept in order until prompts take them, so that what is typed
// after an Enter answers the next question, as a line-mode program would
// have it. A bracketed paste becomes one Paste key however it was cut into
// reads, and a Ctrl-C goes before every key still waiting.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "prompt/keys.h"

namespace kavri::prompt {

class KeyQueue {
public:
    void feed(std::string_view bytes);
    // True while the bytes fed so far end inside a key's sequence (a lone
    // ESC among them), which more input may complete; a paste does not count.
    bool cut_short() const { return !paste_ && !undecoded_.empty(); }
    // Decodes such a cut sequence as it stands, since no more came in time.
    void settle();
    std::optional<Key> take();
    // The kind of the key that `take` would give, when one is waiting.
    std::optional<KeyKind> next_kind() const;

private:
    void decode(bool more_may_follow);
    void add(Key key);
    bool collect_paste(std::size_t& at);

    std::string undecoded_;
    std::deque<Key> keys_;
    std::optional<std::string> paste_;  // the text of a paste whose end has not come yet
    bool interrupted_ = false;          // nothing after a Ctrl-C counts any more
};

}  // namespace kavri::prompt
