// The single-line text question: line editing, a default for an empty
// answer and a validator whose message is shown until an answer passes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "prompt/keys.h"
#include "prompt/line_editor.h"
#include "prompt/prompter.h"
#include "prompt/screen.h"
#include "prompt/theme.h"
#include "sys/terminal.h"

namespace kavri::prompt {

class TextPrompt {
public:
    using Value = std::string;
    static constexpr bool hides_cursor = false;

    TextPrompt(std::string_view question, std::string_view default_value, Validator validator);

    Frame frame(const Theme& theme, const TerminalSize& size) const;
    // The answer once Enter gives one that the validator accepts.
    std::optional<std::string> handle(const Key& key);
    std::string answered(const Theme& theme, const std::string& answer) const;

private:
    std::string question_;
    std::string default_;
    Validator validator_;
    LineEditor editor_;
    std::optional<std::string> rejection_;
};

}  // namespace kavri::prompt
