// Extended grapheme clusters (Unicode's UAX #29): the units a user sees as
// one character, so that editing and column counting never split one.
#pragma once

#include <cstddef>
#include <string_view>

namespace kavri::unicode {

// The byte offset where the cluster that starts at `at` ends; `at` itself
// when `at` is at or past the end. Invalid bytes are clusters of their own.
std::size_t next_grapheme_break(std::string_view text, std::size_t at);

// The byte offset where the cluster that ends at `at` starts; 0 when `at`
// is 0.
std::size_t previous_grapheme_break(std::string_view text, std::size_t at);

// Whether terminals draw a cluster as one emoji picture: an emoji ZWJ
// sequence, a flag (two regional indicators), a pictograph with a skin-tone
// modifier, or a character followed by the emoji presentation selector
// U+FE0F.
bool is_emoji_cluster(std::string_view cluster);

// Whether a code point only extends the one before it in a cluster
// (combining marks, variation selectors, ZWJ), drawn in that one's columns.
bool extends_cluster(char32_t c);

}  // namespace kavri::unicode
