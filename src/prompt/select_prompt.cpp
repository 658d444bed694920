#include "prompt/select_prompt.h"

#include <algorithm>
#include <array>
#include <utility>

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

Frame SelectPrompt::frame(const Theme& theme, const TerminalSize& size) {
    const std::string title = theme.question(question_, "");
    // Every entry is given the rows of the longest, which keeps the window a
    // plain count of entries; the first row below the title is always there.
    std::size_t entry_rows = 1;
    for (std::size_t index = 0; index < items_.size(); ++index)
        entry_rows = std::max(entry_rows, lay_out(theme.entry(items_[index], true), 0, size.columns).rows);
    const std::size_t title_rows = lay_out(title, 0, size.columns).rows;
    const std::size_t room = size.rows > title_rows ? size.rows - title_rows : 1;
    window_.follow(highlighted_, items_.size(), std::max<std::size_t>(room / entry_rows, 1));
    Frame frame{{title}, 0, display_width(title)};
    for (std::size_t index = window_.first(); index < window_.end(); ++index)
        frame.lines.push_back(theme.entry(items_[index], index == highlighted_));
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

}  // namespace kavri::prompt
