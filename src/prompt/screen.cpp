#include "prompt/screen.h"

#include <algorithm>

#include "prompt/text_width.h"

namespace kavri::prompt {
namespace {

std::string csi(std::size_t count, char command) { return "\x1b[" + std::to_string(count) + command; }

std::size_t rows_of(std::string_view line, std::size_t columns) {
    const std::size_t width = display_width(line);
    return width == 0 ? 1 : (width + columns - 1) / columns;
}

}  // namespace

std::string Screen::rewind() const {
    std::string out = cursor_row_ > 0 ? csi(cursor_row_, 'A') : "";
    return out.append("\r\x1b[J");
}

std::string Screen::draw(const Frame& frame, std::size_t columns) {
    columns = std::max<std::size_t>(columns, 1);
    std::string out = rewind();
    std::size_t row = 0;
    std::size_t cursor_row = 0;
    for (std::size_t index = 0; index < frame.lines.size(); ++index) {
        if (index > 0) out += "\n";
        out += frame.lines[index];
        if (index == frame.cursor_line) cursor_row = row + frame.cursor_column / columns;
        row += rows_of(frame.lines[index], columns);
    }
    const std::size_t last_row = row - 1;
    // A cursor right after a line that fills its last row belongs on the next row.
    if (cursor_row > last_row) out.append(cursor_row - last_row, '\n');
    if (cursor_row < last_row) out += csi(last_row - cursor_row, 'A');
    out += "\r";
    if (const std::size_t column = frame.cursor_column % columns; column > 0) out += csi(column, 'C');
    cursor_row_ = cursor_row;
    last_row_ = std::max(last_row, cursor_row);
    return out;
}

std::string Screen::settle(std::string_view line) {
    std::string out = rewind();
    out.append(line).append("\n");
    cursor_row_ = last_row_ = 0;
    return out;
}

std::string Screen::leave() {
    std::string out = last_row_ > cursor_row_ ? csi(last_row_ - cursor_row_, 'B') : "";
    out += "\n";
    cursor_row_ = last_row_ = 0;
    return out;
}

}  // namespace kavri::prompt
