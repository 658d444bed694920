// What fits of a line in a number of terminal columns: the longest start or
// end of a text within a width, and the part of an edited line that a
// one-row input shows around its cursor, so that drawing a line costs what
// its visible part costs, however long the text is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavri::prompt {

// The bytes of the longest start of `text` that is at most `columns` wide,
// cut between clusters; escape sequences (CSI) take no columns.
std::size_t fitting_start(std::string_view text, std::size_t columns);

// Where the longest end of `text` that is at most `columns` wide begins, cut
// between characters. Only the characters it keeps are looked at.
std::size_t fitting_end(std::string_view text, std::size_t columns);

// The mark of a cut: one column wide, as the functions below take it.
inline constexpr std::string_view ellipsis = "…";

// The text, or as much of its start as fits with `cut` (one column) after
// it when it is wider than `columns` (at least 1).
std::string shortened(std::string_view text, std::size_t columns, std::string_view cut = ellipsis);

// The line in rows at most `columns` wide (at least 1), each broken at the
// last blank that fits, the blank left out, and each row after the first
// indented by `indent` blanks; a word wider than a row is cut at the edge.
// A row where not one cluster fits beside the indent has none, and a
// cluster wider than `columns` has a row to itself.
std::vector<std::string> folded(std::string_view line, std::size_t columns, std::size_t indent);

// The bytes of the longest start that two lines share, in whole clusters
// and escape sequences of both, cut where no colour or emphasis is open:
// what follows can be written after it without the sequences before it.
std::size_t shared_start(std::string_view a, std::string_view b);

// Whether every cluster of `text` is one character one column wide (escape
// sequences aside), so that a terminal surely places it as it is measured.
bool narrow_characters_only(std::string_view text);

// The text before and after the cursor, cut to `columns` (at least 1) with
// `cut` (one column) where a side goes on beyond the edge; the cursor stays
// visible, with room after it for what follows when there is any. The cursor is given in
// bytes, so that its column is measured with whatever comes before the part
// (a leading combining mark joins the character before it).
struct VisiblePart {
    std::string text;
    std::size_t cursor;  // bytes of `text` before the cursor
};
VisiblePart visible_part(std::string_view before, std::string_view after, std::size_t columns,
                         std::string_view cut = ellipsis);

}  // namespace kavri::prompt
