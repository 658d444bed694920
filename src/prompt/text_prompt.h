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
    // one row, however long the text is; the question is cut to leave the
    // text some room, so that the line never wraps. A validator's message
    // below it is folded into the rows the screen has left.
    Frame frame(const Theme& theme, const Canvas& canvas) const;
    // Ctrl-D on an empty line is the end of input, as in readline.
    bool ends_input(const Key& key) const;
    // The answer once Enter gives one that the validator accepts.
    std::optional<std::string> handle(const Key& key);
    std::string answered(const Theme& theme, const std::string& answer) const;
    std::string cancelled(const Theme& theme, const Canvas& canvas) const;
    // The line being edited.
    const LineEditor& editor() const { return editor_; }

private:
    // The question line within `width` columns: the question, cut to
    // `question_columns`, and the part of the text that fits after it.
    struct Line {
        std::size_t question_columns;
        std::string prefix;
        VisiblePart text;
    };
    Line line(const Theme& theme, std::size_t width) const;

    std::string question_;
    std::string default_;
    Validator validator_;
    LineEditor editor_;
    std::optional<std::string> rejection_;
    bool refused_ = false;  // the last key's text did not fit
};

}  // namespace kavri::prompt
