/*
 * Keeps only the question's text: a table turns a key into yes or no, and the theme renders the
 * open, answered and cancelled lines.
 */
#include "prompt/confirm_prompt.h"

#include <array>
#include <utility>

#include "prompt/text_width.h"

namespace kavri::prompt {
namespace {

// Enter gives false to agree with the capital N in the "y/N" hint, so the two must change
// together.
constexpr std::array<std::pair<KeyPattern, bool>, 5> answer_keys = {{
    {{KeyKind::Character, "y"}, true},
    {{KeyKind::Character, "Y"}, true},
    {{KeyKind::Character, "n"}, false},
    {{KeyKind::Character, "N"}, false},
    {{KeyKind::Enter}, false},
}};

}  // namespace

ConfirmPrompt::ConfirmPrompt(std::string_view question) : question_(question) {}

Frame ConfirmPrompt::frame(const Theme& theme, const Canvas& canvas) const {
    const std::string line = theme.question(question_, "y/N", canvas.line_columns());
    // Display width, since line.size() would count the bytes of non-ASCII text.
    return Frame{{line}, 0, display_width(line)};
}

std::optional<bool> ConfirmPrompt::handle(const Key& key) const {
    for (const auto& [bound, yes] : answer_keys)
        if (bound.matches(key)) return yes;
    // No answer yet, unlike an optional holding false, which is a no.
    return std::nullopt;
}

std::string ConfirmPrompt::answered(const Theme& theme, bool yes) const {
    return theme.answered(question_, yes ? "yes" : "no");
}

std::string ConfirmPrompt::cancelled(const Theme& theme, const Canvas&) const {
    return theme.cancelled(question_, "y/N", "");
}

}  // namespace kavri::prompt
