// The look of the prompts: their symbols, in ASCII where the terminal's
// character set is not UTF-8, and their colours when the terminal takes
// colours (otherwise the same lines without any SGR sequence).
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kavri::prompt {

constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

// The decoration, each symbol one column wide.
struct Symbols {
    std::string_view asking, answered, refused, arrow, separator, pointer, above, below, cut;
};
inline constexpr Symbols unicode_symbols{"?", "✔", "✘", "›", "·", "❯", "↑", "↓", "…"};
inline constexpr Symbols ascii_symbols{"?", "v", "x", ">", "-", ">", "^", "v", "~"};

// Whether a terminal whose character set `locale` names (the first of
// LC_ALL, LC_CTYPE and LANG that is set) shows the Unicode symbols: not
// where it names another character set, as "C", "POSIX" and "en_US" (whose
// default is ISO 8859-1) do; a locale set nowhere names none.
bool shows_unicode_symbols(std::string_view locale);

class Theme {
public:
    explicit Theme(bool colors, const Symbols& symbols = unicode_symbols) : colors_(colors), symbols_(symbols) {}

    // "? question (hint) › ", what the user types follows it. Wider than
    // `columns`, it is cut with "…": first the hint, then the question
    // without the hint, and at last all but the mark.
    std::string question(std::string_view question, std::string_view hint, std::size_t columns = unlimited) const;
    // "✘ question (hint) › typed · cancelled", the line that stays when the
    // prompt is cancelled: a red mark, what was typed dimmed and struck
    // through, and the word that says it without colours; the part before
    // `typed` cut as `question` cuts it.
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
    // The one-column mark of a cut text.
    std::string_view cut() const { return symbols_.cut; }

private:
    std::string headline(std::string_view mark, std::string_view question, std::string_view hint) const;
    std::string fitted_headline(std::string_view mark, std::string_view question, std::string_view hint,
                                std::size_t columns) const;
    std::string paint(std::string_view sgr, std::string_view text) const;

    bool colors_;
    Symbols symbols_;
};

}  // namespace kavri::prompt
