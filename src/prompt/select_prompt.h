// The selection list: one entry highlighted, moved with the arrow keys (or
// k/j), Home/End and PageUp/PageDown, or to the next entry that starts with
// a typed character (j and k move, so J and K find those letters); chosen
// with Enter. There is no way out without a choice, and a paste is ignored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prompt/keys.h"
#include "prompt/list_window.h"
#include "prompt/screen.h"
#include "prompt/theme.h"

namespace kavri::prompt {

class SelectPrompt {
public:
    using Value = std::size_t;
    static constexpr bool hides_cursor = true;
    static constexpr bool edits_text = false;

    // `items` must not be empty.
    SelectPrompt(std::string_view question, std::vector<std::string> items);

    // Shows as many entries as fit below the question, each cut to its row,
    // so that the question stays on screen and no line wraps; a dimmed line
    // above and below says how many entries are hidden there. Where those
    // lines leave no row to an entry, the list is drawn in line.
    // Where the cursor cannot move, every entry is listed once and the
    // highlighted one repeated on the last line, the one that changes.
    Frame frame(const Theme& theme, const Canvas& canvas);
    // The index of the highlighted entry once Enter is pressed.
    std::optional<std::size_t> handle(const Key& key);
    std::string answered(const Theme& theme, std::size_t index) const;
    // The question alone: the list folds into it.
    std::string cancelled(const Theme& theme, const Canvas& canvas) const;

private:
    Frame listed(std::string title, const Theme& theme, std::size_t columns) const;
    // Case is ignored for ASCII letters; nothing moves when no entry matches.
    void jump_to_entry_starting_with(std::string_view typed);

    std::string question_;
    std::vector<std::string> items_;
    std::size_t highlighted_ = 0;
    ListWindow window_;
};

}  // namespace kavri::prompt
