// The keys a prompt reacts to, decoded from the bytes a terminal sends in
// raw mode (UTF-8 characters, control bytes and escape sequences), and the
// patterns that prompts bind them by.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kavri::prompt {

enum class KeyKind {
    Character,  // a printable character, in `Key::text`
    Control,    // Ctrl with a letter that is no other key here, the letter in `Key::text`
    Paste,      // a bracketed paste, its text without control characters in `Key::text`
    Enter,
    Backspace,
    Delete,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Escape,
    Interrupt,   // Ctrl-C
    Suspend,     // Ctrl-Z
    PasteStart,  // what a terminal sends before a paste; a KeyQueue turns the paste into one Paste key
    Other,       // anything else; prompts ignore it
};

// Modifiers held with a key, as far as terminals tell them apart (Shift is
// not: it is in the character itself, or dropped).
namespace modifier {
constexpr unsigned none = 0;
constexpr unsigned alt = 1;
constexpr unsigned ctrl = 2;
}  // namespace modifier

struct Key {
    KeyKind kind;
    std::string text = {};  // the UTF-8 bytes of a Character or Paste, the letter of a Control key
    unsigned modifiers = modifier::none;

    bool operator==(const Key&) const = default;
};

// A key as a prompt names it in its tables of bindings.
struct KeyPattern {
    KeyKind kind;
    std::string_view text = {};
    unsigned modifiers = modifier::none;

    bool matches(const Key& key) const { return key.kind == kind && key.text == text && key.modifiers == modifiers; }
};

// A character typed with no modifier, the kind of key that text prompts
// insert and lists search by.
inline bool is_typed_character(const Key& key) {
    return key.kind == KeyKind::Character && key.modifiers == modifier::none;
}

struct DecodedKey {
    Key key;
    std::size_t length;  // bytes of input it took
};

// The first key in `bytes`. When `bytes` holds only the start of a sequence
// and `more_may_follow`, gives nothing so that the caller reads on; without
// more input a lone ESC is Escape and a cut sequence is Other.
std::optional<DecodedKey> decode_key(std::string_view bytes, bool more_may_follow);

}  // namespace kavri::prompt
