#include "prompt/theme.h"

#include "style/style.h"

namespace kavri::prompt {
namespace {

constexpr std::string_view struck_through = "\x1b[9m";

std::string joined(std::string_view first, std::string_view second, std::string_view third = "") {
    std::string text(first);
    return text.append(second).append(third);
}

}  // namespace

std::string Theme::paint(std::string_view sgr, std::string_view text) const {
    if (!colors_) return std::string(text);
    std::string painted(sgr);
    return painted.append(text).append(style::RESET);
}

std::string Theme::headline(std::string_view mark, std::string_view question, std::string_view hint) const {
    std::string line(mark);
    line.append(" ").append(paint(style::BOLD, question));
    if (!hint.empty()) line.append(" ").append(paint(style::DIMMED, joined("(", hint, ")")));
    return line.append(" ").append(paint(style::DIMMED, "›")).append(" ");
}

std::string Theme::question(std::string_view question, std::string_view hint) const {
    return headline(paint(joined(style::BOLD, style::YELLOW), "?"), question, hint);
}

std::string Theme::cancelled(std::string_view question, std::string_view hint, std::string_view typed) const {
    std::string line = headline(paint(style::RED, "✘"), question, hint);
    if (typed.empty()) return line;
    return line.append(paint(joined(style::DIMMED, struck_through), typed));
}

std::string Theme::rejection(std::string_view message) const {
    return paint(style::RED, joined("✘ ", message));
}

std::string Theme::entry(std::string_view entry, bool highlighted) const {
    if (!highlighted) return joined("  ", entry);
    return paint(joined(style::BOLD, style::GREEN), joined("❯ ", entry));
}

std::string Theme::hidden_entries(std::size_t count, bool above) const {
    return paint(style::DIMMED, joined("  ", above ? "↑ " : "↓ ", std::to_string(count) + " more"));
}

std::string Theme::answered(std::string_view question, std::string_view answer) const {
    std::string line = paint(style::GREEN, "✔");
    line.append(" ").append(paint(style::BOLD, question)).append(" ").append(paint(style::DIMMED, "·"));
    return line.append(" ").append(paint(style::GREEN, answer));
}

}  // namespace kavri::prompt
