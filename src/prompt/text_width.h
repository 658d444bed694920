// How many terminal columns a text takes, so that the prompts can place the
// cursor and know how many rows a wrapped line covers.
#pragma once

#include <cstddef>
#include <string_view>

namespace kavri::prompt {

// Counted by grapheme cluster, as terminals draw them: wide (East Asian)
// characters and emoji pictures (ZWJ sequences, flags, U+FE0F) count two,
// combining marks nothing beyond their base, escape sequences (CSI) nothing;
// invalid bytes count one each.
std::size_t display_width(std::string_view text);

// A line as a terminal `columns` wide shows it from the start of a row: a
// cluster that does not fit in what is left of a row (a wide one in the
// last column) starts the next row.
struct LineLayout {
    std::size_t rows;           // at least 1
    std::size_t cursor_row;     // where the cursor goes, `cursor_column`
    std::size_t cursor_column;  // display columns into the line; a cursor
                                // after a full last row is on the next row
};
LineLayout lay_out(std::string_view line, std::size_t cursor_column, std::size_t columns);

}  // namespace kavri::prompt
