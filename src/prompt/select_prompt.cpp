#include "prompt/select_prompt.h"

#include <algorithm>
#include <utility>

#include "prompt/text_width.h"

namespace kavri::prompt {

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
    const std::size_t count = items_.size();
    if (key.kind == KeyKind::Enter) return highlighted_;
    if (key.kind == KeyKind::Up || key.text == "k") highlighted_ = (highlighted_ + count - 1) % count;
    if (key.kind == KeyKind::Down || key.text == "j") highlighted_ = (highlighted_ + 1) % count;
    return std::nullopt;
}

std::string SelectPrompt::answered(const Theme& theme, std::size_t index) const {
    return theme.answered(question_, items_[index]);
}

}  // namespace kavri::prompt
