// The keys a prompt reacts to, decoded from the bytes a terminal sends in
// raw mode (UTF-8 characters, control bytes and escape sequences).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kavri::prompt {

enum class KeyKind {
    Character,  // a printable character, in `Key::text`
    Enter,
    Backspace,
    Delete,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    Escape,
    Interrupt,  // Ctrl-C
    Suspend,    // Ctrl-Z
    Other,      // anything else; prompts ignore it
};

struct Key {
    KeyKind kind;
    std::string text;  // the UTF-8 bytes of a Character, empty otherwise
};

struct DecodedKey {
    Key key;
    std::size_t length;  // bytes of input it took
};

// The first key in `bytes`. When `bytes` holds only the start of a sequence
// and `more_may_follow`, gives nothing so that the caller reads on; without
// more input a lone ESC is Escape and a cut sequence is Other.
std::optional<DecodedKey> decode_key(std::string_view bytes, bool more_may_follow);

}  // namespace kavri::prompt
