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

VisiblePart TextPrompt::visible_text(std::size_t prefix_width, const Canvas& canvas) const {
    // The text takes the rest of the question's last row, and the row below
    // when little is left and the line can be redrawn over two rows; the last
    // column stays free, so that the cursor after the text never waits at
    // the row's end for a wrap.
    const std::size_t columns = std::max<std::size_t>(canvas.columns, 1);
    const std::size_t rest = columns - prefix_width % columns;
    const std::size_t room = rest > 8 || !canvas.moves_cursor ? std::max<std::size_t>(rest - 1, 1) : rest + columns - 1;
    return visible_part(editor_.before_cursor(), editor_.after_cursor(), room);
}

Frame TextPrompt::frame(const Theme& theme, const Canvas& canvas) const {
    const std::string prefix = theme.question(question_, default_);
    const std::size_t prefix_width = display_width(prefix);
    const VisiblePart text = visible_text(prefix_width, canvas);
    Frame frame{{prefix + text.text}, 0, prefix_width + text.cursor_column};
    if (rejection_) frame.lines.push_back(theme.rejection(*rejection_));
    return frame;
}

std::optional<std::string> TextPrompt::handle(const Key& key) {
    if (is_typed_character(key) || key.kind == KeyKind::Paste) editor_.insert(key.text);
    for (const auto& [bound, command] : keymap)
        if (bound.matches(key)) (editor_.*command)();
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
    // The cancelled line is as wide as the question line before the text.
    const std::size_t prefix_width = display_width(theme.question(question_, default_));
    return theme.cancelled(question_, default_, visible_text(prefix_width, canvas).text);
}

}  // namespace kavri::prompt
