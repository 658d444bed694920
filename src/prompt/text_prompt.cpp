#include "prompt/text_prompt.h"

#include <algorithm>
#include <array>
#include <utility>

#include "prompt/text_width.h"

namespace kavri::prompt {
namespace {

constexpr std::array<std::pair<KeyKind, void (LineEditor::*)()>, 6> editing_keys = {{
    {KeyKind::Backspace, &LineEditor::erase_before},
    {KeyKind::Delete, &LineEditor::erase_after},
    {KeyKind::Left, &LineEditor::move_left},
    {KeyKind::Right, &LineEditor::move_right},
    {KeyKind::Home, &LineEditor::move_home},
    {KeyKind::End, &LineEditor::move_end},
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
    if (key.kind == KeyKind::Character) editor_.insert(key.text);
    for (const auto& [kind, edit] : editing_keys)
        if (key.kind == kind) (editor_.*edit)();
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
