#include "prompt/select_prompt.h"

#include <algorithm>
#include <array>
#include <utility>

#include "prompt/line_view.h"
#include "prompt/text_width.h"

namespace kavri::prompt {
namespace {

struct Motion {
    KeyPattern key;
    // Where the highlight goes from `at` among `count` entries, of which a
    // window shows `page`.
    std::size_t (*to)(std::size_t at, std::size_t count, std::size_t page);
};

std::size_t up(std::size_t at, std::size_t count, std::size_t) {
    return (at + count - 1) % count;
}
std::size_t down(std::size_t at, std::size_t count, std::size_t) {
    return (at + 1) % count;
}

// Up and down go round; Home, End and the pages stop at either end.
constexpr std::array<Motion, 8> motions = {{
    {{KeyKind::Up}, up},
    {{KeyKind::Character, "k"}, up},
    {{KeyKind::Down}, down},
    {{KeyKind::Character, "j"}, down},
    {{KeyKind::Home}, [](std::size_t, std::size_t, std::size_t) -> std::size_t { return 0; }},
    {{KeyKind::End}, [](std::size_t, std::size_t count, std::size_t) { return count - 1; }},
    {{KeyKind::PageUp}, [](std::size_t at, std::size_t, std::size_t page) { return at > page ? at - page : 0; }},
    {{KeyKind::PageDown},
     [](std::size_t at, std::size_t count, std::size_t page) { return std::min(at + page, count - 1); }},
}};

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(),
                                                      [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

}  // namespace

SelectPrompt::SelectPrompt(std::string_view question, std::vector<std::string> items)
    : question_(question), items_(std::move(items)) {}

Frame SelectPrompt::frame(const Theme& theme, const Canvas& canvas) {
    std::string title = theme.question(question_, "", canvas.line_columns());
    // Longer entries are cut; the cursor is hidden, and only the title has
    // it at its end.
    const std::size_t width = std::max<std::size_t>(canvas.columns, 1);
    const std::size_t room = canvas.rows > 1 ? canvas.rows - 1 : 1;
    const std::size_t count = items_.size();
    // The marks of hidden entries take a row each, and must leave a row to
    // an entry: a list that hides entries without them is listed in line,
    // which is taller than the screen and so drawn as where the cursor cannot move.
    const bool marked = count > room;
    if (!canvas.moves_cursor || (marked && room < 3)) return listed(std::move(title), theme, width);
    window_.follow(highlighted_, count, marked ? room - 2 : room);
    std::size_t first = window_.first(), end = window_.end();
    // At either end of the list one mark is not needed: an entry takes its row.
    if (marked && first == 0) ++end;
    if (marked && end == count && first > 0) --first;
    Frame frame{{title}, 0, display_width(title)};
    if (marked && first > 0) frame.lines.push_back(theme.hidden_entries(first, true, width));
    for (std::size_t index = first; index < end; ++index)
        frame.lines.push_back(theme.entry(items_[index], index == highlighted_, width));
    if (marked && end < count) frame.lines.push_back(theme.hidden_entries(count - end, false, width));
    return frame;
}

Frame SelectPrompt::listed(std::string title, const Theme& theme, std::size_t columns) const {
    Frame frame{{std::move(title)}, 0, 0};
    for (const auto& item : items_) frame.lines.push_back(theme.entry(item, false, columns));
    // The line that is rewritten must not wrap, and the cursor stays off its last column.
    frame.lines.push_back(theme.entry(items_[highlighted_], true, std::max<std::size_t>(columns, 2) - 1));
    frame.cursor_line = frame.lines.size() - 1;
    frame.cursor_column = display_width(frame.lines.back());
    return frame;
}

std::optional<std::size_t> SelectPrompt::handle(const Key& key) {
    if (key.kind == KeyKind::Enter) return highlighted_;
    // Before the first frame there is no window yet; a page is then one entry.
    const std::size_t page = std::max<std::size_t>(window_.end() - window_.first(), 1);
    for (const auto& [bound, to] : motions) {
        if (bound.matches(key)) {
            highlighted_ = to(highlighted_, items_.size(), page);
            return std::nullopt;
        }
    }
    if (is_typed_character(key)) jump_to_entry_starting_with(key.text);
    return std::nullopt;
}

void SelectPrompt::jump_to_entry_starting_with(std::string_view typed) {
    for (std::size_t step = 1; step <= items_.size(); ++step) {
        const std::size_t index = (highlighted_ + step) % items_.size();
        if (starts_with_ignoring_case(items_[index], typed)) {
            highlighted_ = index;
            return;
        }
    }
}

std::string SelectPrompt::answered(const Theme& theme, std::size_t index) const {
    return theme.answered(question_, items_[index]);
}

std::string SelectPrompt::cancelled(const Theme& theme, const Canvas&) const {
    return theme.cancelled(question_, "", "");
}

}  // namespace kavri::prompt
