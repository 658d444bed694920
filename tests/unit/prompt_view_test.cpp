// How the prompts look and are drawn: the screen's redraws, what fits of a
// line, the hidden-entry marks, the cancelled views, and the drawing kept
// for an interrupt.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "prompt/confirm_prompt.h"
#include "prompt/keys.h"
#include "prompt/line_view.h"
#include "prompt/screen.h"
#include "prompt/select_prompt.h"
#include "prompt/text_prompt.h"
#include "prompt/text_width.h"
#include "prompt/theme.h"
#include "sys/interrupt_drawing.h"

namespace kavri::prompt {
namespace {

// With this theme the expected lines can be written as bare text. The colored one wraps the same
// text in escape sequences, which take bytes but no columns, so the width checks run with both.
const Theme plain(false);
const Theme colored(true);

// The whole text arrives as one Character key, so a single call can enter a megabyte. What handle
// returns doesn't matter to these tests.
void type(TextPrompt& prompt, std::string_view text) {
    (void)prompt.handle(Key{KeyKind::Character, std::string(text)});
}

TEST(PromptScreenRedraw, ErasesToTheScreensEndOnlyFromBelowTheFramesFirstRow) {
    // Terminals such as tmux take an erase to the end of the screen from the
    // top-left corner for a clear screen, and the frame's first row may be
    // the screen's first: such an erase only ever follows a line end.
    Screen screen;
    // The order matters, since each draw is computed against the frame before it: a list loses a
    // row, then shrinks to one line, then a 30-column line wraps in 10 columns, and the last two
    // steps narrow and widen the terminal under the same text.
    const std::vector<std::pair<Frame, std::size_t>> draws = {
        {{{"? Pick › ", "❯ a", "  b", "  c"}, 0, 9}, 80}, {{{"? Pick › ", "  a", "❯ b"}, 0, 9}, 80},
        {{{"? Name › "}, 0, 9}, 80},                      {{{std::string(30, 'x'), "✘ no"}, 0, 30}, 10},
        {{{"? Name › ab"}, 0, 11}, 4},                    {{{"? Name › ab"}, 0, 11}, 80},
    };
    std::string out;
    for (const auto& [frame, columns] : draws) out += screen.draw(frame, columns);
    out += screen.settle("✔ Name · ab");
    // Every erase in the joined output is checked by the byte just before it, so a failure prints
    // the offset of the offending sequence.
    for (std::size_t at = out.find("\x1b[J"); at != std::string::npos; at = out.find("\x1b[J", at + 1))
        EXPECT_EQ(out[at - 1], '\n') << at;
    EXPECT_EQ(out.find("\r\x1b[J"), std::string::npos);
}

TEST(PromptScreenRedraw, WithoutCursorMovementRewritesTheCursorsLineAfterACarriageReturn) {
    struct Step {
        Frame frame;
        std::string bytes;
    };
    const std::vector<Step> steps = {
        {{{"? Name › "}, 0, 9}, "? Name › "},
        {{{"? Name › abc"}, 0, 12}, "\r? Name › abc"},
        // Blanks over what a shorter line leaves, then the line again up to the cursor.
        {{{"? Name › a"}, 0, 10}, "\r? Name › a  \r? Name › a"},
        {{{"? Name › ab"}, 0, 10}, "\r? Name › ab\r? Name › a"},
        // Lines that stay changed: the frame starts again on the next line.
        {{{"? Name › ab", "✘ bad"}, 0, 11}, "\n✘ bad\n? Name › ab"},
        {{{"? Pick › ", "  a", "  b", "❯ a"}, 3, 3}, "\n? Pick › \n  a\n  b\n❯ a"},
        {{{"? Pick › ", "  a", "  b", "❯ b"}, 3, 3}, "\r❯ b"},
    };
    Screen screen(false);
    for (const auto& step : steps) EXPECT_EQ(screen.draw(step.frame, 80), step.bytes) << step.bytes;
    // Asking for the settled bytes leaves the screen's state alone: the settle that follows still
    // starts with a carriage return over the same line. After the real settle nothing is on
    // screen, so the next draw has no carriage return.
    EXPECT_EQ(screen.settled("✘ Pick › "), "\r✘ Pick › \n");
    EXPECT_EQ(screen.settle("✔ P · b"), "\r✔ P · b\n");
    EXPECT_EQ(screen.draw({{"? Sure? › "}, 0, 10}, 80), "? Sure? › ");
    EXPECT_EQ(screen.leave(), "\n");
}

TEST(PromptLineView, ShowsThePartAroundTheCursorThatFits) {
    // The cursor here is counted in display columns, unlike the byte offset that visible_part
    // returns.
    struct Case {
        std::string before, after;
        std::size_t columns;
        std::string text;
        std::size_t cursor;
    };
    // Where the expected text is written as two literals, they meet at the cursor. With 10 columns
    // and both sides too long, each gets 5 including its ellipsis. A side that is short is shown
    // whole and the other takes the rest: "kl" uses 2, leaving 8 for "…defghij".
    const Case cases[] = {
        {"abc", "de", 10, "abcde", 3},
        {"abcdefghij", "", 10, "abcdefghij", 10},
        {"abcdefghijk", "", 10, "…cdefghijk", 10},
        {"", "abcdefghijk", 10, "abcdefghi…", 0},
        {"abcdefghij", "klmnopqrst", 10, "…ghij" "klmn…", 5},
        {"abcdefghij", "kl", 10, "…defghij" "kl", 8},
        {"ab", "cdefghijklmn", 10, "ab" "cdefghi…", 2},
        {"日本語の文字", "", 7, "…の文字", 7},  // a wide character never half shown
        {"x", "y", 0, "x", 1},
        // clusters are never split: a family and a flag are two columns each
        {"abcdefgh\U0001F468\u200D\U0001F469\u200D\U0001F467", "", 6, "…fgh\U0001F468\u200D\U0001F469\u200D\U0001F467", 6},
        {"", "abcd\U0001F1EF\U0001F1F5xyz", 7, "abcd\U0001F1EF\U0001F1F5…", 0},
    };
    for (const auto& c : cases) {
        const VisiblePart part = visible_part(c.before, c.after, c.columns);
        EXPECT_EQ(part.text, c.text) << c.before << "|" << c.after;
        // The ellipsis is three bytes but one column, so the text up to the byte offset is
        // measured before it is compared.
        EXPECT_EQ(display_width(part.text.substr(0, part.cursor)), c.cursor) << c.before << "|" << c.after;
        // Zero columns count as one, which is why "x" is still shown in that case.
        EXPECT_LE(display_width(part.text), std::max<std::size_t>(c.columns, 1));
    }
    // Eleven columns of text and one for the ellipsis make 12. A text exactly as wide as the
    // limit, as below, is not cut.
    EXPECT_EQ(shortened("Leptos - (https://leptos.dev/)", 12), "Leptos - (h…");
    EXPECT_EQ(shortened("Vanilla", 7), "Vanilla");
}

TEST(PromptText, DrawsAVeryLongLineByTheRowsItShows) {
    TextPrompt prompt("Project name", "kavri-app", nullptr);
    type(prompt, std::string(1 << 20, 'a'));
    const Frame frame = prompt.frame(plain, {24, 80});
    // The question takes 29 columns, the ellipsis 1 and the tail 49, which makes 79 of 80. The
    // free last column lets the cursor stand after the text without wrapping to another row.
    EXPECT_EQ(frame.lines, (std::vector<std::string>{"? Project name (kavri-app) › …" + std::string(49, 'a')}));
    EXPECT_EQ(frame.cursor_column, 79u);
    // A question that leaves the text too little of the row gives way: its hint is cut.
    const Frame narrow = prompt.frame(plain, {24, 30});
    // The full question would fill all 29 usable columns. Cut to 21, it leaves 8 for the text: the
    // ellipsis and seven letters.
    EXPECT_EQ(narrow.lines, (std::vector<std::string>{"? Project name (…) › …" + std::string(7, 'a')}));
    EXPECT_EQ(lay_out(narrow.lines[0], narrow.cursor_column, 30).rows, 1u);
}

TEST(PromptFit, NoLineOfAFrameFillsItsRowAtAnyWidth) {
    TextPrompt text("Identifier", "com." + std::string(2500, 'n'), [](std::string_view) {
        return std::optional<std::string>("a message far longer than any narrow terminal is wide");
    });
    type(text, std::string(2500, 'n'));
    (void)text.handle(Key{KeyKind::Enter});
    SelectPrompt select("Choose your package manager", {"pnpm", "yarn", "npm", "deno", "bun"});
    const ConfirmPrompt confirm("Overwrite the directory that is there?");
    for (std::size_t columns = 1; columns <= 90; ++columns) {
        for (const Theme* theme : {&plain, &colored}) {
            const Canvas canvas(4, columns);
            for (const Frame& frame : {text.frame(*theme, canvas), select.frame(*theme, canvas), confirm.frame(*theme, canvas)}) {
                // The validator's message is folded into the rows below the line.
                EXPECT_LE(frame.lines.size(), canvas.rows) << columns;
                for (const auto& line : frame.lines)
                    EXPECT_LE(display_width(line), canvas.line_columns() + (&line != &frame.lines[0])) << columns;
                EXPECT_LE(frame.cursor_column, canvas.line_columns()) << columns;
            }
        }
    }
    EXPECT_EQ(text.frame(plain, {24, 40}).lines[0], "? Identifier (com.nnnnnnnn…) › …nnnnnnn");
    EXPECT_EQ(select.frame(plain, {4, 10}).lines,
              (std::vector<std::string>{"? Cho… › ", "❯ pnpm", "  yarn", "  ↓ 3 more"}));
    EXPECT_EQ(confirm.frame(plain, {24, 30}).lines[0], "? Overwrite the directory… › ");
}

TEST(PromptFit, AQuestionIsCutHintFirstThenQuestionThenAllButTheMark) {
    // The full line needs 29 columns. At 19 even "(…)", which needs 21, no longer fits, so the
    // hint goes and 17 columns remain. At 5 the shortest form with its "›", 6 wide, fails too, and
    // just the mark is left.
    const std::pair<std::size_t, std::string> cases[] = {
        {80, "? Project name (kavri-app) › "}, {25, "? Project name (kavr…) › "}, {21, "? Project name (…) › "},
        {19, "? Project name › "},       {16, "? Project na… › "},            {6, "? … › "},                    {5, "? "},
        {1, "?"},                              {0, ""},
    };
    for (const auto& [columns, line] : cases) {
        EXPECT_EQ(plain.question("Project name", "kavri-app", columns), line) << columns;
        EXPECT_LE(display_width(colored.question("Project name", "kavri-app", columns)), columns) << columns;
    }
}

TEST(PromptFold, FoldsAnAnsweredLineAtABlankWithItsRowsIndented) {
    const std::string line = "✔ Choose which language to use for your frontend · TypeScript / JavaScript (pnpm, yarn, npm, deno, bun)";
    EXPECT_EQ(folded(line, 80, 2),
              (std::vector<std::string>{"✔ Choose which language to use for your frontend · TypeScript / JavaScript",
                                        "  (pnpm, yarn, npm, deno, bun)"}));
    EXPECT_EQ(folded(line, 40, 2), (std::vector<std::string>{"✔ Choose which language to use for your", "  frontend · TypeScript / JavaScript",
                                                             "  (pnpm, yarn, npm, deno, bun)"}));
    EXPECT_EQ(folded("✔ Name · " + std::string(30, 'x'), 20, 2),
              (std::vector<std::string>{"✔ Name ·", "  " + std::string(18, 'x'), "  " + std::string(12, 'x')}));
    EXPECT_EQ(folded("✔ short", 80, 2), (std::vector<std::string>{"✔ short"}));
    // Where not one cluster fits beside the indent, the row goes without it;
    // a cluster wider than the row has one of its own.
    const std::string wide = plain.answered("Project name", "中文字中文字");
    EXPECT_EQ(folded(wide, 3, 2).back(), "字");
    EXPECT_EQ(folded(wide, 1, 2).back(), "字");
    for (const std::string& each : {wide, line, colored.answered("Name", "日本語 の 名前 😀😀 x")})
        for (std::size_t columns = 1; columns <= 60; ++columns)
            for (const auto& row : folded(each, columns, 2))
                EXPECT_LE(display_width(row), std::max<std::size_t>(columns, 2)) << columns << " " << each;
    Screen screen;
    (void)screen.draw({{"? Name › "}, 0, 9}, 20);
    EXPECT_EQ(screen.settle("✔ Name · my awesome app"), "\r\x1b[2K✔ Name · my awesome\n\x1b[2K  app\n");
}

TEST(PromptFold, FoldsARefusalAtABlankWithinTheRowsLeft) {
    const std::string message = "the project name has a part of 300 bytes, more than a directory name can hold (255); choose another one";
    TextPrompt text("Project name", "kavri-app", [&](std::string_view) { return std::optional<std::string>(message); });
    (void)text.handle(Key{KeyKind::Enter});
    using Lines = std::vector<std::string>;
    EXPECT_EQ(text.frame(plain, {24, 40}).lines,
              (Lines{"? Project name (kavri-app) › ", "✘ the project name has a part of 300", "  bytes, more than a directory name can",
                     "  hold (255); choose another one"}));
    EXPECT_EQ(text.frame(plain, {3, 20}).lines, (Lines{"? Proje… › ", "✘ the project name", "  has a part of 30…"}));
    const Lines painted = text.frame(colored, {3, 20}).lines;
    EXPECT_EQ(painted[1], "\x1b[31m✘ the project name\x1b[0m");
    EXPECT_EQ(painted[2], "\x1b[31m  has a part of 30…\x1b[0m");
    for (std::size_t rows = 1; rows <= 6; ++rows)
        for (std::size_t columns = 1; columns <= 60; ++columns) {
            const Frame frame = text.frame(plain, {rows, columns});
            EXPECT_LE(frame.lines.size(), std::max<std::size_t>(rows, 2)) << rows << "x" << columns;
            for (const auto& line : frame.lines) EXPECT_LE(display_width(line), std::max<std::size_t>(columns - 1, 1));
        }
}

TEST(PromptScreenRedraw, DrawsInLineAndBackWhenAsked) {
    Screen screen;
    std::string out = screen.draw({{"? Pick › ", "❯ a", "  b"}, 0, 9}, 80);
    // In line: the frame is taken off row by row from its first, never from below.
    EXPECT_EQ(screen.draw({{"? Pick › ", "  a", "❯ a"}, 2, 3}, 80, true),
              "\r\x1b[2K\x1b[B\x1b[2K\x1b[B\x1b[2K\x1b[2A? Pick › \n  a\n❯ a");
    // The same frame drawn in line again costs only its cursor's line.
    EXPECT_EQ(screen.draw({{"? Pick › ", "  a", "❯ a"}, 2, 3}, 80, true), "\r❯ a");
    // Leaving the in-line mode, the new frame starts on the row where the cursor stands, without
    // moving up first. It then goes up 1 and right 9 to reach its cursor.
    EXPECT_EQ(screen.draw({{"? Pick › ", "❯ a"}, 0, 9}, 80), "\r\x1b[2K? Pick › \n\x1b[2K❯ a\x1b[1A\r\x1b[9C");
    // The frame's last field rings the bell, sent before anything else. The row left over below is
    // erased after a line end.
    EXPECT_EQ(screen.draw({{"? Name › "}, 0, 9, true}, 80), "\a\r\x1b[2K? Name › \n\x1b[J\x1b[1A\r\x1b[9C");
}

// tmux moves the rows that a narrower width adds at the top of its screen
// into its history, still joined to the first row shown, and brings them
// back when it widens, unless that row was erased from its start (ESC[2K,
// or ESC[K there). So a resize to a narrower width keeps the drawing's
// first row, blanked by ESC[X alone, and draws the frame below it; the next
// resize to a wider width draws the frame over that row again.
TEST(PromptScreenRedraw, KeepsTheFirstRowBlankAfterANarrowingAndDrawsOverItAfterAWidening) {
    const std::string long_line = "? N › " + std::string(20, 'a');  // 26 columns
    const Frame wide{{long_line}, 0, 26};
    const Frame narrow{{"? N › …aa"}, 0, 9};
    struct Step {
        Frame frame;
        std::size_t columns;
        std::size_t rows;
        std::string bytes;
    };
    const std::vector<Step> steps = {
        {wide, 80, 24, "\r\x1b[2K" + long_line + "\r\x1b[26C"},
        // At 10 columns the line above took three rows, the cursor on the last.
        {narrow, 10, 24, "\x1b[2A\r\x1b[9X\x1b[9C\x1b[X\n\x1b[2K? N › …aa\n\x1b[J\x1b[1A\r\x1b[9C"},
        // At the same width the kept row stays as it is.
        {{{"? N › …ab", "✘ no"}, 0, 9}, 10, 24, "\r\x1b[2K? N › …ab\n\x1b[2K✘ no\x1b[1A\r\x1b[9C"},
        {narrow, 10, 24, "\r\x1b[2K? N › …aa\n\x1b[J\x1b[1A\r\x1b[9C"},
        // Wider again: the frame starts on the kept row.
        {wide, 80, 24, "\x1b[1A\r\x1b[2K" + long_line + "\n\x1b[J\x1b[1A\r\x1b[26C"},
        // One column: a blank over the row's one cell.
        // (The cursor after a line's last column is on the row below it.)
        {narrow, 1, 24, "\x1b[26A\r \n\x1b[2K? N › …aa\n\x1b[J\r"},
        {wide, 80, 24, "\x1b[1A\r\x1b[2K" + long_line + "\n\x1b[J\x1b[1A\r\x1b[26C"},
        // No room for a kept row above a frame as tall as the screen.
        {narrow, 10, 1, "\x1b[2A\r\x1b[2K? N › …aa\n\x1b[J\x1b[1A\r\x1b[9C"},
    };
    Screen screen;
    for (const auto& step : steps) {
        const std::string bytes = screen.draw(step.frame, step.columns, false, step.rows);
        EXPECT_EQ(bytes, step.bytes) << step.columns;
        EXPECT_EQ(bytes.find("\r\x1b[K"), std::string::npos) << step.columns;
    }
    // An answer after a narrowing takes the kept row too.
    (void)screen.draw(wide, 80);
    (void)screen.draw(narrow, 10);
    EXPECT_EQ(screen.settle("✔ N · aa"), "\x1b[1A\r\x1b[2K✔ N · aa\n\x1b[J");
}

// A terminal that cuts its rows when it narrows keeps each where it was:
// the redraw goes up by the rows as they were drawn, never into the
// answered lines above, and keeps no row.
TEST(PromptScreenRedraw, OnATerminalThatCutsItsRowsGoesUpByTheRowsAsDrawn) {
    const Frame wide{{"? N › " + std::string(20, 'a'), "✘ no"}, 0, 26};
    const Frame narrow{{"? N › …aa", "✘ no"}, 0, 9};
    Screen screen(true, false);
    (void)screen.draw(wide, 80);
    EXPECT_EQ(screen.draw(narrow, 10), "\r\x1b[2K? N › …aa\n\x1b[2K✘ no\x1b[1A\r\x1b[9C");
    EXPECT_EQ(screen.draw(wide, 80), "\r\x1b[2K? N › " + std::string(20, 'a') + "\n\x1b[2K✘ no\x1b[1A\r\x1b[26C");
    const std::vector<std::tuple<std::string_view, bool, bool, bool>> terminals = {
        {"xterm-256color", false, false, true}, {"xterm-256color", false, true, false}, {"xterm", true, true, true},
        {"linux", false, false, false},         {"st-256color", false, false, false},  {"st", true, false, true},
        {"screen-256color", true, false, true}, {"", false, false, true},              {"stterm", false, false, true},
    };
    for (const auto& [term, multiplexer, xterm, rewraps] : terminals)
        EXPECT_EQ(rewraps_rows(term, multiplexer, xterm), rewraps) << term << multiplexer << xterm;
}

TEST(PromptCancelled, FoldsThePromptIntoItsQuestionMarkedAsCancelled) {
    TextPrompt text("Project name", "kavri-app", nullptr);
    type(text, "half");
    SelectPrompt select("Pick", {"a", "b"});
    const ConfirmPrompt confirm("Overwrite?");
    // The word says it where colours do not: without them, and to a screen reader.
    EXPECT_EQ(text.cancelled(plain, {24, 80}), "✘ Project name (kavri-app) › half · cancelled");
    EXPECT_EQ(text.cancelled(colored, {24, 80}),
              "\x1b[31m✘\x1b[0m \x1b[1mProject name\x1b[0m \x1b[2m(kavri-app)\x1b[0m \x1b[2m›\x1b[0m "
              "\x1b[2m\x1b[9mhalf\x1b[0m \x1b[2m·\x1b[0m \x1b[31mcancelled\x1b[0m");
    EXPECT_EQ(TextPrompt("Name", "", nullptr).cancelled(plain, {24, 80}), "✘ Name › · cancelled");
    EXPECT_EQ(select.cancelled(plain, {24, 80}), "✘ Pick › · cancelled");
    EXPECT_EQ(confirm.cancelled(plain, {24, 80}), "✘ Overwrite? (y/N) › · cancelled");
    type(text, std::string(1000, 'x'));
    EXPECT_EQ(text.cancelled(plain, {24, 40}), "✘ Project name (kavri-app) › …" + std::string(9, 'x') + " · cancelled");
}

TEST(PromptTheme, TellsTheLocalesWhoseCharacterSetIsNotUtf8) {
    const std::pair<std::string_view, bool> cases[] = {
        {"", true},           {"C.UTF-8", true},   {"en_US.UTF-8", true}, {"de_DE.utf8", true},
        {"sr_RS.UTF-8@latin", true}, {"C", false}, {"POSIX", false},      {"en_US", false},
        {"en_US.ISO-8859-1", false}, {"ja_JP.eucJP", false},              {"ru_RU.KOI8-R", false},
        {"en_US.ISO-8859-1@euro", false}, {"tr_TR.UTF-16", false},
    };
    for (const auto& [locale, unicode] : cases) EXPECT_EQ(shows_unicode_symbols(locale), unicode) << locale;
}

TEST(PromptTheme, DrawsItsDecorationInASCIIWhereAsked) {
    const Theme ascii(false, ascii_symbols);
    EXPECT_EQ(ascii.question("Project name", "kavri-app"), "? Project name (kavri-app) > ");
    EXPECT_EQ(ascii.question("Project name", "kavri-app", 16), "? Project na~ > ");
    EXPECT_EQ(ascii.answered("Project name", "my-app"), "v Project name - my-app");
    EXPECT_EQ(ascii.cancelled("Project name", "", "ab"), "x Project name > ab - cancelled");
    EXPECT_EQ(ascii.entry("Vue", true), "> Vue");
    EXPECT_EQ(ascii.hidden_entries(3, true), "  ^ 3 more");
    EXPECT_EQ(ascii.hidden_entries(3, false), "  v 3 more");
    EXPECT_EQ(ascii.rejection("no"), "x no");
    // What a prompt draws holds no byte outside ASCII when what it shows is ASCII.
    TextPrompt text("Project name", "kavri-app", [](std::string_view) { return std::optional<std::string>("bad name"); });
    type(text, std::string(200, 'a'));
    (void)text.handle(Key{KeyKind::Enter});
    SelectPrompt select("Pick", {"a", "b", "c", "d", "e", "f"});
    std::vector<std::string> lines = text.frame(ascii, {24, 40}).lines;
    for (const auto& line : select.frame(ascii, {5, 40}).lines) lines.push_back(line);
    lines.push_back(text.cancelled(ascii, {24, 40}));
    for (const auto& line : lines)
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) << line;
}

// Every size from 1x1 to 300x60: no line wider than the screen (the line
// with the cursor keeps the last column free), and a list that fits the
// screen shows every entry or marks those it hides; one that does not fit
// is drawn in line, every entry listed.
TEST(PromptFit, EveryFrameFitsAtEverySize) {
    std::vector<std::string> templates;
    for (int i = 0; i < 18; ++i) templates.push_back("Template " + std::to_string(i) + " - (https://example.com/" + std::to_string(i) + ")");
    TextPrompt text("Project name", "kavri-app", [](std::string_view) {
        return std::optional<std::string>("the project name has a part of 300 bytes, more than a directory name can hold (255); choose another one");
    });
    type(text, std::string(300, 'a'));
    (void)text.handle(Key{KeyKind::Enter});
    SelectPrompt select("Choose your UI template", templates);
    (void)select.handle(Key{KeyKind::End});
    (void)select.handle(Key{KeyKind::Up});
    const ConfirmPrompt confirm("my-app directory is not empty, do you want to overwrite?");
    const auto rows_of = [](const Frame& frame, std::size_t columns) {
        std::size_t rows = 0;
        for (const auto& line : frame.lines) rows += lay_out(line, 0, columns).rows;
        return rows;
    };
    for (std::size_t rows = 1; rows <= 60; ++rows) {
        for (std::size_t columns = 1; columns <= 300; ++columns) {
            const Canvas canvas(rows, columns);
            const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
            for (const Frame& frame : {text.frame(colored, canvas), select.frame(colored, canvas), confirm.frame(colored, canvas)}) {
                for (std::size_t index = 0; index < frame.lines.size(); ++index) {
                    const std::size_t room = index == frame.cursor_line ? canvas.line_columns() : columns;
                    ASSERT_LE(display_width(frame.lines[index]), std::max<std::size_t>(room, 1)) << size << " " << frame.lines[index];
                }
            }
            const Frame list = select.frame(plain, canvas);
            if (rows_of(list, columns) > rows) {
                // Drawn in line: every entry listed, the highlighted one repeated last.
                ASSERT_EQ(select.frame(plain, Canvas(rows, columns, false)).lines.size(), templates.size() + 2) << size;
                continue;
            }
            std::size_t entries = 0;
            bool above = false, below = false;
            for (const auto& line : list.lines) {
                above = above || line.find("↑") != std::string::npos;
                below = below || line.find("↓") != std::string::npos;
                entries += line.starts_with("  T") || line.starts_with("❯");
            }
            // Narrower than "  ↓ 17 more", a mark is cut as the entries are.
            if (columns <= 11) continue;
            ASSERT_TRUE(entries == templates.size() || above || below) << size;
            ASSERT_GE(entries, 1u) << size;
        }
    }
}

TEST(PromptSelect, ListsEveryEntryOnceWhereTheCursorCannotMove) {
    SelectPrompt prompt("Pick", {"a", "b", "c"});
    (void)prompt.handle(Key{KeyKind::Down, {}});
    // Three rows would normally make the list scroll. Without cursor movement all entries are
    // printed unmarked, and the current one is repeated on a last line, the only one that later
    // moves need to rewrite.
    const Frame frame = prompt.frame(plain, {3, 80, false});
    EXPECT_EQ(frame.lines, (std::vector<std::string>{"? Pick › ", "  a", "  b", "  c", "❯ b"}));
    EXPECT_EQ(frame.cursor_line, 4u);
    EXPECT_EQ(frame.cursor_column, 3u);
}

// Taking the drawing also closes the store: a later set is ignored, so "late" never comes out.
// That state belongs to the process, not to an object this test could recreate.
TEST(PromptInterruptDrawing, GivesTheBytesSetLastOnceAndNothingAfter) {
    set_interrupt_drawing("first");
    set_interrupt_drawing(std::string(100000, 'x'));  // too long to keep: nothing is drawn
    set_interrupt_drawing("second");
    set_interrupt_drawing("third");
    EXPECT_EQ(take_interrupt_drawing(), "third");
    EXPECT_EQ(take_interrupt_drawing(), "");
    set_interrupt_drawing("late");
    EXPECT_EQ(take_interrupt_drawing(), "");
}

}  // namespace
}  // namespace kavri::prompt
