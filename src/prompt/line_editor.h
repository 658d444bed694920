// The text of a single-line input and the cursor in it, edited character by
// character (UTF-8 code points), with no terminal involved.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavri::prompt {

class LineEditor {
public:
    // Inserts at the cursor and moves the cursor past the inserted text.
    void insert(std::string_view text);
    void erase_before();  // Backspace
    void erase_after();   // Delete
    void move_left();
    void move_right();
    void move_home();
    void move_end();

    const std::string& text() const { return text_; }
    std::string_view before_cursor() const { return std::string_view(text_).substr(0, cursor_); }
    std::string_view after_cursor() const { return std::string_view(text_).substr(cursor_); }

private:
    std::size_t previous_boundary() const;
    std::size_t next_boundary() const;

    std::string text_;
    std::size_t cursor_ = 0;  // a byte offset, always at the start of a character
};

}  // namespace kavri::prompt
