#include <optional>
#include <utility>

#include "prompt/confirm_prompt.h"
#include "prompt/prompter.h"
#include "prompt/screen.h"
#include "prompt/select_prompt.h"
#include "prompt/terminal.h"
#include "prompt/text_prompt.h"
#include "prompt/text_width.h"
#include "prompt/theme.h"
#include "style/style.h"
#include "sys/environment.h"
#include "sys/interrupt_drawing.h"
#include "sys/locale.h"

namespace kavri {
namespace {

using namespace prompt;

// Ctrl-C and Escape cancel any prompt; a text prompt knows one key more.
template <class Prompt>
bool cancels(const Prompt& prompt, const Key& key) {
    if (key.kind == KeyKind::Interrupt || key.kind == KeyKind::Escape) return true;
    if constexpr (Prompt::edits_text) return prompt.ends_input(key);
    return false;
}

// Whether the terminal rewraps its rows on a resize, as its environment tells.
bool terminal_rewraps() {
    const auto set = [](const char* name) { return !environment_value(name).value_or("").empty(); };
    return rewraps_rows(environment_value("TERM").value_or(""), set("TMUX") || set("STY"), set("XTERM_VERSION"));
}

std::size_t rows_of(const Frame& frame, std::size_t columns) {
    std::size_t rows = 0;
    for (const auto& line : frame.lines) rows += lay_out(line, 0, columns).rows;
    return rows;
}

// The prompt's frame for the terminal as it is now. One with more rows than
// the screen would scroll its top away at each redraw: it is drawn in line
// instead, as where the cursor cannot move.
template <class Prompt>
std::pair<Frame, Canvas> fitting_frame(Prompt& prompt, const Theme& theme, Canvas canvas) {
    Frame frame = prompt.frame(theme, canvas);
    if (canvas.moves_cursor && rows_of(frame, canvas.columns) > canvas.rows) {
        canvas.moves_cursor = false;
        frame = prompt.frame(theme, canvas);
    }
    return {std::move(frame), canvas};
}

// One prompt at the terminal until it has an answer; nothing when it was
// cancelled (Ctrl-C, Escape, or what the prompt takes for the end of input), which the caller reports as an interruption, after the prompt
// was redrawn as cancelled. The terminal is given back before this returns.
template <class Prompt>
Result<std::optional<typename Prompt::Value>> converse(Prompt& prompt) {
    auto opened = Terminal::open();
    if (!opened) return opened.error();
    Terminal& terminal = **opened;
    const bool moves_cursor = style::prompt_cursor_moves();
    // A terminal without cursor movement would print the sequence.
    if (Prompt::hides_cursor && moves_cursor) terminal.hide_cursor();
    const Theme theme(style::prompt_colors_enabled(),
                      shows_unicode_symbols(character_locale()) ? unicode_symbols : ascii_symbols);
    const bool rewraps = terminal_rewraps();
    Screen screen(moves_cursor, rewraps);
    // The last bytes of a prompt: the drawing kept for an interrupt goes first.
    const auto end_with = [&](std::string bytes) {
        set_interrupt_drawing({});
        terminal.write(bytes);
    };
    const auto canvas_now = [&] { return Canvas(terminal.size(), moves_cursor); };
    bool typing = false;
    while (true) {
        // A run of characters typed or pasted into a text is drawn once, at its end.
        if (!Prompt::edits_text || !typing || !terminal.character_waiting()) {
            const auto [shown, canvas] = fitting_frame(prompt, theme, canvas_now());
            const std::string frame = screen.draw(shown, canvas.columns, !canvas.moves_cursor, canvas.rows);
            // Prepared first: once a frame is on screen, an interrupt draws what it shows as cancelled.
            set_interrupt_drawing(screen.settled(prompt.cancelled(theme, canvas)));
            terminal.write(frame);
        }
        auto key = terminal.read_key();
        if (!key) {
            end_with(screen.leave());
            return key.error();
        }
        if (cancels(prompt, *key)) {
            end_with(screen.settle(prompt.cancelled(theme, canvas_now())));
            return std::optional<typename Prompt::Value>();
        }
        typing = key->kind == KeyKind::Character;
        if (key->kind == KeyKind::Suspend) {
            end_with(screen.leave());
            terminal.suspend();
        }
        // After a stop the screen holds whatever the shell wrote meanwhile:
        // the prompt starts again where the cursor is.
        if (terminal.take_resumed()) screen = Screen(moves_cursor, rewraps);
        if (auto answer = prompt.handle(*key)) {
            end_with(screen.settle(prompt.answered(theme, *answer)));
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
