// A patched frame looks as the frame drawn whole: keys at the prompts, each
// frame drawn by a screen that patches and by a fresh one, both played on a
// small terminal that keeps each cell's cluster and colours, and compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "played_bytes.h"
#include "prompt/keys.h"
#include "prompt/screen.h"
#include "prompt/select_prompt.h"
#include "prompt/text_prompt.h"
#include "prompt/text_width.h"
#include "prompt/theme.h"
#include "utils/grapheme.h"

namespace kavri::prompt {
namespace {

// What a terminal of `columns` shows, as the prompts drive it: clusters at
// their display width, CR, LF, BS, cursor movement, ESC[K, ESC[2K, ESC[J
// and SGR (kept with each cell, so that a colour lost in a patch shows).
class ModelTerminal {
public:
    explicit ModelTerminal(std::size_t columns) : columns_(columns) {}

    void play(std::string_view bytes) { play_bytes(bytes, *this); }

    void control(char byte) {
        if (byte == '\r') column_ = 0;
        if (byte == '\n') ++row_, column_ = 0;
        if (byte == '\b') column_ = column_ > 0 ? column_ - 1 : 0;
    }

    // Each row as "cluster/colours" cells, blanks as "" cells.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& cells : grid_) {
            std::string row;
            for (const auto& cell : cells) row += cell + "|";
            while (row.ends_with(" /|")) row.resize(row.size() - 3);
            out.push_back(row);
        }
        while (!out.empty() && out.back().empty()) out.pop_back();
        return out;
    }
    std::size_t row() const { return row_; }
    std::size_t column() const { return column_; }

    void text(const std::string& cluster) {
        const std::size_t width = display_width(cluster);
        if (column_ + width > columns_) ++row_, column_ = 0;
        auto& cells = line();
        if (cells.size() < column_ + width) cells.resize(column_ + width, " /");
        cells[column_] = cluster + "/" + colours_;
        for (std::size_t i = 1; i < width; ++i) cells[column_ + i] = "";
        column_ += width;
    }

    void sequence(std::string_view params, char final) {
        const std::size_t count = params.empty() || params[0] == '?' ? 1 : std::stoul(std::string(params));
        switch (final) {
            case 'A': row_ = row_ > count ? row_ - count : 0; break;
            case 'B': row_ += count; break;
            case 'C': column_ = std::min(column_ + count, columns_ - 1); break;
            case 'D': column_ = column_ > count ? column_ - count : 0; break;
            case 'K':
                if (params == "2") line().clear();
                else if (line().size() > column_) line().resize(column_);
                break;
            case 'J':
                if (line().size() > column_) line().resize(column_);
                grid_.resize(row_ + 1);
                break;
            case 'm': colours_ = params.empty() || params == "0" ? "" : colours_ + std::string(params) + ";"; break;
            default: break;
        }
    }

private:
    std::vector<std::string>& line() {
        if (grid_.size() <= row_) grid_.resize(row_ + 1);
        return grid_[row_];
    }

    std::size_t columns_;
    std::vector<std::vector<std::string>> grid_;
    std::size_t row_ = 0, column_ = 0;
    std::string colours_;
};

// Draws each frame that `next` gives on one screen and terminal, and on a
// fresh pair, and compares what the two show and where their cursors are.
template <class Next>
void expect_patches_as_drawn(std::size_t columns, std::size_t steps, Next next) {
    Screen screen;
    ModelTerminal shown(columns);
    for (std::size_t step = 0; step < steps; ++step) {
        const Frame frame = next(step);
        shown.play(screen.draw(frame, columns));
        Screen fresh;
        ModelTerminal whole(columns);
        whole.play(fresh.draw(frame, columns));
        ASSERT_EQ(shown.rows(), whole.rows()) << columns << " step " << step;
        ASSERT_EQ(shown.row(), whole.row()) << columns << " step " << step;
        ASSERT_EQ(shown.column(), whole.column()) << columns << " step " << step;
    }
}

TEST(PromptPatch, TypingAtATextPromptLooksAsTheFrameDrawnWhole) {
    // Letters, a wide character, a combining mark, an emoji, and the keys
    // that move and erase; Enter refuses answers with a "z" in them.
    const std::vector<Key> keys = {
        {KeyKind::Character, "a"},      {KeyKind::Character, "z"},         {KeyKind::Character, "\xE6\xBC\xA2"},
        {KeyKind::Character, "\xCC\x81"}, {KeyKind::Character, "\xF0\x9F\x98\x80"}, {KeyKind::Backspace, ""},
        {KeyKind::Left, ""},           {KeyKind::Right, ""},            {KeyKind::Home, ""},
        {KeyKind::End, ""},            {KeyKind::Delete, ""},           {KeyKind::Enter, ""},
    };
    const Validator no_z = [](std::string_view answer) -> std::optional<std::string> {
        if (answer.find('z') == std::string_view::npos) return std::nullopt;
        return "no z, please: the letter is refused here";
    };
    const Theme themes[] = {Theme(false), Theme(true)};
    for (const Theme& theme : themes) {
        for (const std::size_t columns : {12, 30, 80}) {
            std::mt19937 random(static_cast<unsigned>(columns));
            TextPrompt prompt("Project name", "kavri-app", no_z);
            expect_patches_as_drawn(columns, 400, [&](std::size_t) {
                // Mostly letters, so that the line grows past the row and scrolls.
                const std::size_t pick = random() % (keys.size() + 6);
                (void)prompt.handle(pick < keys.size() ? keys[pick] : keys[0]);
                return prompt.frame(theme, Canvas(24, columns));
            });
        }
    }
}

TEST(PromptPatch, MovesInAListLookAsTheFrameDrawnWhole) {
    std::vector<std::string> items;
    for (int i = 0; i < 18; ++i) items.push_back("Entry " + std::to_string(i) + (i % 3 ? " - (https://example.com/)" : ""));
    const std::vector<Key> keys = {{KeyKind::Down, ""}, {KeyKind::Up, ""}, {KeyKind::End, ""}, {KeyKind::PageUp, ""},
                                   {KeyKind::PageDown, ""}, {KeyKind::Character, "e"}};
    const Theme theme(true);
    for (const std::size_t columns : {10, 24, 80}) {
        std::mt19937 random(static_cast<unsigned>(columns));
        SelectPrompt prompt("Choose your UI template", items);
        expect_patches_as_drawn(columns, 200, [&](std::size_t) {
            (void)prompt.handle(keys[random() % keys.size()]);
            return prompt.frame(theme, Canvas(8, columns));
        });
    }
}

}  // namespace
}  // namespace kavri::prompt
