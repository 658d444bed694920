// The text of a single-line input and the cursor in it, edited by grapheme
// cluster (what a user sees as one character), with no terminal involved.
// Besides inserting, erasing and moving, it has readline's word motions and
// kills: what a kill removes can be yanked back, and kills that follow one
// another gather into one text, as readline has them.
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
    // Words are runs of letters and digits.
    void move_word_left();   // to the start of this word or the one before
    void move_word_right();  // to the end of this word or the one after
    void kill_word_before();
    void kill_word_after();
    void kill_to_start();
    void kill_to_end();
    void yank();  // inserts what the last kills removed
    // Swaps the characters around the cursor (the last two at the end) and
    // moves past them.
    void transpose();

    const std::string& text() const { return text_; }
    std::string_view before_cursor() const { return std::string_view(text_).substr(0, cursor_); }
    std::string_view after_cursor() const { return std::string_view(text_).substr(cursor_); }

private:
    std::size_t previous_boundary() const;
    std::size_t next_boundary() const;
    std::size_t word_start_before() const;
    std::size_t word_end_after() const;
    bool starts_word(std::size_t at) const;

    // Every command ends in one of these three, which also tells whether
    // the next kill adds to what this one removed.
    void move_to(std::size_t at);
    void replace(std::size_t from, std::size_t to, std::string_view text);
    void kill(std::size_t from, std::size_t to);

    std::string text_;
    std::size_t cursor_ = 0;  // a byte offset, always at the start of a cluster
    std::string killed_;
    bool after_kill_ = false;
};

}  // namespace kavri::prompt
