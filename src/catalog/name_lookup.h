// What the catalog tables share: the check that a table lists its rows in
// the order of its enum, and looking up a row by its exact name, with the
// failure text that shows the text as given and every valid name.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "utils/error.h"

namespace kavri {

// Whether row i holds the enum's value i, as the lookups by value assume.
template <class Row, std::size_t N, class Value>
constexpr bool in_enum_order(const std::array<Row, N>& rows, Value Row::*value) {
    for (std::size_t i = 0; i < N; ++i)
        if (rows[i].*value != static_cast<Value>(i)) return false;
    return true;
}

// YELLOW text RESET, `complaint`, the coloured list of names and "]"; the
// complaint ends with the opening "[". The text is shown with its control
// characters escaped: it is the user's, echoed back.
Error unknown_name(std::string_view text, std::string_view complaint, const std::vector<std::string_view>& names);

// The value of the row whose name equals `text` byte for byte.
template <class Row, std::size_t N>
auto find_by_name(const std::array<Row, N>& rows, std::string_view text, std::string_view complaint)
    -> Result<decltype(Row::value)> {
    std::vector<std::string_view> names;
    for (const auto& row : rows) {
        if (row.name == text) return row.value;
        names.push_back(row.name);
    }
    return unknown_name(text, complaint, names);
}

}  // namespace kavri
