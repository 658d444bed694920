/*
 * Builds the lines the prompts show and returns them as strings, printing nothing itself. Text
 * that has to fit a width is cut while still plain, and `paint` then adds colour sequences if
 * colours are on. Question and cancelled lines share `fitted_headline`, which settles how much of
 * question and hint fits before `headline` assembles them.
 */
#include "prompt/theme.h"

#include <algorithm>

#include "prompt/line_view.h"
#include "prompt/text_width.h"
#include "style/style.h"

namespace kavri::prompt {
namespace {

constexpr std::string_view struck_through = "\x1b[9m";

std::string joined(std::string_view first, std::string_view second, std::string_view third = "") {
    std::string text(first);
    return text.append(second).append(third);
}

}  // namespace

bool shows_unicode_symbols(std::string_view locale) {
    if (locale.empty()) return true;
    // Only these whole names are refused here: "C.UTF-8" goes on and is judged by its codeset.
    if (locale == "C" || locale == "POSIX") return false;
    // language[_territory][.codeset][@modifier]
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return false;
    std::string_view codeset = locale.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    std::string name;
    // Spelling is evened out before comparing, so "de_DE.UTF-8@euro" and "de_DE.utf8" both give
    // "utf8".
    for (const char c : codeset)
        if (c != '-' && c != '_') name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return name == "utf8";
}

// RESET ends every attribute at once, so painted pieces stand side by side and are not nested:
// text after an inner RESET would lose the outer colour.
std::string Theme::paint(std::string_view sgr, std::string_view text) const {
    if (!colors_) return std::string(text);
    std::string painted(sgr);
    return painted.append(text).append(style::RESET);
}

std::string Theme::headline(std::string_view mark, std::string_view question, std::string_view hint) const {
    std::string line(mark);
    line.append(" ").append(paint(style::BOLD, question));
    if (!hint.empty()) line.append(" ").append(paint(style::DIMMED, joined("(", hint, ")")));
    return line.append(" ").append(paint(style::DIMMED, symbols_.arrow)).append(" ");
}

// The mark (one column) takes a blank after it, and " › " ends the line.
std::string Theme::fitted_headline(std::string_view mark, std::string_view question, std::string_view hint,
                                   std::size_t columns) const {
    constexpr std::size_t around = 5, around_hint = 3;  // "? " and " › "; " (" and ")"
    const std::size_t question_width = display_width(question);
    const std::size_t hint_width = hint.empty() ? 0 : display_width(hint) + around_hint;
    if (around + question_width + hint_width <= columns) return headline(mark, question, hint);
    // At least one column must remain for the hint, which also keeps the subtraction below from
    // going under zero. With 20 columns, a question of 8 and a hint of 10, the whole needs 5 + 8 +
    // 13 = 26, so the hint gets 20 - 5 - 8 - 3 = 4.
    if (!hint.empty() && around + question_width + around_hint + 1 <= columns)
        return headline(mark, question, shortened(hint, columns - around - question_width - around_hint, cut()));
    if (around + 1 <= columns) return headline(mark, shortened(question, columns - around, cut()), "");
    // Below 6 columns, 2 to 5 give the mark and its blank, 1 the mark alone and 0 an empty string.
    return columns == 0 ? "" : std::string(mark).append(columns > 1 ? " " : "");
}

std::string Theme::question(std::string_view question, std::string_view hint, std::size_t columns) const {
    return fitted_headline(paint(joined(style::BOLD, style::YELLOW), symbols_.asking), question, hint, columns);
}

// `columns` bounds only the headline; the typed text and the closing word follow uncut, so the
// line can cover more than one row.
std::string Theme::cancelled(std::string_view question, std::string_view hint, std::string_view typed,
                             std::size_t columns) const {
    std::string line = fitted_headline(paint(style::RED, symbols_.refused), question, hint, columns);
    if (!typed.empty()) line.append(paint(joined(style::DIMMED, struck_through), typed)).append(" ");
    return line.append(paint(style::DIMMED, symbols_.separator)).append(" ").append(paint(style::RED, "cancelled"));
}

std::string Theme::rejection(std::string_view message) const {
    return paint(style::RED, joined(symbols_.refused, " ", message));
}

std::vector<std::string> Theme::rejection(std::string_view message, std::size_t columns, std::size_t rows) const {
    // Folded before it is painted, so that each row is painted whole.
    std::vector<std::string> lines = folded(joined(symbols_.refused, " ", message), columns, 2);
    if (lines.size() > std::max<std::size_t>(rows, 1)) {
        lines.resize(std::max<std::size_t>(rows, 1));
        std::string& last = lines.back();
        // The last column goes to the cut mark: at 30 columns the text keeps at most 29. The
        // maximum with 1 stops a width of 0 from wrapping round to a huge number.
        last = last.substr(0, fitting_start(last, std::max<std::size_t>(columns, 1) - 1)).append(cut());
    }
    for (auto& line : lines) line = paint(style::RED, line);
    return lines;
}

std::string Theme::entry(std::string_view entry, bool highlighted, std::size_t columns) const {
    if (!highlighted) return shortened(joined("  ", entry), columns, cut());
    // Cut before painting, since cutting the painted string could drop its RESET and let the
    // colour run on.
    return paint(joined(style::BOLD, style::GREEN), shortened(joined(symbols_.pointer, " ", entry), columns, cut()));
}

std::string Theme::hidden_entries(std::size_t count, bool above, std::size_t columns) const {
    const std::string_view arrow = above ? symbols_.above : symbols_.below;
    return paint(style::DIMMED, shortened(joined("  ", arrow, " " + std::to_string(count) + " more"), columns, cut()));
}

std::string Theme::answered(std::string_view question, std::string_view answer) const {
    std::string line = paint(style::GREEN, symbols_.answered);
    line.append(" ").append(paint(style::BOLD, question)).append(" ").append(paint(style::DIMMED, symbols_.separator));
    return line.append(" ").append(paint(style::GREEN, answer));
}

}  // namespace kavri::prompt
