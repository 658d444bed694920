// Drawing a prompt in place: each frame replaces the previous one by going
// back to the frame's first row and rewriting only the frame's own rows
// (counting the rows that wrapped lines take), so that nothing above it is
// touched and no terminal takes a redraw for a clear screen. A frame whose
// rows are those of the one on screen, at the same width, is patched
// instead: only the changed end of each changed line is written, so that a
// key typed at the end of a line costs the character itself. A terminal that
// cannot move the cursor gets the lines that stay printed once and the
// cursor's line rewritten after a carriage return.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/terminal.h"

namespace kavri::prompt {

// What a frame is drawn on: the terminal's size, and whether it takes
// cursor movement and erasing (a terminal whose TERM is "dumb" does not).
struct Canvas {
    Canvas(std::size_t rows, std::size_t columns, bool moves_cursor = true)
        : rows(rows), columns(columns), moves_cursor(moves_cursor) {}
    Canvas(const TerminalSize& size, bool moves_cursor) : Canvas(size.rows, size.columns, moves_cursor) {}

    // What a line of a frame may take: all but the last column, so that a
    // cursor after it never waits at the row's end for a wrap, and so that
    // no line of a frame ever wraps (on a one-column screen, nothing).
    std::size_t line_columns() const { return columns > 0 ? columns - 1 : 0; }

    std::size_t rows;
    std::size_t columns;
    bool moves_cursor;
};

// What a prompt shows while it waits (at least one line), and where the
// cursor stands in it.
struct Frame {
    std::vector<std::string> lines;
    std::size_t cursor_line = 0;
    std::size_t cursor_column = 0;  // display columns from the start of that line
    bool bell = false;              // some input was refused
};

// Whether a terminal rewraps what it shows when its width changes, from
// its TERM and whether a multiplexer (TMUX, STY) or xterm (XTERM_VERSION)
// said it runs the program: most do, but xterm, the Linux console and st
// cut their rows instead and keep each where it was; a multiplexer rewraps
// for itself, whatever it runs in.
bool rewraps_rows(std::string_view term, bool in_multiplexer, bool in_xterm);

// Produces the bytes to write; it assumes that the first frame starts at
// the beginning of a line and that nothing else writes in between. After a
// resize the terminal is taken to rewrap what it shows at the new width, as
// most terminals do when they narrow, so the frame on screen is measured
// again before it is replaced (one that does not, keeps its rows as they
// were drawn); since the prompts' lines never fill their row (a
// validator's message aside), a terminal that widens again has nothing to
// join back.
//
// A terminal that rewraps on narrowing and finds more rows than it has
// (tmux, with the frame at the top of its screen) moves the top ones into
// its history, out of reach, but keeps them joined to the first row still
// shown, and joins them back when it widens. So after a resize to a
// narrower width the drawing's first row is kept, blanked without being
// erased from its start (which would cut it from the rows above it), and
// the frame is drawn below it; the next resize to a wider width draws the
// frame over that row again, where those rows have come back.
class Screen {
public:
    explicit Screen(bool moves_cursor = true, bool rewraps = true) : moves_cursor_(moves_cursor), rewraps_(rewraps) {}

    // `in_line` draws this frame as a terminal that cannot move the cursor
    // has it, for a frame taller than the screen; `rows` is the screen's
    // height, which a kept row must leave room in.
    std::string draw(const Frame& frame, std::size_t columns, bool in_line = false,
                     std::size_t rows = static_cast<std::size_t>(-1));
    // Replaces the frame with a line that stays, and ends that line; a line
    // wider than the screen is folded at a blank, its rows after the first
    // indented under the text after its mark.
    std::string settle(std::string_view line);
    // The bytes settle(line) would give now, without taking the frame off.
    std::string settled(std::string_view line) const;
    // Leaves the frame as it is and goes to the start of the line below it.
    std::string leave();

private:
    struct Placed {
        std::size_t cursor_row;  // rows from the frame's first row to the cursor
        std::size_t last_row;    // rows from the frame's first row to its last
        std::size_t cursor_column;
        std::size_t rows;  // up to and including the last row the frame's text takes
    };
    static Placed place(const Frame& frame, std::size_t columns);
    // The bytes that turn the frame on screen into `frame` by rewriting
    // only what changed, from where each changed line first differs;
    // nothing when the frames differ in their rows or their width.
    std::optional<std::string> patch(const Frame& frame, std::size_t columns) const;
    // Back to the drawing's first row (the kept row, if any, with
    // `to_kept_row`, else the frame's), and the rows from there to its end.
    std::string rewind(std::size_t columns, bool to_kept_row, std::size_t& rows_shown) const;
    std::string draw_in_line(const Frame& frame);
    std::string settled_in_line(const std::vector<std::string>& lines) const;
    // Takes the frame off, leaving the cursor at the start of its first row.
    std::string erase(std::size_t columns);
    void forget();

    bool moves_cursor_;
    bool rewraps_;
    bool shown_in_line_ = false;  // how the frame on the screen was drawn
    Frame shown_;  // the frame on the screen now, if any
    std::size_t shown_columns_ = 0;
    std::size_t cursor_row_ = 0;
    std::size_t last_row_ = 0;
    bool kept_row_ = false;  // a blank row of the drawing above the frame's first row
};

}  // namespace kavri::prompt
