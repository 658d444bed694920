#include "prompt/line_editor.h"

#include "utils/grapheme.h"

namespace kavri::prompt {

std::size_t LineEditor::previous_boundary() const {
    return unicode::previous_grapheme_break(text_, cursor_);
}

std::size_t LineEditor::next_boundary() const {
    return unicode::next_grapheme_break(text_, cursor_);
}

void LineEditor::insert(std::string_view text) {
    text_.insert(cursor_, text);
    cursor_ += text.size();
}

void LineEditor::erase_before() {
    const std::size_t from = previous_boundary();
    text_.erase(from, cursor_ - from);
    cursor_ = from;
}

void LineEditor::erase_after() {
    text_.erase(cursor_, next_boundary() - cursor_);
}

void LineEditor::move_left() {
    cursor_ = previous_boundary();
}
void LineEditor::move_right() {
    cursor_ = next_boundary();
}
void LineEditor::move_home() {
    cursor_ = 0;
}
void LineEditor::move_end() {
    cursor_ = text_.size();
}

}  // namespace kavri::prompt
