#include <optional>
#include <utility>

#include "prompt/confirm_prompt.h"
#include "prompt/prompter.h"
#include "prompt/screen.h"
#include "prompt/select_prompt.h"
#include "prompt/terminal.h"
#include "prompt/text_prompt.h"
#include "prompt/theme.h"
#include "style/style.h"

namespace kavri {
namespace {

using namespace prompt;

// One prompt at the terminal until it has an answer; nothing when Ctrl-C
// was pressed, which the caller reports as an interruption. The terminal is given back before this returns.
template <class Prompt>
Result<std::optional<typename Prompt::Value>> converse(Prompt& prompt) {
    auto opened = Terminal::open();
    if (!opened) return opened.error();
    Terminal& terminal = **opened;
    if constexpr (Prompt::hides_cursor) terminal.hide_cursor();
    const Theme theme(style::prompt_colors_enabled());
    Screen screen;
    while (true) {
        const TerminalSize size = terminal.size();
        terminal.write(screen.draw(prompt.frame(theme, size), size.columns));
        auto key = terminal.read_key();
        if (!key) {
            terminal.write(screen.leave());
            return key.error();
        }
        if (key->kind == KeyKind::Interrupt) {
            terminal.write(screen.leave());
            return std::optional<typename Prompt::Value>();
        }
        if (key->kind == KeyKind::Suspend) {
            terminal.write(screen.leave());
            terminal.suspend();
        }
        // After a stop the screen holds whatever the shell wrote meanwhile:
        // the prompt starts again where the cursor is.
        if (terminal.take_resumed()) screen = Screen();
        if (auto answer = prompt.handle(*key)) {
            terminal.write(screen.settle(prompt.answered(theme, *answer)));
            return answer;
        }
    }
}

template <class Prompt>
Result<typename Prompt::Value> ask(Prompt prompt) {
    auto answer = converse(prompt);
    if (!answer) return answer.error();
    if (!*answer) return Error::interrupted();
    return std::move(**answer);
}

class TerminalPrompter final : public Prompter {
public:
    Result<std::string> text(std::string_view question, std::string_view default_value,
                             const Validator& validator) override {
        return ask(TextPrompt(question, default_value, validator));
    }
    Result<std::size_t> select(std::string_view question, const std::vector<std::string>& items) override {
        if (items.empty()) return Error("there is nothing to choose from");
        return ask(SelectPrompt(question, items));
    }
    Result<bool> confirm(std::string_view question) override { return ask(ConfirmPrompt(question)); }
};

}  // namespace

Prompter& terminal_prompter() {
    static TerminalPrompter prompter;
    return prompter;
}

}  // namespace kavri
