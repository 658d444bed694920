#include "utils/quoted_value.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "utils/unicode.h"
#include "utils/utf8.h"

namespace kavri {
namespace {

bool is_control(char c) {
    // Where char is signed, the bytes of a multi-byte character are negative and would count as
    // below 0x20 without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// What a terminal does not show as itself: the C0 controls, DEL and the C1
// controls and the line and paragraph separators, here; the invisible
// characters that hide text (zero-width space and joiners, a byte order
// mark, a soft hyphen, a variation selector, a Hangul filler) and the
// bidirectional controls that reorder it on screen come from Unicode's own
// list of default-ignorable characters, below.
constexpr std::pair<char32_t, char32_t> unshown_ranges[] = {
    {0x00, 0x1F},
    {0x7F, 0x9F},
    {0x2028, 0x2029},
};

bool is_control_point(char32_t c) {
    return std::any_of(std::begin(unshown_ranges), std::end(unshown_ranges),
                       [c](const auto& range) { return c >= range.first && c <= range.second; }) ||
           unicode::is_default_ignorable(c);
}

}  // namespace

bool has_control_character(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto c = utf8::decode(text, at);
        // decode advances `at` even when it yields nothing, so invalid bytes are passed over and
        // the loop still ends.
        if (c && is_control_point(*c)) return true;
    }
    return false;
}

std::string escape_controls(std::string_view value) {
    // Replacing invalid bytes first means that what is copied below is valid UTF-8.
    const std::string text = utf8::lossy(value);
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const auto c = utf8::decode(text, at);
        if (!c || !is_control_point(*c)) {
            shown.append(text, start, at - start);
        } else if (*c == '\n') {
            shown += "\\n";
        } else if (*c == '\t') {
            shown += "\\t";
        } else if (*c == '\r') {
            shown += "\\r";
        } else {
            char escape[12];
            std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(*c));
            shown += escape;
        }
    }
    return shown;
}

bool fits_in_quoted_string(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) { return c == '"' || c == '\\' || is_control(c); });
}

// `what` and `remedy` go in as given; text from outside belongs in `value`, the one part that is
// escaped.
std::string control_character_message(std::string_view what, std::string_view value, std::string_view remedy) {
    std::string message = "the ";
    message.append(what).append(" `").append(escape_controls(value)).append("` holds a control character; ");
    return message.append(remedy);
}

std::string unquotable_value_message(std::string_view what, std::string_view value, std::string_view remedy) {
    std::string message = "the ";
    message.append(what)
        .append(" `")
        .append(escape_controls(value))
        .append("` cannot be written into the project files: ");
    message.append("it may not hold a double quote, a backslash or a control character; ").append(remedy);
    return message;
}

}  // namespace kavri
