#include "prompt/screen.h"

#include <algorithm>
#include <array>

#include "prompt/line_view.h"
#include "prompt/text_width.h"

namespace kavri::prompt {
namespace {

constexpr std::string_view erase_line = "\x1b[2K";
constexpr std::string_view erase_to_line_end = "\x1b[K";
// Only ever sent from the start of a frame's second row or below, never
// from the screen's top-left corner, where terminals such as tmux take it
// for clearing the screen and copy the screen into the scrollback first.
constexpr std::string_view erase_below = "\x1b[J";

std::string csi(std::size_t count, char command) {
    return "\x1b[" + std::to_string(count) + command;
}

// Each line over what the screen showed in its rows: the row erased first,
// and the rest of the last row when a line wraps (its other rows are full).
std::string rows_of(const std::vector<std::string>& lines, std::size_t columns) {
    std::string out;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) out += "\n";
        out.append(erase_line).append(lines[index]);
        const auto end = lay_out(lines[index], display_width(lines[index]), columns);
        if (end.cursor_row > 0 && end.cursor_column > 0) out.append(erase_to_line_end);
    }
    return out;
}

// The lines that stay where the cursor cannot move: all but the cursor's.
std::vector<std::string> fixed_lines(const Frame& frame) {
    std::vector<std::string> lines = frame.lines;
    if (frame.cursor_line < lines.size()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(frame.cursor_line));
    return lines;
}

// Blanks over what is left of a wider line that `line` replaces.
std::string padded(std::string_view line, std::size_t replaced_width) {
    std::string out(line);
    const std::size_t width = display_width(line);
    if (replaced_width > width) out.append(replaced_width - width, ' ');
    return out;
}

// From column `from` (nothing when the terminal's column is not surely
// known) to column `to` of the same row, in the fewest bytes.
std::string to_column(std::optional<std::size_t> from, std::size_t to) {
    if (from && *from == to) return "";
    if (to == 0) return "\r";
    if (!from) return "\r" + csi(to, 'C');
    if (*from > to) return *from - to <= 3 ? std::string(*from - to, '\b') : csi(*from - to, 'D');
    return csi(to - *from, 'C');
}

std::string to_row(std::size_t from, std::size_t to) {
    if (from == to) return "";
    return from > to ? csi(from - to, 'A') : csi(to - from, 'B');
}

// Blanks the row the cursor starts, all of it, without erasing it from its
// start: tmux takes that, and an erase of the row's every column too, for
// the row's cut from the one above it. (Blanks written over it would make
// its text longer, where rows that tmux joins back must fit the width.)
std::string blanked_row(std::size_t columns) {
    if (columns == 1) return " ";
    return csi(columns - 1, 'X') + csi(columns - 1, 'C') + "\x1b[X";
}

// Lines that take one row each and never reach the row's last column.
bool one_row_each(const std::vector<std::string>& lines, std::size_t columns) {
    return std::all_of(lines.begin(), lines.end(), [&](const std::string& line) { return display_width(line) < columns; });
}

// Terminals that cut their rows when they narrow, by TERM.
constexpr std::array<std::string_view, 2> cutting_terminals = {"linux", "st"};

}  // namespace

bool rewraps_rows(std::string_view term, bool in_multiplexer, bool in_xterm) {
    if (in_multiplexer) return true;
    if (in_xterm) return false;
    const std::string_view name = term.substr(0, term.find('-'));
    return std::find(cutting_terminals.begin(), cutting_terminals.end(), name) == cutting_terminals.end();
}

std::optional<std::string> Screen::patch(const Frame& frame, std::size_t columns) const {
    if (shown_.lines.empty() || shown_in_line_ || columns != shown_columns_) return std::nullopt;
    if (frame.lines.size() != shown_.lines.size() || !one_row_each(frame.lines, columns) ||
        !one_row_each(shown_.lines, columns))
        return std::nullopt;
    std::string out;
    std::size_t row = shown_.cursor_line;
    std::optional<std::size_t> column = shown_.cursor_column;
    for (std::size_t index = 0; index < frame.lines.size(); ++index) {
        const std::string& was = shown_.lines[index];
        const std::string& line = frame.lines[index];
        if (line == was) continue;
        // Written after what it shares with the line on screen, when the
        // terminal surely puts that where it is measured to end.
        std::size_t start = shared_start(was, line);
        if (!narrow_characters_only(std::string_view(line).substr(0, start))) start = 0;
        const std::string_view rest = std::string_view(line).substr(start);
        out += to_row(row, index);
        // Moving up or down keeps the column.
        out += to_column(column, display_width(std::string_view(line).substr(0, start)));
        out += rest;
        // What the terminal makes of the rest may end before what we measured.
        const bool surely_placed = narrow_characters_only(rest);
        if (display_width(line) < display_width(was) || !surely_placed) out += erase_to_line_end;
        row = index;
        column = surely_placed ? std::optional(display_width(line)) : std::nullopt;
    }
    out += to_row(row, frame.cursor_line);
    out += to_column(column, frame.cursor_column);
    return out;
}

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

std::string Screen::rewind(std::size_t columns, bool to_kept_row, std::size_t& rows_shown) const {
    rows_shown = 0;
    if (shown_.lines.empty()) return "\r";
    // The frame on screen may have been rewrapped by a resize since it was drawn.
    std::size_t cursor_row = cursor_row_, last_row = last_row_;
    if (columns != shown_columns_ && rewraps_) {
        const Placed again = place(shown_, columns);
        cursor_row = again.cursor_row;
        last_row = again.last_row;
    }
    const std::size_t above = to_kept_row && kept_row_ ? 1 : 0;
    rows_shown = above + last_row + 1;
    std::string out = cursor_row + above > 0 ? csi(cursor_row + above, 'A') : "";
    return out.append("\r");
}

std::string Screen::erase(std::size_t columns) {
    std::size_t rows_shown = 0;
    std::string out = rewind(columns, true, rows_shown);
    for (std::size_t row = 0; row < rows_shown; ++row) out.append(row > 0 ? "\x1b[B" : "").append(erase_line);
    if (rows_shown > 1) out += csi(rows_shown - 1, 'A');
    forget();
    return out;
}

std::string Screen::draw(const Frame& frame, std::size_t columns, bool in_line, std::size_t rows) {
    columns = std::max<std::size_t>(columns, 1);
    in_line = in_line || !moves_cursor_;
    std::string out = frame.bell ? "\a" : "";
    // From one way of drawing to the other the frame starts again: where it
    // began, or on the in-line frame's own row.
    if (in_line != shown_in_line_ && !shown_.lines.empty()) {
        if (in_line) out += erase(columns);
        else forget();
    }
    shown_in_line_ = in_line;
    if (in_line) {
        shown_columns_ = columns;
        return out + draw_in_line(frame);
    }
    const Placed placed = place(frame, columns);
    if (auto patched = patch(frame, columns)) {
        shown_ = frame;
        cursor_row_ = placed.cursor_row;
        last_row_ = placed.last_row;
        return out + *patched;
    }
    // A resize redraws from the kept row, if any; a narrower one keeps the
    // drawing's first row where the screen has room for it.
    const bool resized = !shown_.lines.empty() && columns != shown_columns_;
    const bool keep = resized && rewraps_ && columns < shown_columns_ && placed.rows < rows;
    std::size_t rows_shown = 0;
    out += rewind(columns, resized, rows_shown);
    if (keep) out.append(blanked_row(columns)).append("\n");
    if (resized) kept_row_ = keep;
    out += rows_of(frame.lines, columns);
    std::size_t row = placed.rows - 1;
    if (rows_shown > placed.rows + (keep ? 1 : 0)) {
        out.append("\n").append(erase_below);
        ++row;
    }
    // A cursor right after a line that fills its last row belongs on the next row.
    if (placed.cursor_row > row) out.append(placed.cursor_row - row, '\n');
    if (placed.cursor_row < row) out += csi(row - placed.cursor_row, 'A');
    out += "\r";
    if (placed.cursor_column > 0) out += csi(placed.cursor_column, 'C');
    shown_ = frame;
    shown_columns_ = columns;
    cursor_row_ = placed.cursor_row;
    last_row_ = placed.last_row;
    return out;
}

std::string Screen::draw_in_line(const Frame& frame) {
    const std::string& line = frame.lines.at(frame.cursor_line);
    std::string out;
    std::size_t replaced_width = 0;
    if (shown_.lines.empty() || fixed_lines(frame) != fixed_lines(shown_)) {
        // What is on screen stays; the new frame starts on the next line.
        if (!shown_.lines.empty()) out += "\n";
        for (const auto& fixed : fixed_lines(frame)) out.append(fixed).append("\n");
    } else {
        out += "\r";
        replaced_width = display_width(shown_.lines[shown_.cursor_line]);
    }
    out += padded(line, replaced_width);
    if (frame.cursor_column < std::max(display_width(line), replaced_width))
        out.append("\r").append(line, 0, fitting_start(line, frame.cursor_column));
    shown_ = frame;
    return out;
}

std::string Screen::settled(std::string_view line) const {
    const std::size_t columns = std::max<std::size_t>(shown_columns_, 1);
    // Under the text after the mark and its blank.
    const std::vector<std::string> lines = shown_columns_ > 0 ? folded(line, columns, 2) : std::vector{std::string(line)};
    if (shown_in_line_ || !moves_cursor_) return settled_in_line(lines);
    std::size_t rows_shown = 0;
    std::string out = rewind(columns, true, rows_shown);
    out.append(rows_of(lines, columns)).append("\n");
    std::size_t rows = 0;
    for (const auto& each : lines) rows += lay_out(each, 0, columns).rows;
    if (rows_shown > rows) out.append(erase_below);
    return out;
}

std::string Screen::settled_in_line(const std::vector<std::string>& lines) const {
    std::string out;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index == 0 && !shown_.lines.empty())
            out.append("\r").append(padded(lines[0], display_width(shown_.lines[shown_.cursor_line])));
        else
            out.append(lines[index]);
        out.append("\n");
    }
    return out;
}

std::string Screen::settle(std::string_view line) {
    std::string out = settled(line);
    forget();
    return out;
}

std::string Screen::leave() {
    std::string out = !shown_in_line_ && last_row_ > cursor_row_ ? csi(last_row_ - cursor_row_, 'B') : "";
    out += "\n";
    forget();
    return out;
}

void Screen::forget() {
    shown_ = {};
    cursor_row_ = last_row_ = 0;
    kept_row_ = false;
}

}  // namespace kavri::prompt
