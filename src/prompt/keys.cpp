#include "prompt/keys.h"

#include <array>
#include <utility>

#include "utils/utf8.h"

namespace kavri::prompt {
namespace {

constexpr char ESC = '\x1b';

constexpr std::array<std::pair<char, KeyKind>, 8> control_keys = {{
    {'\r', KeyKind::Enter},
    {'\n', KeyKind::Enter},
    {'\x7f', KeyKind::Backspace},
    {'\x08', KeyKind::Backspace},
    {'\x01', KeyKind::Home},  // Ctrl-A
    {'\x05', KeyKind::End},   // Ctrl-E
    {'\x03', KeyKind::Interrupt},
    {'\x1a', KeyKind::Suspend},  // Ctrl-Z
}};

// What follows ESC "[" (CSI) or ESC "O" (SS3); terminals differ in which
// of the two forms, and which number, they send for the same key.
constexpr std::array<std::pair<std::string_view, KeyKind>, 17> sequence_keys = {{
    {"[A", KeyKind::Up},
    {"[B", KeyKind::Down},
    {"[C", KeyKind::Right},
    {"[D", KeyKind::Left},
    {"[H", KeyKind::Home},
    {"[F", KeyKind::End},
    {"[1~", KeyKind::Home},
    {"[7~", KeyKind::Home},
    {"[4~", KeyKind::End},
    {"[8~", KeyKind::End},
    {"[3~", KeyKind::Delete},
    {"OA", KeyKind::Up},
    {"OB", KeyKind::Down},
    {"OC", KeyKind::Right},
    {"OD", KeyKind::Left},
    {"OH", KeyKind::Home},
    {"OF", KeyKind::End},
}};

std::optional<DecodedKey> incomplete(std::string_view bytes, bool more_may_follow) {
    if (more_may_follow) return std::nullopt;
    return DecodedKey{{KeyKind::Other, {}}, bytes.size()};
}

KeyKind sequence_kind(std::string_view body) {
    for (const auto& [text, kind] : sequence_keys)
        if (text == body) return kind;
    return KeyKind::Other;
}

// A CSI sequence: parameter bytes, intermediate bytes, one final byte.
std::optional<DecodedKey> decode_csi(std::string_view bytes, bool more_may_follow) {
    std::size_t at = 2;
    while (at < bytes.size() && bytes[at] >= 0x30 && bytes[at] <= 0x3F) ++at;
    while (at < bytes.size() && bytes[at] >= 0x20 && bytes[at] <= 0x2F) ++at;
    if (at == bytes.size()) return incomplete(bytes, more_may_follow);
    if (bytes[at] < 0x40 || bytes[at] > 0x7E) return DecodedKey{{KeyKind::Other, {}}, at};
    return DecodedKey{{sequence_kind(bytes.substr(1, at)), {}}, at + 1};
}

std::optional<DecodedKey> decode_escape(std::string_view bytes, bool more_may_follow) {
    if (bytes.size() == 1) {
        if (more_may_follow) return std::nullopt;
        return DecodedKey{{KeyKind::Escape, {}}, 1};
    }
    if (bytes[1] == '[') return decode_csi(bytes, more_may_follow);
    if (bytes[1] == 'O') {
        if (bytes.size() == 2) return incomplete(bytes, more_may_follow);
        return DecodedKey{{sequence_kind(bytes.substr(1, 2)), {}}, 3};
    }
    if (bytes[1] == ESC) return DecodedKey{{KeyKind::Escape, {}}, 1};
    return DecodedKey{{KeyKind::Other, {}}, 2};  // Alt with a key
}

std::optional<DecodedKey> decode_character(std::string_view bytes, bool more_may_follow) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x20) return DecodedKey{{KeyKind::Other, {}}, 1};
    if (bytes.size() < utf8::sequence_length(bytes[0]) && more_may_follow) return std::nullopt;
    std::size_t length = 0;
    const auto code_point = utf8::decode(bytes, length);
    // C1 controls decode fine but print nothing.
    if (!code_point || (*code_point >= 0x80 && *code_point < 0xA0)) return DecodedKey{{KeyKind::Other, {}}, length};
    return DecodedKey{{KeyKind::Character, std::string(bytes.substr(0, length))}, length};
}

}  // namespace

std::optional<DecodedKey> decode_key(std::string_view bytes, bool more_may_follow) {
    if (bytes.empty()) return std::nullopt;
    if (bytes[0] == ESC) return decode_escape(bytes, more_may_follow);
    for (const auto& [byte, kind] : control_keys)
        if (bytes[0] == byte) return DecodedKey{{kind, {}}, 1};
    return decode_character(bytes, more_may_follow);
}

}  // namespace kavri::prompt
