#include "prompt/text_prompt.h"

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

Frame TextPrompt::frame(const Theme& theme, const TerminalSize&) const {
    const std::string prefix = theme.question(question_, default_);
    Frame frame{{prefix + editor_.text()}, 0, display_width(prefix) + display_width(editor_.before_cursor())};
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

}  // namespace kavri::prompt
