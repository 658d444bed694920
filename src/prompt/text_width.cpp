#include "prompt/text_width.h"

#include "sys/char_width.h"
#include "utils/utf8.h"

namespace kavri::prompt {
namespace {

// ESC "[" parameters, intermediates and one final byte.
std::size_t escape_length(std::string_view text, std::size_t at) {
    std::size_t end = at + 1;
    if (end < text.size() && text[end] == '[') {
        ++end;
        while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7E)) ++end;
    }
    return end < text.size() ? end + 1 - at : text.size() - at;
}

}  // namespace

std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '\x1b') {
            at += escape_length(text, at);
            continue;
        }
        const auto code_point = utf8::decode(text, at);
        width += code_point ? static_cast<std::size_t>(terminal_char_width(*code_point)) : 1;
    }
    return width;
}

}  // namespace kavri::prompt
