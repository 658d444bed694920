// The text of a single-line input and the cursor in it, edited by grapheme
// cluster (what a user sees as one character), with no terminal involved.
// Besides inserting, erasing and moving, it has readline's word motions and
// kills: what a kill removes can be yanked back, and kills that follow one
// another gather into one text, as readline has them. The text has a cap,
// so that no key (a yank above all, which can double the line each time)
// makes it grow without bound: what would pass it is left out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavri::prompt {

class LineEditor {
public:
    // Bytes the text holds at most: far more than any name or path
    // component, and a paste of a megabyte still fits. What is killed
    // comes from the text, so it never passes the cap either.
    static constexpr std::size_t capacity = std::size_t{1} << 20;

    // Inserts at the cursor, as much as fits, and moves the cursor to the
    // end of the cluster that holds the inserted text's end (a combining
    // mark after the cursor joins what was inserted).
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

    // Whether the last command left out text that did not fit.
    bool refused() const { return refused_; }
    const std::string& text() const { return text_; }
    std::string_view before_cursor() const { return std::string_view(text_).substr(0, cursor_); }
    std::string_view after_cursor() const { return std::string_view(text_).substr(cursor_); }

private:
    std::size_t previous_boundary() const;
    std::size_t next_boundary() const;
    std::size_t word_start_before() const;
    std::size_t word_end_after() const;
    bool starts_word(std::size_t at) const;
    std::size_t cluster_end(std::size_t at) const;

    // Every command ends in one of these three, which also tells whether
    // the next kill adds to what this one removed.
    void move_to(std::size_t at);
    void replace(std::size_t from, std::size_t to, std::string_view text);
    void kill(std::size_t from, std::size_t to);

    std::string text_;
    std::size_t cursor_ = 0;  // a byte offset, always at the start of a cluster
    std::string killed_;
    bool after_kill_ = false;
    bool refused_ = false;
};

}  // namespace kavri::prompt
