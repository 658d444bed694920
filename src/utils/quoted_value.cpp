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

// The value is quoted in an error line: a raw line end or escape sequence
// there would garble the terminal instead of naming the culprit.
std::string shown(std::string_view value) {
    std::string text;
    for (const char c : utf8::lossy(value)) {
        if (!is_control(c)) {
            text += c;
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\t') {
            text += "\\t";
        } else if (c == '\r') {
            text += "\\r";
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
            text += escape;
        }
    }
    return text;
}

}  // namespace

bool fits_in_quoted_string(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) { return c == '"' || c == '\\' || is_control(c); });
}

std::string unquotable_value_message(std::string_view what, std::string_view value, std::string_view remedy) {
    std::string message = "the ";
    message.append(what).append(" `").append(shown(value)).append("` cannot be written into the project files: ");
    message.append("it may not hold a double quote, a backslash or a control character; ").append(remedy);
    return message;
}

}  // namespace kavri
