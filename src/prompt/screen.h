// Drawing a prompt in place: each frame replaces the previous one through
// ANSI cursor movement, counting the rows that wrapped lines take.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavri::prompt {

// What a prompt shows while it waits (at least one line), and where the
// cursor stands in it.
struct Frame {
    std::vector<std::string> lines;
    std::size_t cursor_line = 0;
    std::size_t cursor_column = 0;  // display columns from the start of that line
};

// Produces the bytes to write; it assumes that the first frame starts at
// the beginning of a line and that nothing else writes in between. After a
// resize the terminal is taken to rewrap what it shows at the new width, as
// most terminals do, so the frame on screen is measured again before it is
// replaced.
class Screen {
public:
    std::string draw(const Frame& frame, std::size_t columns);
    // Replaces the frame with a line that stays, and ends that line.
    std::string settle(std::string_view line);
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
    std::string rewind(std::size_t columns) const;

    Frame shown_;  // the frame on the screen now, if any
    std::size_t shown_columns_ = 0;
    std::size_t cursor_row_ = 0;
    std::size_t last_row_ = 0;
};

}  // namespace kavri::prompt
