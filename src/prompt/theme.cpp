#include "prompt/theme.h"

#include "style/style.h"

namespace kavri::prompt {
namespace {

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

std::string Theme::question(std::string_view question, std::string_view hint) const {
    std::string line = paint(joined(style::BOLD, style::YELLOW), "?");
    line.append(" ").append(paint(style::BOLD, question));
    if (!hint.empty()) line.append(" ").append(paint(style::DIMMED, joined("(", hint, ")")));
    return line.append(" ").append(paint(style::DIMMED, "›")).append(" ");
}

std::string Theme::rejection(std::string_view message) const {
    return paint(style::RED, joined("✘ ", message));
}

std::string Theme::entry(std::string_view entry, bool highlighted) const {
    if (!highlighted) return joined("  ", entry);
    return paint(joined(style::BOLD, style::GREEN), joined("❯ ", entry));
}

std::string Theme::answered(std::string_view question, std::string_view answer) const {
    std::string line = paint(style::GREEN, "✔");
    line.append(" ").append(paint(style::BOLD, question)).append(" ").append(paint(style::DIMMED, "·"));
    return line.append(" ").append(paint(style::GREEN, answer));
}

}  // namespace kavri::prompt
