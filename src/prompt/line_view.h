// What fits of a line in a number of terminal columns: the longest start or
// end of a text within a width, and the part of an edited line that a
// one-row input shows around its cursor, so that drawing a line costs what
// its visible part costs, however long the text is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavri::prompt {

// The bytes of the longest start of `text` that is at most `columns` wide,
// cut between clusters; escape sequences (CSI) take no columns.
std::size_t fitting_start(std::string_view text, std::size_t columns);

// Where the longest end of `text` that is at most `columns` wide begins, cut
// between characters. Only the characters it keeps are looked at.
std::size_t fitting_end(std::string_view text, std::size_t columns);

// The text, or as much of its start as fits with "…" after it when it is
// wider than `columns` (at least 1).
std::string shortened(std::string_view text, std::size_t columns);

// The text before and after the cursor, cut to `columns` (at least 1) with
// "…" where a side goes on beyond the edge; the cursor stays visible, with
// room after it for what follows when there is any.
struct VisiblePart {
    std::string text;
    std::size_t cursor_column;  // display columns of `text` before the cursor
};
VisiblePart visible_part(std::string_view before, std::string_view after, std::size_t columns);

}  // namespace kavri::prompt
