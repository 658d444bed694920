// Resizes on a terminal that rewraps as tmux does: a narrower width splits
// each line into rows joined to the next ("wrapped"), the rows that the
// screen no longer holds go into the history from its top (blank rows below
// the frame or not), a wider width joins wrapped rows back and takes rows
// from the history again; an erase of a row from its start (ESC[2K, ESC[K
// at its first column, ESC[X over all its columns) cuts it from the row
// above. The prompts are narrowed and widened again with the frame at the
// top of the screen and below other output, and the history and screen
// together must hold the question once, answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "played_bytes.h"
#include "prompt/keys.h"
#include "prompt/screen.h"
#include "prompt/select_prompt.h"
#include "prompt/text_prompt.h"
#include "prompt/text_width.h"
#include "prompt/theme.h"

namespace kavri::prompt {
namespace {

// `cuts`: a terminal such as xterm instead, that cuts each row at the new
// width and keeps it where it was.
class RewrappingTerminal {
public:
    RewrappingTerminal(std::size_t columns, std::size_t rows, bool cuts = false)
        : columns_(columns), rows_(rows), lines_(rows), cuts_(cuts) {}

    void play(std::string_view bytes) { play_bytes(bytes, *this); }

    void control(char byte) {
        if (byte == '\r') column_ = 0;
        if (byte == '\n') line_feed();  // the pty makes it CR LF
        if (byte == '\b') column_ = std::min(column_, columns_ - 1), column_ = column_ > 0 ? column_ - 1 : 0;
    }

    void sequence(std::string_view params, char final) {
        command(params, params.empty() || params[0] == '?' ? 0 : std::stoul(std::string(params)), final);
    }

    void text(const std::string& cluster) {
        const std::size_t width = std::max<std::size_t>(display_width(cluster), 1);
        if (column_ + width > columns_) {
            line().wrapped = true;
            line_feed();
        }
        auto& cells = line().cells;
        if (cells.size() < column_ + width) cells.resize(column_ + width, " ");
        cells[column_] = cluster;
        for (std::size_t i = 1; i < width; ++i) cells[column_ + i] = "";
        column_ += width;
    }

    void resize(std::size_t columns, std::size_t rows) {
        resize_height(rows);
        if (columns != columns_ && cuts_) cut(columns);
        else if (columns != columns_) rewrap(columns);
    }

    // The history and the screen, a row each, without blanks at their ends.
    std::vector<std::string> transcript() const {
        std::vector<std::string> out;
        for (const auto& line : lines_) {
            std::string text;
            for (const auto& cell : line.cells) text += cell;
            out.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
        }
        while (!out.empty() && out.back().empty()) out.pop_back();
        return out;
    }

private:
    struct Line {
        std::vector<std::string> cells;  // a wide cluster, then "" for its second column
        bool wrapped = false;            // goes on in the next row
    };

    Line& line() { return lines_[history_ + row_]; }

    void line_feed() {
        column_ = 0;
        if (row_ + 1 < rows_) return void(++row_);
        lines_.emplace_back();
        ++history_;
    }

    // Blanks cells [from, to) of the row, as far as it has cells; all of
    // them from the first column cuts the row from the one above.
    void blank(std::size_t from, std::size_t to) {
        if (from == 0 && to >= columns_) {
            line() = Line{};
            if (history_ + row_ > 0) lines_[history_ + row_ - 1].wrapped = false;
            return;
        }
        auto& cells = line().cells;
        for (std::size_t at = from; at < std::min(to, cells.size()); ++at) cells[at] = " ";
    }

    void command(std::string_view params, std::size_t count, char final) {
        const std::size_t n = std::max<std::size_t>(count, 1);
        column_ = std::min(column_, columns_ - 1);
        switch (final) {
            case 'A': row_ = row_ > n ? row_ - n : 0; break;
            case 'B': row_ = std::min(row_ + n, rows_ - 1); break;
            case 'C': column_ = std::min(column_ + n, columns_ - 1); break;
            case 'D': column_ = column_ > n ? column_ - n : 0; break;
            case 'K': blank(params == "2" ? 0 : column_, columns_); break;
            case 'X': blank(column_, column_ + n); break;
            case 'J':
                EXPECT_FALSE(row_ == 0 && column_ == 0) << "an erase below from the top-left corner clears the screen";
                blank(column_, columns_);
                for (std::size_t below = history_ + row_ + 1; below < lines_.size(); ++below) lines_[below] = Line{};
                break;
            default: break;  // colours
        }
    }

    // Rows go from the bottom below the cursor first, then into the history.
    void resize_height(std::size_t rows) {
        if (rows < rows_) {
            const std::size_t below = std::min(rows_ - 1 - row_, rows_ - rows);
            lines_.resize(lines_.size() - below);
            const std::size_t moved = rows_ - rows - below;
            history_ += moved, scrolled_ += moved, row_ -= moved;
        } else {
            const std::size_t back = std::min(scrolled_, rows - rows_);
            history_ -= back, scrolled_ -= back, row_ += back;
            lines_.resize(history_ + rows);
        }
        rows_ = rows;
    }

    void cut(std::size_t columns) {
        for (auto& each : lines_) {
            if (each.cells.size() > columns) each.cells.resize(columns);
            each.wrapped = false;
        }
        columns_ = columns;
        column_ = std::min(column_, columns - 1);
    }

    // Each run of wrapped rows joined and split again at the new width; the
    // cursor keeps its place in its text, or goes to the top-left corner
    // when its row went into the history.
    void rewrap(std::size_t columns) {
        std::vector<Line> lines;
        std::size_t cursor_line = 0, cursor_column = 0;
        for (std::size_t at = 0; at < lines_.size();) {
            std::vector<std::string> text;
            std::size_t offset = 0;
            bool has_cursor = false;
            for (bool more = true; more && at < lines_.size(); ++at) {
                if (at == history_ + row_) has_cursor = true, offset = text.size() + column_;
                text.insert(text.end(), lines_[at].cells.begin(), lines_[at].cells.end());
                more = lines_[at].wrapped;
            }
            lines.emplace_back();
            for (std::size_t cell = 0; cell < text.size(); ++cell) {
                const std::size_t width = cell + 1 < text.size() && text[cell + 1].empty() ? 2 : 1;
                if (lines.back().cells.size() + width > columns) {
                    lines.back().wrapped = true;
                    lines.emplace_back();
                }
                if (has_cursor && cell == offset) cursor_line = lines.size() - 1, cursor_column = lines.back().cells.size();
                for (std::size_t i = 0; i < width; ++i) lines.back().cells.push_back(text[cell + i]);
                cell += width - 1;
            }
            if (has_cursor && offset >= text.size()) {
                cursor_line = lines.size() - 1;
                cursor_column = lines.back().cells.size() + offset - text.size();
                if (cursor_column >= columns) cursor_column = columns - 1;
            }
        }
        while (lines.size() < rows_) lines.emplace_back();
        lines_ = std::move(lines);
        history_ = lines_.size() - rows_;
        scrolled_ = std::min(scrolled_, history_);
        columns_ = columns;
        if (cursor_line >= history_) row_ = cursor_line - history_, column_ = cursor_column;
        else row_ = 0, column_ = 0;
    }

    std::size_t columns_, rows_;
    std::vector<Line> lines_;
    std::size_t history_ = 0, scrolled_ = 0;
    std::size_t row_ = 0, column_ = 0;
    bool cuts_;
};

const Theme plain(false);
const std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::pair<std::size_t, std::size_t>>> resizes = {
    {{80, 24}, {30, 24}}, {{80, 24}, {12, 24}}, {{80, 24}, {1, 10}}, {{100, 24}, {17, 24}}, {{120, 24}, {40, 24}},
};

// Draws the prompt at each size in turn, with `key` handled at each, and
// answers it; what the terminal then holds with `question` in it.
template <class Prompt, class Answer>
std::vector<std::string> asked_across(Prompt& prompt, bool at_top, std::size_t columns, std::size_t rows,
                                      std::size_t narrow, std::size_t low, const Key& key, Answer answer,
                                      std::string_view question, bool cuts = false) {
    RewrappingTerminal terminal(columns, rows, cuts);
    if (!at_top)
        for (int n = 1; n <= 30; ++n) terminal.play("✔ Answered " + std::to_string(n) + "\n");
    Screen screen(true, !cuts);
    for (const auto& [width, height] : {std::pair{columns, rows}, {narrow, low}, {columns, rows}}) {
        terminal.resize(width, height);
        for (int step = 0; step < 2; ++step) {
            terminal.play(screen.draw(prompt.frame(plain, Canvas(height, width)), width, false, height));
            (void)prompt.handle(key);
        }
    }
    terminal.play(screen.settle(answer(prompt)));
    std::vector<std::string> asked;
    std::size_t answered = 0;
    for (const auto& row : terminal.transcript()) {
        if (row.find(question) != std::string::npos) asked.push_back(row);
        // (Cut to one column, an answered line keeps its mark.)
        answered += row.starts_with("✔") && row.find(question) == std::string::npos;
    }
    EXPECT_EQ(answered, at_top ? 0u : 30u) << "answered lines lost";
    return asked;
}

TEST(PromptResize, ATextPromptNarrowedAndWidenedLeavesItsQuestionOnceAtTheTopOrBelowOutput) {
    for (const bool at_top : {true, false}) {
        for (const auto& [size, small] : resizes) {
            TextPrompt prompt("Project name", "kavri-app", nullptr);
            const auto asked = asked_across(prompt, at_top, size.first, size.second, small.first, small.second,
                                            Key{KeyKind::Character, std::string(size.first / 8, 'n')},
                                            [](TextPrompt& text) { return text.answered(plain, "done"); }, "Project name");
            EXPECT_EQ(asked, std::vector<std::string>{"✔ Project name · done"})
                << size.first << "->" << small.first << "x" << small.second << (at_top ? " at the top" : "");
        }
    }
}

// A list's question and first entries are lines of their own: at the top
// of the screen they go into the history joined to nothing (a known limit).
TEST(PromptResize, AListNarrowedAndWidenedBelowOutputLeavesItsQuestionOnce) {
    // A list that takes at most the screen's height at every width.
    std::vector<std::string> items = {"Entry 0"};
    for (int i = 1; i < 7; ++i) items.push_back("Entry " + std::to_string(i) + " - (https://example.com/)");
    for (const auto& [size, small] : resizes) {
        SelectPrompt prompt("Choose your UI template", items);
        const auto asked = asked_across(prompt, false, size.first, size.second, small.first, small.second,
                                        Key{KeyKind::Down, ""},
                                        [](SelectPrompt& list) { return list.answered(plain, 1); }, "UI template");
        EXPECT_EQ(asked, std::vector<std::string>{"✔ Choose your UI template · Entry 1 - (https://example.com/)"})
            << size.first << "->" << small.first << "x" << small.second;
    }
}

// Where the terminal cuts its rows, the redraw goes up by the rows as drawn:
// none of the answered lines above is written over.
TEST(PromptResize, ATerminalThatCutsItsRowsKeepsTheAnsweredLinesAbove) {
    for (const auto& [size, small] : resizes) {
        TextPrompt prompt("Project name", "kavri-app", nullptr);
        const auto asked = asked_across(prompt, false, size.first, size.second, small.first, small.second,
                                        Key{KeyKind::Character, std::string(size.first / 8, 'n')},
                                        [](TextPrompt& text) { return text.answered(plain, "done"); }, "Project name", true);
        EXPECT_EQ(asked, std::vector<std::string>{"✔ Project name · done"}) << size.first << "->" << small.first;
    }
}

}  // namespace
}  // namespace kavri::prompt
