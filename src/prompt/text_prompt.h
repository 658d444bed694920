// The single-line text question: line editing, a default for an empty
// answer and a validator whose message is shown until an answer passes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "prompt/keys.h"
#include "prompt/line_editor.h"
#include "prompt/line_view.h"
#include "prompt/prompter.h"
#include "prompt/screen.h"
#include "prompt/theme.h"

namespace kavri::prompt {

class TextPrompt {
public:
    using Value = std::string;
    static constexpr bool hides_cursor = false;
    static constexpr bool edits_text = true;

    TextPrompt(std::string_view question, std::string_view default_value, Validator validator);

    // The line shows the part of the text around the cursor that fits on
    // the row, however long the text is.
    Frame frame(const Theme& theme, const Canvas& canvas) const;
    // The answer once Enter gives one that the validator accepts.
    std::optional<std::string> handle(const Key& key);
    std::string answered(const Theme& theme, const std::string& answer) const;
    std::string cancelled(const Theme& theme, const Canvas& canvas) const;

private:
    VisiblePart visible_text(std::size_t prefix_width, const Canvas& canvas) const;

    std::string question_;
    std::string default_;
    Validator validator_;
    LineEditor editor_;
    std::optional<std::string> rejection_;
};

}  // namespace kavri::prompt
