// The look of the prompts: their symbols, and their colours when the
// terminal takes colours (otherwise the same lines without any SGR sequence).
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kavri::prompt {

constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

class Theme {
public:
    explicit Theme(bool colors) : colors_(colors) {}

    // "? question (hint) › ", what the user types follows it. Wider than
    // `columns`, it is cut with "…": first the hint, then the question
    // without the hint, and at last all but the mark.
    std::string question(std::string_view question, std::string_view hint, std::size_t columns = unlimited) const;
    // "✘ question (hint) › typed", the line that stays when the prompt is
    // cancelled: a red mark, and what was typed dimmed and struck through;
    // the part before `typed` cut as `question` cuts it.
    std::string cancelled(std::string_view question, std::string_view hint, std::string_view typed,
                          std::size_t columns = unlimited) const;
    // "✘ message", under the input line.
    std::string rejection(std::string_view message) const;
    // The same folded at blanks into rows at most `columns` wide, its rows
    // after the first under the message, and at most `rows` of them (at
    // least one): the last row shown ends in "…" when more would follow.
    std::vector<std::string> rejection(std::string_view message, std::size_t columns, std::size_t rows) const;
    // "❯ entry" for the highlighted entry, "  entry" for the others, cut
    // with "…" to `columns`.
    std::string entry(std::string_view entry, bool highlighted, std::size_t columns = unlimited) const;
    // "  ↑ n more" or "  ↓ n more", dimmed: entries hidden above or below,
    // cut with "…" to `columns`.
    std::string hidden_entries(std::size_t count, bool above, std::size_t columns = unlimited) const;
    // "✔ question · answer", the line that stays after the answer.
    std::string answered(std::string_view question, std::string_view answer) const;

private:
    std::string headline(std::string_view mark, std::string_view question, std::string_view hint) const;
    std::string fitted_headline(std::string_view mark, std::string_view question, std::string_view hint,
                                std::size_t columns) const;
    std::string paint(std::string_view sgr, std::string_view text) const;

    bool colors_;
};

}  // namespace kavri::prompt
