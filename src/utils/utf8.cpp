#include "utils/utf8.h"

namespace kavri::utf8 {
namespace {

struct Scan {
    std::size_t length;  // bytes of the valid sequence, or of its maximal valid start
    bool valid;
    bool truncated;  // the text ended while the sequence could still be valid
    char32_t code_point;
};

// The range that the second byte of a sequence may take depends on the lead
// byte; this is what rules out overlong forms, surrogates and values past U+10FFFF.
Scan scan(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) return {1, true, false, lead};
    const std::size_t need = sequence_length(text[pos]) - 1;
    if (need == 0) return {1, false, false, 0};
    // A lead byte of an n-byte sequence carries 7 - n bits of the value.
    char32_t value = lead & (0x7F >> (need + 1));
    unsigned char low = 0x80, high = 0xBF;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    for (std::size_t i = 1; i <= need; ++i) {
        if (pos + i >= text.size()) return {i, false, true, 0};
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if (byte < low || byte > high) return {i, false, false, 0};
        low = 0x80;
        high = 0xBF;
        value = (value << 6) | (byte & 0x3F);
    }
    return {need + 1, true, false, value};
}

}  // namespace

std::optional<char32_t> decode(std::string_view text, std::size_t& pos) {
    const Scan result = scan(text, pos);
    pos += result.length;
    if (!result.valid) return std::nullopt;
    return result.code_point;
}

void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

Status validate(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const Scan result = scan(bytes, pos);
        if (result.truncated) return Error("incomplete utf-8 byte sequence from index " + std::to_string(pos));
        if (!result.valid)
            return Error("invalid utf-8 sequence of " + std::to_string(result.length) + " bytes from index " +
                         std::to_string(pos));
        pos += result.length;
    }
    return {};
}

std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t start = pos;
        if (decode(bytes, pos)) {
            out.append(bytes, start, pos - start);
        } else {
            out += replacement_character;
        }
    }
    return out;
}

}  // namespace kavri::utf8
