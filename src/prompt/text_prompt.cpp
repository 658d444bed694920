#include "prompt/text_prompt.h"

#include <algorithm>
#include <array>
#include <utility>

#include "prompt/text_width.h"

namespace kavri::prompt {
namespace {

using modifier::alt;
using modifier::ctrl;

struct Binding {
    KeyPattern key;
    void (LineEditor::*command)();
};

// The keys to the commands, named on the right as readline names them. The
// bindings are readline's Emacs ones, with the arrows and Delete that other
// line editors give Ctrl or Alt, except Ctrl-W: it kills a word of letters
// and digits, as Alt-Backspace does, rather than everything back to a blank.
// Ctrl-A, Ctrl-E, Ctrl-B and Ctrl-F arrive as Home, End, Left and Right.
constexpr std::array<Binding, 21> keymap = {{
    {{KeyKind::Left}, &LineEditor::move_left},                      // backward-char
    {{KeyKind::Right}, &LineEditor::move_right},                    // forward-char
    {{KeyKind::Home}, &LineEditor::move_home},                      // beginning-of-line
    {{KeyKind::End}, &LineEditor::move_end},                        // end-of-line
    {{KeyKind::Character, "b", alt}, &LineEditor::move_word_left},  // backward-word
    {{KeyKind::Left, "", ctrl}, &LineEditor::move_word_left},
    {{KeyKind::Left, "", alt}, &LineEditor::move_word_left},
    {{KeyKind::Character, "f", alt}, &LineEditor::move_word_right},  // forward-word
    {{KeyKind::Right, "", ctrl}, &LineEditor::move_word_right},
    {{KeyKind::Right, "", alt}, &LineEditor::move_word_right},
    {{KeyKind::Backspace}, &LineEditor::erase_before},  // backward-delete-char
    {{KeyKind::Delete}, &LineEditor::erase_after},      // delete-char
    {{KeyKind::Control, "d"}, &LineEditor::erase_after},
    {{KeyKind::Backspace, "", alt}, &LineEditor::kill_word_before},  // backward-kill-word
    {{KeyKind::Control, "w"}, &LineEditor::kill_word_before},
    {{KeyKind::Character, "d", alt}, &LineEditor::kill_word_after},  // kill-word
    {{KeyKind::Delete, "", ctrl}, &LineEditor::kill_word_after},
    {{KeyKind::Control, "u"}, &LineEditor::kill_to_start},  // unix-line-discard
    {{KeyKind::Control, "k"}, &LineEditor::kill_to_end},    // kill-line
    {{KeyKind::Control, "y"}, &LineEditor::yank},           // yank
    {{KeyKind::Control, "t"}, &LineEditor::transpose},      // transpose-chars
}};

}  // namespace

TextPrompt::TextPrompt(std::string_view question, std::string_view default_value, Validator validator)
    : question_(question), default_(default_value), validator_(std::move(validator)) {}

// The question keeps its whole width while it leaves the text 8 columns
// (or half the row on a narrow one); otherwise it is cut to leave them. The
// text's part is measured with the question before it: a mark at its start
// joins the question's last blank, which may widen that one, and then the
// text and at last the question give a column more.
TextPrompt::Line TextPrompt::line(const Theme& theme, std::size_t width) const {
    if (width == 0) return {0, "", {"", 0}};
    const std::size_t text_room = std::max<std::size_t>(std::min<std::size_t>(8, width / 2), 1);
    std::size_t columns = unlimited;
    if (display_width(theme.question(question_, default_)) + text_room > width) columns = width - text_room;
    while (true) {
        Line line{columns, theme.question(question_, default_, columns), {}};
        for (std::size_t room = width - std::min(display_width(line.prefix), width - 1);; --room) {
            line.text = visible_part(editor_.before_cursor(), editor_.after_cursor(), room, theme.cut());
            if (display_width(line.prefix + line.text.text) <= width) return line;
            if (room == 1) break;
        }
        columns = std::min(columns, display_width(line.prefix));
        if (columns == 0) return line;
        --columns;
    }
}

Frame TextPrompt::frame(const Theme& theme, const Canvas& canvas) const {
    const std::size_t width = canvas.line_columns();
    const Line parts = line(theme, width);
    // The cursor's column is measured as one string, for the same reason.
    const std::string text = parts.prefix + parts.text.text;
    Frame frame{{text}, 0, display_width(std::string_view(text).substr(0, parts.prefix.size() + parts.text.cursor))};
    // The validator's message takes the rows that the screen has below the
    // line, and at least one: a frame taller than the screen is drawn in
    // line, where the message is shown whole.
    if (rejection_) {
        const std::size_t rows = canvas.moves_cursor ? std::max<std::size_t>(canvas.rows, 1) - 1 : unlimited;
        for (auto& row : theme.rejection(*rejection_, width, rows)) frame.lines.push_back(std::move(row));
    }
    frame.bell = refused_;
    return frame;
}

bool TextPrompt::ends_input(const Key& key) const {
    return key.kind == KeyKind::Control && key.text == "d" && editor_.text().empty();
}

std::optional<std::string> TextPrompt::handle(const Key& key) {
    bool edited = is_typed_character(key) || key.kind == KeyKind::Paste;
    if (edited) editor_.insert(key.text);
    for (const auto& [bound, command] : keymap) {
        if (bound.matches(key)) {
            (editor_.*command)();
            edited = true;
        }
    }
    if (edited) refused_ = editor_.refused();
    if (key.kind != KeyKind::Enter) return std::nullopt;
    std::string answer = editor_.text().empty() ? default_ : editor_.text();
    // The default is checked too: it may be a guess that does not pass.
    if (validator_) rejection_ = validator_(answer);
    if (rejection_) return std::nullopt;
    return answer;
}

std::string TextPrompt::answered(const Theme& theme, const std::string& answer) const {
    return theme.answered(question_, answer);
}

std::string TextPrompt::cancelled(const Theme& theme, const Canvas& canvas) const {
    // The cancelled line is the question line, then the word that says so.
    const Line parts = line(theme, canvas.line_columns());
    return theme.cancelled(question_, default_, parts.text.text, parts.question_columns);
}

}  // namespace kavri::prompt
