// What the catalog tables share: the check that a table lists its rows in
// the order of its enum, and looking up a row by its exact name.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace kavri {

// Whether row i holds the enum's value i, as the lookups by value assume.
template <class Row, std::size_t N, class Value>
constexpr bool in_enum_order(const std::array<Row, N>& rows, Value Row::*value) {
    for (std::size_t i = 0; i < N; ++i)
        if (rows[i].*value != static_cast<Value>(i)) return false;
    return true;
}

// The value of the row whose name equals `text` byte for byte, if any.
template <class Row, std::size_t N>
auto find_by_name(const std::array<Row, N>& rows, std::string_view text) -> std::optional<decltype(Row::value)> {
    for (const auto& row : rows)
        if (row.name == text) return row.value;
    return std::nullopt;
}

}  // namespace kavri
