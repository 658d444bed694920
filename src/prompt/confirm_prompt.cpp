#include "prompt/confirm_prompt.h"

#include <array>
#include <utility>

#include "prompt/text_width.h"

namespace kavri::prompt {
namespace {

constexpr std::array<std::pair<std::string_view, bool>, 4> answer_keys = {{
    {"y", true},
    {"Y", true},
    {"n", false},
    {"N", false},
}};

}  // namespace

ConfirmPrompt::ConfirmPrompt(std::string_view question) : question_(question) {}

Frame ConfirmPrompt::frame(const Theme& theme, const Canvas&) const {
    const std::string line = theme.question(question_, "y/N");
    return Frame{{line}, 0, display_width(line)};
}

std::optional<bool> ConfirmPrompt::handle(const Key& key) const {
    if (key.kind == KeyKind::Enter) return false;
    for (const auto& [text, yes] : answer_keys)
        if (key.kind == KeyKind::Character && key.text == text) return yes;
    return std::nullopt;
}

std::string ConfirmPrompt::answered(const Theme& theme, bool yes) const {
    return theme.answered(question_, yes ? "yes" : "no");
}

std::string ConfirmPrompt::cancelled(const Theme& theme, const Canvas&) const {
    return theme.cancelled(question_, "y/N", "");
}

}  // namespace kavri::prompt
