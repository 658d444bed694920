#include "prompt/keys.h"

#include <array>
#include <utility>

#include "utils/utf8.h"

namespace kavri::prompt {
namespace {

constexpr char ESC = '\x1b';

// Control bytes that stand for a key of their own; the other Ctrl-letters
// are Control keys. Ctrl-A/E/B/F/P/N are the Emacs (and readline) motions.
constexpr std::array<std::pair<char, KeyKind>, 13> control_keys = {{
    {'\r', KeyKind::Enter},
    {'\n', KeyKind::Enter},
    {'\x7f', KeyKind::Backspace},
    {'\x08', KeyKind::Backspace},
    {'\x01', KeyKind::Home},   // Ctrl-A
    {'\x05', KeyKind::End},    // Ctrl-E
    {'\x02', KeyKind::Left},   // Ctrl-B
    {'\x06', KeyKind::Right},  // Ctrl-F
    {'\x10', KeyKind::Up},     // Ctrl-P
    {'\x0e', KeyKind::Down},   // Ctrl-N
    {'\x03', KeyKind::Interrupt},
    {'\t', KeyKind::Other},
    {'\x1a', KeyKind::Suspend},  // Ctrl-Z
}};

// The final byte of ESC [ A, ESC O A, ESC [ 1 ; 5 A and the like.
constexpr std::array<std::pair<char, KeyKind>, 6> final_keys = {{
    {'A', KeyKind::Up},
    {'B', KeyKind::Down},
    {'C', KeyKind::Right},
    {'D', KeyKind::Left},
    {'H', KeyKind::Home},
    {'F', KeyKind::End},
}};

// The number of ESC [ n ~; terminals differ in which one they send for
// Home and End.
constexpr std::array<std::pair<unsigned, KeyKind>, 8> numbered_keys = {{
    {1, KeyKind::Home},
    {7, KeyKind::Home},
    {4, KeyKind::End},
    {8, KeyKind::End},
    {3, KeyKind::Delete},
    {5, KeyKind::PageUp},
    {6, KeyKind::PageDown},
    {200, KeyKind::PasteStart},
}};

// rxvt tells the modifier of ESC [ n by its final byte ($ Shift, ^ Ctrl,
// @ both) rather than by a parameter.
constexpr std::array<std::pair<char, unsigned>, 4> numbered_finals = {{
    {'~', modifier::none},
    {'$', modifier::none},
    {'^', modifier::ctrl},
    {'@', modifier::ctrl},
}};

// rxvt's Ctrl-arrows: ESC O a to ESC O d.
constexpr std::array<std::pair<char, KeyKind>, 4> rxvt_ctrl_arrows = {{
    {'a', KeyKind::Up},
    {'b', KeyKind::Down},
    {'c', KeyKind::Right},
    {'d', KeyKind::Left},
}};

template <class Table, class Value>
std::optional<typename Table::value_type::second_type> look_up(const Table& table, const Value& wanted) {
    for (const auto& [value, found] : table)
        if (value == wanted) return found;
    return std::nullopt;
}

DecodedKey other(std::size_t length) {
    return {{KeyKind::Other, {}}, length};
}

DecodedKey named(KeyKind kind, std::size_t length, unsigned modifiers = modifier::none) {
    return {{kind, {}, modifiers}, length};
}

std::optional<DecodedKey> incomplete(std::string_view bytes, bool more_may_follow) {
    if (more_may_follow) return std::nullopt;
    return other(bytes.size());
}

// xterm's modifier parameter: 1 plus a bit each for Shift, Alt, Ctrl, Meta.
unsigned modifiers_of(unsigned parameter) {
    const unsigned bits = parameter > 0 ? parameter - 1 : 0;
    return ((bits & 0b1010) != 0 ? modifier::alt : modifier::none) |
           ((bits & 0b0100) != 0 ? modifier::ctrl : modifier::none);
}

// The first two numbers of a CSI parameter string such as "1;5", each 1
// when left out; nothing for private or malformed parameters.
std::optional<std::array<unsigned, 2>> parameters_of(std::string_view text) {
    std::array<unsigned, 2> numbers = {1, 1};
    std::size_t index = 0;
    bool empty = true;
    for (const char c : text) {
        if (c == ';') {
            if (++index == numbers.size()) break;
            empty = true;
        } else if (c >= '0' && c <= '9' && numbers[index] < 10000) {
            numbers[index] = (empty ? 0 : numbers[index] * 10) + static_cast<unsigned>(c - '0');
            empty = false;
        } else {
            return std::nullopt;
        }
    }
    return numbers;
}

DecodedKey csi_key(std::string_view parameters, char final, std::size_t length) {
    const auto numbers = parameters_of(parameters);
    if (!numbers) return other(length);
    if (const auto kind = look_up(final_keys, final); kind && (*numbers)[0] == 1)
        return named(*kind, length, modifiers_of((*numbers)[1]));
    const auto rxvt_modifiers = look_up(numbered_finals, final);
    const auto kind = look_up(numbered_keys, (*numbers)[0]);
    if (!rxvt_modifiers || !kind) return other(length);
    // A paste begins with ESC [ 200 ~ and nothing else: taken for one, a
    // modified form would make the keys after it text, a Ctrl-C among them.
    if (*kind == KeyKind::PasteStart && (final != '~' || (*numbers)[1] != 1)) return other(length);
    return named(*kind, length, *rxvt_modifiers | modifiers_of((*numbers)[1]));
}

// A CSI sequence: parameter bytes, intermediate bytes, one final byte.
std::optional<DecodedKey> decode_csi(std::string_view bytes, bool more_may_follow) {
    std::size_t at = 2;
    while (at < bytes.size() && bytes[at] >= 0x30 && bytes[at] <= 0x3F) ++at;
    const std::size_t parameters_end = at;
    while (at < bytes.size() && bytes[at] >= 0x20 && bytes[at] <= 0x2F) ++at;
    if (at == bytes.size()) return incomplete(bytes, more_may_follow);
    if (bytes[at] < 0x40 || bytes[at] > 0x7E) return other(at);
    if (at != parameters_end) return other(at + 1);
    return csi_key(bytes.substr(2, parameters_end - 2), bytes[at], at + 1);
}

// ESC O and one final byte. Any other byte ends the sequence without being
// part of it, so that a Ctrl-C or the ESC of the next key still counts.
std::optional<DecodedKey> decode_ss3(std::string_view bytes, bool more_may_follow) {
    if (bytes.size() == 2) return incomplete(bytes, more_may_follow);
    if (bytes[2] < 0x40 || bytes[2] > 0x7E) return other(2);
    if (const auto kind = look_up(final_keys, bytes[2])) return named(*kind, 3);
    if (const auto kind = look_up(rxvt_ctrl_arrows, bytes[2])) return named(*kind, 3, modifier::ctrl);
    return other(3);
}

std::optional<DecodedKey> decode_escape(std::string_view bytes, bool more_may_follow) {
    if (bytes.size() == 1) {
        if (more_may_follow) return std::nullopt;
        return named(KeyKind::Escape, 1);
    }
    if (bytes[1] == '[') return decode_csi(bytes, more_may_follow);
    if (bytes[1] == 'O') return decode_ss3(bytes, more_may_follow);
    // Alt with a character or Backspace comes as ESC and that key. ESC
    // before any other control byte is Escape on its own, so that the key
    // after it, a Ctrl-C above all, still counts.
    const auto next = static_cast<unsigned char>(bytes[1]);
    if (next < 0x20 && next != '\x08') return named(KeyKind::Escape, 1);
    auto decoded = decode_key(bytes.substr(1), more_may_follow);
    if (!decoded) return std::nullopt;
    if (decoded->key.kind != KeyKind::Character && decoded->key.kind != KeyKind::Backspace)
        return other(1 + decoded->length);
    decoded->key.modifiers = modifier::alt;
    ++decoded->length;
    return decoded;
}

std::optional<DecodedKey> decode_character(std::string_view bytes, bool more_may_follow) {
    if (bytes.size() < utf8::sequence_length(bytes[0]) && more_may_follow) return std::nullopt;
    std::size_t length = 0;
    const auto code_point = utf8::decode(bytes, length);
    // C1 controls decode fine but print nothing.
    if (!code_point || (*code_point >= 0x80 && *code_point < 0xA0)) return other(length);
    return DecodedKey{{KeyKind::Character, std::string(bytes.substr(0, length))}, length};
}

}  // namespace

std::optional<DecodedKey> decode_key(std::string_view bytes, bool more_may_follow) {
    if (bytes.empty()) return std::nullopt;
    if (bytes[0] == ESC) return decode_escape(bytes, more_may_follow);
    if (const auto kind = look_up(control_keys, bytes[0])) return named(*kind, 1);
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead >= 0x01 && lead <= 0x1A)
        return DecodedKey{{KeyKind::Control, std::string(1, static_cast<char>('a' + lead - 1))}, 1};
    if (lead < 0x20) return other(1);
    return decode_character(bytes, more_may_follow);
}

}  // namespace kavri::prompt
