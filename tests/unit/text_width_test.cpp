#include "prompt/text_width.h"

#include <gtest/gtest.h>

#include <string>

namespace kavri::prompt {
namespace {

const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
const std::string japan = "\U0001F1EF\U0001F1F5";

TEST(TextWidth, CountsTheColumnsTerminalsDrawForEachCluster) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"app-" + family, 6},
        {japan + japan + japan, 6},
        {"\U0001F44D\U0001F3FD", 2},          // a skin tone on a thumb
        {"\u263A\uFE0F", 2},                  // a one-column character presented as emoji
        {"\u2764\uFE0F\u200D\U0001F525", 2},  // heart on fire
        {"e\u0301\u0302", 1},
        {"\u1100\u1161\u11A8", 2},  // Hangul from conjoining jamo
        {"\u0915\u094D\u0937", 2},  // a Devanagari conjunct
        {"a\u200Db", 2},
        {"\x1b[1m" + family + "\x1b[0m\u0301", 2},
        {"\xE2\x82\xFF", 2},
    };
    for (const auto& [text, width] : cases) EXPECT_EQ(display_width(text), width) << text;
}

TEST(TextWidth, AClusterThatDoesNotFitStartsTheNextRow) {
    const struct {
        std::string line;
        std::size_t cursor, columns;
        LineLayout layout;
    } cases[] = {
        {"abc" + family, 5, 4, {2, 1, 2}},  // two columns, one left: wraps whole
        {"abc" + family, 3, 4, {2, 1, 0}},  // the cursor on it
        {"ab" + japan + "c", 5, 4, {2, 1, 1}},
        {"abe\u0301", 3, 3, {1, 1, 0}},  // the mark adds no column
    };
    for (const auto& c : cases) {
        const auto layout = lay_out(c.line, c.cursor, c.columns);
        EXPECT_EQ(layout.rows, c.layout.rows) << c.line;
        EXPECT_EQ(layout.cursor_row, c.layout.cursor_row) << c.line;
        EXPECT_EQ(layout.cursor_column, c.layout.cursor_column) << c.line;
    }
}

}  // namespace
}  // namespace kavri::prompt
