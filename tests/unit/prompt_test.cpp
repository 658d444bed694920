#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prompt/confirm_prompt.h"
#include "prompt/keys.h"
#include "prompt/line_editor.h"
#include "prompt/list_window.h"
#include "prompt/prompter.h"
#include "prompt/screen.h"
#include "prompt/select_prompt.h"
#include "prompt/text_prompt.h"
#include "prompt/text_width.h"
#include "prompt/theme.h"

namespace kavri::prompt {
namespace {

// The keys that a run of bytes decodes into, as the terminal reader does
// when no more input is coming.
std::vector<Key> keys_of(std::string_view bytes) {
    std::vector<Key> keys;
    while (!bytes.empty()) {
        const auto decoded = decode_key(bytes, false);
        keys.push_back(decoded->key);
        bytes.remove_prefix(decoded->length);
    }
    return keys;
}

TEST(PromptDecodeKey, RecognisesKeysAndTheirLengths) {
    struct Case {
        std::string bytes;
        KeyKind kind;
        std::size_t length;
        std::string text;
    };
    const Case cases[] = {
        {"a", KeyKind::Character, 1, "a"},      {"é!", KeyKind::Character, 2, "é"},   {"€", KeyKind::Character, 3, "€"},
        {"😀", KeyKind::Character, 4, "😀"},      {"\r", KeyKind::Enter, 1, ""},        {"\n", KeyKind::Enter, 1, ""},
        {"\x7f", KeyKind::Backspace, 1, ""},    {"\x08", KeyKind::Backspace, 1, ""},  {"\x01", KeyKind::Home, 1, ""},
        {"\x05", KeyKind::End, 1, ""},          {"\x03", KeyKind::Interrupt, 1, ""},  {"\x1b[A", KeyKind::Up, 3, ""},
        {"\x1b[B", KeyKind::Down, 3, ""},       {"\x1b[C", KeyKind::Right, 3, ""},    {"\x1b[Dx", KeyKind::Left, 3, ""},
        {"\x1bOA", KeyKind::Up, 3, ""},         {"\x1bOH", KeyKind::Home, 3, ""},     {"\x1b[H", KeyKind::Home, 3, ""},
        {"\x1b[1~", KeyKind::Home, 4, ""},      {"\x1b[F", KeyKind::End, 3, ""},      {"\x1b[4~", KeyKind::End, 4, ""},
        {"\x1b[3~", KeyKind::Delete, 4, ""},    {"\x1b[1;5C", KeyKind::Other, 6, ""},  // Ctrl-Right is not one of ours
        {"\x1b\x1b[A", KeyKind::Escape, 1, ""}, {"\x1bx", KeyKind::Other, 2, ""},      // Alt-x
        {"\t", KeyKind::Other, 1, ""},          {"\xc2\x85", KeyKind::Other, 2, ""},   // a C1 control
        {"\xff", KeyKind::Other, 1, ""},        {"\xe2\x82z", KeyKind::Other, 2, ""},  // a broken sequence
    };
    for (const auto& c : cases) {
        const auto decoded = decode_key(c.bytes, true);
        ASSERT_TRUE(decoded) << c.bytes;
        EXPECT_EQ(decoded->key.kind, c.kind) << c.bytes;
        EXPECT_EQ(decoded->length, c.length) << c.bytes;
        EXPECT_EQ(decoded->key.text, c.text) << c.bytes;
    }
}

TEST(PromptDecodeKey, CtrlZIsTheSuspendKey) {
    const auto decoded = decode_key("\x1a", true);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->key.kind, KeyKind::Suspend);
    EXPECT_EQ(decoded->length, 1u);
}

TEST(PromptDecodeKey, WaitsForTheRestOfACutSequenceUnlessNoMoreComes) {
    struct Case {
        std::string bytes;
        KeyKind without_more;
    };
    const Case cases[] = {
        {"\x1b", KeyKind::Escape}, {"\x1b[", KeyKind::Other},    {"\x1b[1", KeyKind::Other},
        {"\x1bO", KeyKind::Other}, {"\xe2\x82", KeyKind::Other}, {"\xf0\x9f\x98", KeyKind::Other},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(decode_key(c.bytes, true)) << c.bytes;
        const auto decoded = decode_key(c.bytes, false);
        ASSERT_TRUE(decoded) << c.bytes;
        EXPECT_EQ(decoded->key.kind, c.without_more) << c.bytes;
        EXPECT_EQ(decoded->length, c.bytes.size()) << c.bytes;
    }
    EXPECT_FALSE(decode_key("", true));
}

TEST(PromptLineEditor, EditsWholeCharactersAtTheCursor) {
    LineEditor editor;
    editor.insert("añ€b");
    editor.move_left();
    editor.erase_before();  // the three bytes of €
    EXPECT_EQ(editor.text(), "añb");
    EXPECT_EQ(editor.before_cursor(), "añ");
    editor.move_left();
    editor.erase_after();  // ñ
    EXPECT_EQ(editor.text(), "ab");
    editor.insert("😀");
    EXPECT_EQ(editor.before_cursor(), "a😀");
    EXPECT_EQ(editor.after_cursor(), "b");
    editor.move_home();
    editor.insert(">");
    editor.move_end();
    editor.insert("<");
    EXPECT_EQ(editor.text(), ">a😀b<");
}

TEST(PromptLineEditor, DoesNothingPastEitherEnd) {
    LineEditor editor;
    editor.erase_before();
    editor.erase_after();
    editor.move_left();
    editor.move_right();
    EXPECT_EQ(editor.text(), "");
    editor.insert("é");
    editor.move_right();
    editor.erase_after();
    EXPECT_EQ(editor.text(), "é");
    editor.move_home();
    editor.move_left();
    editor.erase_before();
    EXPECT_EQ(editor.text(), "é");
    EXPECT_EQ(editor.after_cursor(), "é");
}

TEST(PromptListWindow, FollowsTheHighlightedEntryMovingAsLittleAsPossible) {
    struct Step {
        std::size_t highlighted, first, end;
    };
    ListWindow window;
    const Step steps[] = {{0, 0, 3}, {2, 0, 3}, {3, 1, 4}, {5, 3, 6}, {4, 3, 6}, {2, 2, 5}, {9, 7, 10}, {0, 0, 3}};
    for (const auto& step : steps) {
        window.follow(step.highlighted, 10, 3);
        EXPECT_EQ(window.first(), step.first) << step.highlighted;
        EXPECT_EQ(window.end(), step.end) << step.highlighted;
    }
}

TEST(PromptListWindow, ShowsEverythingThatFitsAndAtLeastOneEntry) {
    ListWindow window;
    window.follow(7, 10, 3);
    window.follow(7, 10, 40);  // the terminal grew
    EXPECT_EQ(window.first(), 0u);
    EXPECT_EQ(window.end(), 10u);
    window.follow(4, 10, 0);
    EXPECT_EQ(window.first(), 4u);
    EXPECT_EQ(window.end(), 5u);
}

TEST(PromptDisplayWidth, CountsColumnsNotBytes) {
    EXPECT_EQ(display_width("my-app"), 6u);
    EXPECT_EQ(display_width("ünïcode"), 7u);
    EXPECT_EQ(display_width("日本"), 4u);
    EXPECT_EQ(display_width("e\xcc\x81"), 1u);  // e and a combining acute accent
    EXPECT_EQ(display_width("\x1b[1m\x1b[32mok\x1b[0m \x1b[2A"), 3u);
    EXPECT_EQ(display_width("\xff"), 1u);
}

const Theme plain(false);
const Theme colored(true);

TEST(PromptTheme, DrawsTheSameLinesWithAndWithoutColours) {
    struct Case {
        std::string (*draw)(const Theme&);
        std::string plain, colored;
    };
    const Case cases[] = {
        {[](const Theme& t) { return t.question("Project name", "kavri-app"); }, "? Project name (kavri-app) › ",
         "\x1b[1m\x1b[33m?\x1b[0m \x1b[1mProject name\x1b[0m \x1b[2m(kavri-app)\x1b[0m \x1b[2m›\x1b[0m "},
        {[](const Theme& t) { return t.question("Pick", ""); }, "? Pick › ",
         "\x1b[1m\x1b[33m?\x1b[0m \x1b[1mPick\x1b[0m \x1b[2m›\x1b[0m "},
        {[](const Theme& t) { return t.rejection("no"); }, "✘ no", "\x1b[31m✘ no\x1b[0m"},
        {[](const Theme& t) { return t.entry("npm", true); }, "❯ npm", "\x1b[1m\x1b[32m❯ npm\x1b[0m"},
        // Only the highlighted entry stands out.
        {[](const Theme& t) { return t.entry("npm", false); }, "  npm", "  npm"},
        {[](const Theme& t) { return t.answered("Project name", "my-app"); }, "✔ Project name · my-app",
         "\x1b[32m✔\x1b[0m \x1b[1mProject name\x1b[0m \x1b[2m·\x1b[0m \x1b[32mmy-app\x1b[0m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.draw(plain), c.plain);
        EXPECT_EQ(c.draw(colored), c.colored);
    }
}

TEST(PromptScreen, ReplacesTheLastFrameInPlace) {
    Screen screen;
    EXPECT_EQ(screen.draw({{"? Name › ab"}, 0, 10}, 80), "\r\x1b[J? Name › ab\r\x1b[10C");
    EXPECT_EQ(screen.draw({{"? Name › ab", "✘ bad"}, 0, 9}, 80), "\r\x1b[J? Name › ab\n✘ bad\x1b[1A\r\x1b[9C");
    EXPECT_EQ(screen.settle("✔ Name · ab"), "\r\x1b[J✔ Name · ab\n");
    EXPECT_EQ(screen.draw({{"? Pick › ", "❯ a", "  b"}, 0, 9}, 80), "\r\x1b[J? Pick › \n❯ a\n  b\x1b[2A\r\x1b[9C");
    EXPECT_EQ(screen.draw({{"? Pick › ", "  a", "❯ b"}, 0, 9}, 80), "\r\x1b[J? Pick › \n  a\n❯ b\x1b[2A\r\x1b[9C");
    EXPECT_EQ(screen.leave(), "\x1b[2B\n");
}

TEST(PromptScreen, CountsTheRowsOfWrappedLines) {
    Screen screen;
    // 25 columns on a 10-column terminal: three rows, the cursor on the second.
    EXPECT_EQ(screen.draw({{std::string(25, 'x'), "next"}, 0, 12}, 10),
              "\r\x1b[J" + std::string(25, 'x') + "\nnext\x1b[2A\r\x1b[2C");
    EXPECT_EQ(screen.draw({{"short"}, 0, 5}, 10), "\x1b[1A\r\x1b[Jshort\r\x1b[5C");
    // A cursor after a line that fills its row exactly goes to the next row.
    EXPECT_EQ(screen.draw({{std::string(10, 'x')}, 0, 10}, 10), "\r\x1b[J" + std::string(10, 'x') + "\n\r");
    EXPECT_EQ(screen.settle("done"), "\x1b[1A\r\x1b[Jdone\n");
}

TEST(PromptScreen, AWideCharacterThatDoesNotFitStartsTheNextRow) {
    const std::string wide = "\xE6\xBC\xA2";  // U+6F22, two columns
    const struct {
        std::string line;
        std::size_t cursor, columns;
        LineLayout layout;
    } cases[] = {
        {"ab" + wide, 4, 3, {2, 1, 2}},         // no room in the last column: wraps, cursor after it
        {"ab" + wide, 2, 3, {2, 1, 0}},         // the cursor on the wrapped character
        {"a" + wide, 3, 3, {1, 1, 0}},          // fills its row: the cursor goes to the next one
        {wide + wide + wide, 6, 5, {2, 1, 2}},  // 2 + 2 fit, the third wraps
        {"", 0, 5, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto layout = lay_out(c.line, c.cursor, c.columns);
        EXPECT_EQ(layout.rows, c.layout.rows) << c.line;
        EXPECT_EQ(layout.cursor_row, c.layout.cursor_row) << c.line;
        EXPECT_EQ(layout.cursor_column, c.layout.cursor_column) << c.line;
    }
}

TEST(PromptScreen, MeasuresTheFrameOnScreenAgainAfterAResize) {
    Screen screen;
    // 12 columns wide, drawn at 20 columns: one row, cursor at its end.
    EXPECT_EQ(screen.draw({{std::string(12, 'x')}, 0, 12}, 20), "\r\x1b[J" + std::string(12, 'x') + "\r\x1b[12C");
    // At 5 columns the terminal shows it as three rows, the cursor on the third.
    EXPECT_EQ(screen.draw({{"ok"}, 0, 2}, 5), "\x1b[2A\r\x1b[Jok\r\x1b[2C");
}

const Validator lowercase_only = [](std::string_view answer) -> std::optional<std::string> {
    for (const char c : answer)
        if (c < 'a' || c > 'z') return "only lowercase letters";
    return std::nullopt;
};

// The prompt's answer after the keys of `bytes`, or nothing if it still waits.
template <class Prompt>
std::optional<typename Prompt::Value> answer_after(Prompt& prompt, std::string_view bytes) {
    for (const auto& k : keys_of(bytes))
        if (auto answer = prompt.handle(k)) return answer;
    return std::nullopt;
}

TEST(PromptText, AnswersWithTheEditedTextOrTheDefault) {
    struct Case {
        std::string bytes, expected;
    };
    const Case cases[] = {
        {"\r", "kavri-app"},
        {"my-app\r", "my-app"},
        {"my-äpp\x7f\x7f\x7f"
         "app\r",
         "my-app"},
        {"ap\x1b[Dx\x1b[C!\r", "axp!"},
        {"bc\x01"
         "a\x05"
         "d\r",
         "abcd"},
        {"abc\x1b[H\x1b[3~\x1b[F\x1b[D\x1b[3~\r", "b"},
        {"x\x7f\x7f\r", "kavri-app"},
        {"  \r", "  "},  // blanks are an answer; trimming is the caller's business
        {"a\tb\x1b[1;5Cc\r", "abc"},
    };
    for (const auto& c : cases) {
        TextPrompt prompt("Project name", "kavri-app", nullptr);
        EXPECT_EQ(answer_after(prompt, c.bytes), c.expected) << c.bytes;
    }
}

TEST(PromptText, AsksAgainWithTheValidatorsMessageUntilAnAnswerPasses) {
    TextPrompt prompt("Package name", "My+App", lowercase_only);
    EXPECT_FALSE(answer_after(prompt, "\r"));  // the default is checked too
    EXPECT_EQ(prompt.frame(plain, {24, 80}).lines,
              (std::vector<std::string>{"? Package name (My+App) › ", "✘ only lowercase letters"}));
    EXPECT_FALSE(answer_after(prompt, "ab1\r"));
    EXPECT_EQ(prompt.frame(plain, {24, 80}).lines.at(0), "? Package name (My+App) › ab1");
    EXPECT_EQ(answer_after(prompt, "\x7f\r"), "ab");
    EXPECT_EQ(prompt.frame(plain, {24, 80}).lines.size(), 1u);
}

TEST(PromptText, PlacesTheCursorByColumns) {
    TextPrompt prompt("Name", "", nullptr);
    (void)answer_after(prompt, "日本é\x1b[D");
    const Frame frame = prompt.frame(colored, {24, 80});
    EXPECT_EQ(frame.lines.size(), 1u);
    EXPECT_EQ(frame.cursor_column, display_width("? Name › ") + 4);
    EXPECT_EQ(prompt.answered(plain, "日本é"), "✔ Name · 日本é");
}

TEST(PromptSelect, MovesTheHighlightAndChoosesWithEnter) {
    struct Case {
        std::string bytes;
        std::size_t expected;
    };
    const Case cases[] = {
        {"\r", 0},
        {"\x1b[B\r", 1},
        {"\x1b[B\x1b[B\x1b[A\r", 1},
        {"jjk\r", 1},
        {"\x1b[A\r", 3},
        {"\x1b[B\x1b[B\x1b[B\x1b[B\r", 0},
        {"\x1b"
         "q\r",
         0},
        {"\x1bOB\r", 1},
    };
    for (const auto& c : cases) {
        SelectPrompt prompt("Choose", {"a", "b", "c", "d"});
        EXPECT_EQ(answer_after(prompt, c.bytes), c.expected) << c.bytes;
    }
}

TEST(PromptSelect, HasNoWayOutWithoutAChoice) {
    SelectPrompt prompt("Choose", {"a", "b"});
    EXPECT_FALSE(answer_after(prompt, "\x1b"));
    EXPECT_FALSE(answer_after(prompt, "q\x04\x1b[3~"));
    EXPECT_EQ(answer_after(prompt, "\r"), 0u);
}

TEST(PromptSelect, KeepsTheQuestionOnScreenWhenEntriesWrap) {
    SelectPrompt prompt("Choose your UI template",
                        {"Vanilla", "Yew - (https://yew.rs/)", "Leptos - (https://leptos.dev/)",
                         "Sycamore - (https://sycamore.dev/)", "Dioxus - (https://dioxuslabs.com/)"});
    const Theme plain(false);
    // 30 columns: the longer entries take two rows each, the question one.
    const Frame frame = prompt.frame(plain, {5, 30});
    EXPECT_EQ(frame.lines,
              (std::vector<std::string>{"? Choose your UI template › ", "❯ Vanilla", "  Yew - (https://yew.rs/)"}));
    std::size_t rows = 0;
    for (const auto& line : frame.lines) rows += lay_out(line, 0, 30).rows;
    EXPECT_LE(rows, 5u);
}

TEST(PromptSelect, ScrollsALongListWithinTheTerminalHeight) {
    SelectPrompt prompt("Choose", {"a", "b", "c", "d", "e", "f"});
    EXPECT_EQ(prompt.frame(plain, {4, 80}).lines, (std::vector<std::string>{"? Choose › ", "❯ a", "  b", "  c"}));
    (void)answer_after(prompt, "jjjj");
    EXPECT_EQ(prompt.frame(plain, {4, 80}).lines, (std::vector<std::string>{"? Choose › ", "  c", "  d", "❯ e"}));
    (void)answer_after(prompt, "k");
    EXPECT_EQ(prompt.frame(plain, {4, 80}).lines, (std::vector<std::string>{"? Choose › ", "  c", "❯ d", "  e"}));
    (void)answer_after(prompt, "kkkk");  // wraps round to the last entry
    EXPECT_EQ(prompt.frame(plain, {4, 80}).lines, (std::vector<std::string>{"? Choose › ", "  d", "  e", "❯ f"}));
    EXPECT_EQ(prompt.frame(plain, {1, 80}).lines, (std::vector<std::string>{"? Choose › ", "❯ f"}));
    EXPECT_EQ(prompt.answered(plain, 5), "✔ Choose · f");
}

TEST(PromptConfirm, TakesASingleKey) {
    struct Case {
        std::string bytes;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"y", true}, {"Y", true},  {"n", false}, {"N", false}, {"\r", false},
        {"x", {}},   {"\x1b", {}}, {" ", {}},    {"es", {}},   {"qy", true},
    };
    const ConfirmPrompt prompt("Overwrite?");
    for (const auto& c : cases) EXPECT_EQ(answer_after(prompt, c.bytes), c.expected) << c.bytes;
    EXPECT_EQ(prompt.frame(plain, {24, 80}).lines, (std::vector<std::string>{"? Overwrite? (y/N) › "}));
    EXPECT_EQ(prompt.answered(plain, true), "✔ Overwrite? · yes");
    EXPECT_EQ(prompt.answered(plain, false), "✔ Overwrite? · no");
}

// Standard error replaced by a pipe for the life of the object.
class StderrIntoPipe {
public:
    StderrIntoPipe() {
        EXPECT_EQ(::pipe(fds_), 0);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(fds_[1], STDERR_FILENO);
    }
    ~StderrIntoPipe() {
        ::dup2(saved_, STDERR_FILENO);
        for (const int fd : {saved_, fds_[0], fds_[1]}) ::close(fd);
    }

private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

TEST(PromptTerminal, FailsAtOnceWhenStandardErrorIsNotATerminal) {
    StderrIntoPipe redirected;
    Prompter& prompter = terminal_prompter();
    const auto text = prompter.text("Project name", "kavri-app", nullptr);
    const auto selected = prompter.select("Choose", {"a"});
    const auto confirmed = prompter.confirm("Overwrite?");
    ASSERT_FALSE(text);
    ASSERT_FALSE(selected);
    ASSERT_FALSE(confirmed);
    for (const auto* error : {&text.error(), &selected.error(), &confirmed.error()})
        EXPECT_EQ(error->message(), "not a terminal");
}

}  // namespace
}  // namespace kavri::prompt
