#include "utils/grapheme.h"

#include "utils/utf8.h"

namespace kavri::unicode {

// Placeholder until the cluster rules land: one code point per cluster.
std::size_t next_grapheme_break(std::string_view text, std::size_t at) {
    if (at >= text.size()) return at;
    utf8::decode(text, at);
    return at;
}

std::size_t previous_grapheme_break(std::string_view text, std::size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && utf8::is_continuation(text[at])) --at;
    return at;
}

}  // namespace kavri::unicode
