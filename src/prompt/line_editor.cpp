#include "prompt/line_editor.h"

#include "utils/grapheme.h"
#include "utils/unicode.h"
#include "utils/utf8.h"

namespace kavri::prompt {
namespace {

// The longest start of `text` that is at most `room` bytes, cut between
// characters.
std::string_view fitting_bytes(std::string_view text, std::size_t room) {
    if (text.size() <= room) return text;
    std::size_t end = room;
    while (end > 0 && utf8::is_continuation(text[end])) --end;
    return text.substr(0, end);
}

}  // namespace

std::size_t LineEditor::previous_boundary() const {
    return unicode::previous_grapheme_break(text_, cursor_);
}

std::size_t LineEditor::next_boundary() const {
    return unicode::next_grapheme_break(text_, cursor_);
}

// A cluster belongs to a word by its first code point.
bool LineEditor::starts_word(std::size_t at) const {
    const auto code_point = utf8::decode(text_, at);
    return code_point && (unicode::is_alphabetic(*code_point) || unicode::is_numeric(*code_point));
}

std::size_t LineEditor::word_start_before() const {
    std::size_t at = cursor_;
    while (at > 0 && !starts_word(unicode::previous_grapheme_break(text_, at)))
        at = unicode::previous_grapheme_break(text_, at);
    while (at > 0 && starts_word(unicode::previous_grapheme_break(text_, at)))
        at = unicode::previous_grapheme_break(text_, at);
    return at;
}

std::size_t LineEditor::word_end_after() const {
    std::size_t at = cursor_;
    while (at < text_.size() && !starts_word(at)) at = unicode::next_grapheme_break(text_, at);
    while (at < text_.size() && starts_word(at)) at = unicode::next_grapheme_break(text_, at);
    return at;
}

// Where the cluster holding the byte before `at` ends: `at` itself when a
// cluster ends there. Text joined across an edit (a mark after an inserted
// letter, neighbours brought together by a kill) moves the cursor on.
std::size_t LineEditor::cluster_end(std::size_t at) const {
    return at == 0 ? 0 : unicode::next_grapheme_break(text_, unicode::previous_grapheme_break(text_, at));
}

void LineEditor::move_to(std::size_t at) {
    cursor_ = at;
    after_kill_ = false;
    refused_ = false;
}

void LineEditor::replace(std::size_t from, std::size_t to, std::string_view text) {
    const std::size_t room = capacity - (text_.size() - (to - from));
    const std::string_view kept = fitting_bytes(text, room);
    text_.replace(from, to - from, kept);
    cursor_ = cluster_end(from + kept.size());
    after_kill_ = false;
    refused_ = kept.size() < text.size();
}

// Kills before the cursor go in front of what the kills just before took,
// kills after it behind, so that the yank gives the text as it stood. An
// empty kill keeps what was killed last, as readline does.
void LineEditor::kill(std::size_t from, std::size_t to) {
    if (from != to) {
        if (!after_kill_) killed_.clear();
        killed_.insert(from < cursor_ ? 0 : killed_.size(), text_, from, to - from);
        text_.erase(from, to - from);
        cursor_ = cluster_end(from);
    }
    after_kill_ = true;
    refused_ = false;
}

void LineEditor::insert(std::string_view text) {
    replace(cursor_, cursor_, text);
}
void LineEditor::erase_before() {
    replace(previous_boundary(), cursor_, {});
}
void LineEditor::erase_after() {
    replace(cursor_, next_boundary(), {});
}
void LineEditor::move_left() {
    move_to(previous_boundary());
}
void LineEditor::move_right() {
    move_to(next_boundary());
}
void LineEditor::move_home() {
    move_to(0);
}
void LineEditor::move_end() {
    move_to(text_.size());
}
void LineEditor::move_word_left() {
    move_to(word_start_before());
}
void LineEditor::move_word_right() {
    move_to(word_end_after());
}
void LineEditor::kill_word_before() {
    kill(word_start_before(), cursor_);
}
void LineEditor::kill_word_after() {
    kill(cursor_, word_end_after());
}
void LineEditor::kill_to_start() {
    kill(0, cursor_);
}
void LineEditor::kill_to_end() {
    kill(cursor_, text_.size());
}
void LineEditor::yank() {
    replace(cursor_, cursor_, killed_);
}

void LineEditor::transpose() {
    if (cursor_ == 0) return;
    const std::size_t middle = cursor_ == text_.size() ? previous_boundary() : cursor_;
    const std::size_t first = unicode::previous_grapheme_break(text_, middle);
    const std::size_t last = unicode::next_grapheme_break(text_, middle);
    if (first == middle) return;
    const std::string swapped = text_.substr(middle, last - middle) + text_.substr(first, middle - first);
    replace(first, last, swapped);
}

}  // namespace kavri::prompt
