#include "prompt/text_width.h"

#include <locale.h>
#include <wchar.h>

#include "utils/utf8.h"

namespace kavri::prompt {
namespace {

// wcwidth follows the thread's LC_CTYPE, which in a host process is often
// "C"; the built-in C.UTF-8 locale carries the C library's width data.
int character_width(char32_t code_point) {
    static const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8_locale == locale_t{}) return 1;
    const locale_t previous = uselocale(utf8_locale);
    const int width = wcwidth(static_cast<wchar_t>(code_point));
    uselocale(previous);
    return width < 0 ? 1 : width;
}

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
        width += code_point ? static_cast<std::size_t>(character_width(*code_point)) : 1;
    }
    return width;
}

}  // namespace kavri::prompt
