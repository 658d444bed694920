/*
 * Wraps names and message labels in colour sequences, strips those sequences again, and decides
 * from the environment whether prompts use colour. The text builders add colour unconditionally,
 * so the decision is left to their callers.
 */
#include "style/style.h"

#include <array>

#include "sys/environment.h"
#include "sys/output.h"

namespace kavri::style {

std::string colored_list(const std::vector<std::string_view>& names) {
    std::string text;
    for (const auto name : names) {
        // Even an empty name leaves its sequences in `text`, so this is false only for the first
        // name.
        if (!text.empty()) text += ", ";
        text.append(GREEN).append(name).append(RESET);
    }
    return text;
}

std::string remove_colors(std::string_view text) {
    // Removed kind by kind, so that a sequence exposed by an earlier removal
    // is caught by a later pass, as users of this function rely on.
    static constexpr std::array kinds = {BLACK, RED,    GREEN,  YELLOW,          BLUE, WHITE, RESET,
                                         BOLD,  ITALIC, DIMMED, NORMAL_INTENSITY};
    std::string current(text);
    for (const auto kind : kinds) {
        std::string next;
        next.reserve(current.size());
        std::size_t from = 0;
        // The search resumes behind each match, so a sequence formed by a removal waits for a
        // later kind: "\x1b[3", RED, "2m" becomes GREEN in the RED pass and goes in the next. The
        // order of `kinds` therefore affects the result.
        for (std::size_t at; (at = current.find(kind, from)) != std::string::npos; from = at + kind.size())
            next.append(current, from, at - from);
        next.append(current, from, std::string::npos);
        current = std::move(next);
    }
    return current;
}

namespace {

std::string labelled_line(std::string_view colour, std::string_view label, std::string_view message) {
    std::string line;
    line.append(BOLD).append(colour).append(label).append(RESET).append(": ").append(message).append("\n");
    return line;
}

}  // namespace

std::string error_line(std::string_view message) {
    return labelled_line(RED, "error", message);
}

std::string warning_line(std::string_view message) {
    return labelled_line(YELLOW, "warning", message);
}

bool prompt_colors_enabled() {
    const auto force = environment_value("CLICOLOR_FORCE");
    // Tested first, so it overrides every check below; a value set but empty also forces colours.
    if (force && !force->starts_with('0')) return true;
    if (!is_terminal(Stream::Err)) return false;
    // Being set is enough, even to an empty value.
    if (environment_value("NO_COLOR")) return false;
    if (!prompt_cursor_moves()) return false;
    return environment_value("CLICOLOR") != "0";
}

bool prompt_cursor_moves() {
    // An unset TERM compares unequal and counts as able to move.
    return environment_value("TERM") != "dumb";
}

}  // namespace kavri::style
