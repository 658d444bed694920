// Types arbitrary bytes at a text prompt through the key queue, delivered in
// reads of a size the input chooses, and checks after every key what must
// always hold: the cursor on a cluster boundary, the line within its cap,
// the frame within its row at a width the input chooses, and no Ctrl-C lost
// inside another key's sequence.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "prompt/key_queue.h"
#include "prompt/screen.h"
#include "prompt/text_prompt.h"
#include "prompt/text_width.h"
#include "prompt/theme.h"
#include "utils/grapheme.h"

namespace {

using namespace kavri::prompt;

bool on_boundary(const LineEditor& editor) {
    const std::string_view text = editor.text();
    const std::size_t cursor = editor.before_cursor().size();
    return cursor == 0 || kavri::unicode::next_grapheme_break(text, kavri::unicode::previous_grapheme_break(text, cursor)) == cursor;
}

bool frame_fits(const Frame& frame, const Canvas& canvas) {
    for (const auto& line : frame.lines)
        if (display_width(line) > canvas.line_columns()) return false;
    return frame.cursor_column <= display_width(frame.lines.at(frame.cursor_line));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const Canvas canvas(24, data[0] % 100 + 1);
    const std::size_t read_size = data[1] % 16 + 1;
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
    static const Theme theme(true);
    TextPrompt prompt("Project name", "kavri-app", nullptr);
    KeyQueue queue;
    bool interrupted = false;
    const auto take_keys = [&] {
        while (auto key = queue.take()) {
            interrupted = interrupted || key->kind == KeyKind::Interrupt;
            if (prompt.handle(*key)) continue;
            if (!on_boundary(prompt.editor()) || prompt.editor().text().size() > LineEditor::capacity ||
                !frame_fits(prompt.frame(theme, canvas), canvas))
                __builtin_trap();
        }
    };
    for (std::size_t at = 0; at < input.size(); at += read_size) {
        queue.feed(input.substr(at, read_size));
        take_keys();
    }
    queue.settle();
    take_keys();
    // Outside a paste a Ctrl-C byte is always a key of its own.
    const bool ctrl_c = input.find('\x03') != std::string_view::npos;
    if (ctrl_c && input.find("\x1b[200~") == std::string_view::npos && !interrupted) __builtin_trap();
    return 0;
}
