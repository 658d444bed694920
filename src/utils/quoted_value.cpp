#include "utils/quoted_value.h"

#include <algorithm>
#include <cstdio>

#include "utils/utf8.h"

namespace kavri {
namespace {

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool is_control_point(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

bool has_control_character(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto c = utf8::decode(text, at);
        if (c && is_control_point(*c)) return true;
    }
    return false;
}

std::string escape_controls(std::string_view value) {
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
