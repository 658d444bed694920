#include "prompt/screen.h"

#include <algorithm>

#include "prompt/text_width.h"

namespace kavri::prompt {
namespace {

std::string csi(std::size_t count, char command) {
    return "\x1b[" + std::to_string(count) + command;
}

}  // namespace

Screen::Placed Screen::place(const Frame& frame, std::size_t columns) {
    std::size_t row = 0;
    Placed placed{0, 0, 0, 0};
    for (std::size_t index = 0; index < frame.lines.size(); ++index) {
        const bool has_cursor = index == frame.cursor_line;
        const auto layout = lay_out(frame.lines[index], has_cursor ? frame.cursor_column : 0, columns);
        if (has_cursor) {
            placed.cursor_row = row + layout.cursor_row;
            placed.cursor_column = layout.cursor_column;
        }
        row += layout.rows;
    }
    placed.rows = row;
    placed.last_row = std::max(row - 1, placed.cursor_row);
    return placed;
}

std::string Screen::rewind(std::size_t columns) const {
    // The frame on screen may have been rewrapped by a resize since it was drawn.
    const std::size_t cursor_row =
        columns == shown_columns_ || shown_.lines.empty() ? cursor_row_ : place(shown_, columns).cursor_row;
    std::string out = cursor_row > 0 ? csi(cursor_row, 'A') : "";
    return out.append("\r\x1b[J");
}

std::string Screen::draw(const Frame& frame, std::size_t columns) {
    columns = std::max<std::size_t>(columns, 1);
    std::string out = rewind(columns);
    for (std::size_t index = 0; index < frame.lines.size(); ++index) {
        if (index > 0) out += "\n";
        out += frame.lines[index];
    }
    const Placed placed = place(frame, columns);
    const std::size_t text_last_row = placed.rows - 1;
    // A cursor right after a line that fills its last row belongs on the next row.
    if (placed.cursor_row > text_last_row) out.append(placed.cursor_row - text_last_row, '\n');
    if (placed.cursor_row < text_last_row) out += csi(text_last_row - placed.cursor_row, 'A');
    out += "\r";
    if (placed.cursor_column > 0) out += csi(placed.cursor_column, 'C');
    shown_ = frame;
    shown_columns_ = columns;
    cursor_row_ = placed.cursor_row;
    last_row_ = placed.last_row;
    return out;
}

std::string Screen::settle(std::string_view line) {
    std::string out = rewind(shown_columns_);
    out.append(line).append("\n");
    shown_ = {};
    cursor_row_ = last_row_ = 0;
    return out;
}

std::string Screen::leave() {
    std::string out = last_row_ > cursor_row_ ? csi(last_row_ - cursor_row_, 'B') : "";
    out += "\n";
    shown_ = {};
    cursor_row_ = last_row_ = 0;
    return out;
}

}  // namespace kavri::prompt
