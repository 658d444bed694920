// The look of the prompts: their symbols, and their colours when the
// terminal takes colours (otherwise the same lines without any SGR sequence).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavri::prompt {

class Theme {
public:
    explicit Theme(bool colors) : colors_(colors) {}

    // "? question (hint) › ", what the user types follows it.
    std::string question(std::string_view question, std::string_view hint) const;
    // "✘ question (hint) › typed", the line that stays when the prompt is
    // cancelled: a red mark, and what was typed dimmed and struck through.
    std::string cancelled(std::string_view question, std::string_view hint, std::string_view typed) const;
    // "✘ message", under the input line.
    std::string rejection(std::string_view message) const;
    // "❯ entry" for the highlighted entry, "  entry" for the others.
    std::string entry(std::string_view entry, bool highlighted) const;
    // "  ↑ n more" or "  ↓ n more", dimmed: entries hidden above or below.
    std::string hidden_entries(std::size_t count, bool above) const;
    // "✔ question · answer", the line that stays after the answer.
    std::string answered(std::string_view question, std::string_view answer) const;

private:
    std::string headline(std::string_view mark, std::string_view question, std::string_view hint) const;
    std::string paint(std::string_view sgr, std::string_view text) const;

    bool colors_;
};

}  // namespace kavri::prompt
