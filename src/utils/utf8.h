// UTF-8 decoding and validation, with the error texts users see for bytes
// that are not UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "utils/error.h"

namespace kavri::utf8 {

// A byte that continues a multi-byte sequence (10xxxxxx).
inline bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The length of the sequence that a lead byte starts, 2 to 4; 1 for ASCII
// and for every byte that cannot start a sequence (continuation bytes, C0,
// C1 and F5 to FF, which would only lead overlong or out-of-range forms).
inline constexpr std::size_t sequence_length(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if (byte >= 0xC2 && byte <= 0xDF) return 2;
    if (byte >= 0xE0 && byte <= 0xEF) return 3;
    if (byte >= 0xF0 && byte <= 0xF4) return 4;
    return 1;
}

// Decodes the character at `pos` and advances past it; an invalid sequence
// yields nothing and advances past its maximal valid start (at least 1 byte).
std::optional<char32_t> decode(std::string_view text, std::size_t& pos);

void append(std::string& out, char32_t code_point);

// Success, or "invalid utf-8 sequence of N bytes from index I" /
// "incomplete utf-8 byte sequence from index I".
Status validate(std::string_view bytes);

// U+FFFD, which stands in for bytes that were not UTF-8.
inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The text with every invalid sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

}  // namespace kavri::utf8
