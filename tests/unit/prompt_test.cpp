#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "prompt/confirm_prompt.h"
#include "prompt/key_queue.h"
#include "prompt/keys.h"
#include "prompt/line_editor.h"
#include "prompt/list_window.h"
#include "prompt/prompter.h"
#include "prompt/screen.h"
#include "prompt/select_prompt.h"
#include "prompt/text_prompt.h"
#include "prompt/text_width.h"
#include "prompt/theme.h"
#include "sys/locale.h"
#include "utils/utf8.h"

namespace kavri::prompt {
namespace {

// The keys that a run of bytes decodes into, as the terminal reader has
// them when no more input is coming.
std::vector<Key> keys_of(std::string_view bytes) {
    // Without settle, a trailing ESC or half a character would stay in the queue waiting for more
    // bytes and would be missing from the result.
    KeyQueue queue;
    queue.feed(bytes);
    queue.settle();
    std::vector<Key> keys;
    while (auto key = queue.take()) keys.push_back(std::move(*key));
    return keys;
}

template <class Prompt>
void type_keys(Prompt& prompt, std::string_view bytes) {
    // Drops the answers and goes on, so keys after an Enter still reach the prompt; answer_after
    // stops there instead.
    for (const auto& key : keys_of(bytes)) (void)prompt.handle(key);
}

// What a terminal sends for Alt and the key: ESC, then the key.
std::string with_alt(char key) {
    return std::string("\x1b") + key;
}

TEST(PromptDecodeKey, RecognisesKeysAndTheirLengths) {
    using enum KeyKind;
    constexpr unsigned alt = modifier::alt, ctrl = modifier::ctrl;
    struct Case {
        std::string bytes;
        KeyKind kind;
        // Bytes taken from the front of the input, not characters: `é!` gives 2 and leaves the `!`
        // for the next call.
        std::size_t length;
        std::string text = {};
        unsigned modifiers = modifier::none;
    };
    // In `ESC [ 1 ; n` sequences the number is one more than the sum of Shift 1, Alt 2 and Ctrl 4.
    // So 5 is Ctrl, 3 is Alt, and 7 is 1 + 2 + 4, Alt with Ctrl; 2 is Shift, which is ignored. An
    // unknown sequence is still consumed whole as Other, so its tail does not turn up as typed
    // text.
    const Case cases[] = {
        {"a", Character, 1, "a"},
        {"é!", Character, 2, "é"},
        {"€", Character, 3, "€"},
        {"😀", Character, 4, "😀"},
        {"\r", Enter, 1},
        {"\n", Enter, 1},
        {"\x7f", Backspace, 1},
        {"\x08", Backspace, 1},
        {"\x01", Home, 1},   // Ctrl-A
        {"\x05", End, 1},    // Ctrl-E
        {"\x02", Left, 1},   // Ctrl-B
        {"\x06", Right, 1},  // Ctrl-F
        {"\x10", Up, 1},     // Ctrl-P
        {"\x0e", Down, 1},   // Ctrl-N
        {"\x03", Interrupt, 1},
        {"\x17", Control, 1, "w"},
        {"\x15", Control, 1, "u"},
        {"\x0b", Control, 1, "k"},
        {"\x19", Control, 1, "y"},
        {"\x14", Control, 1, "t"},
        {"\x04", Control, 1, "d"},
        {"\x1b[A", Up, 3},
        {"\x1b[B", Down, 3},
        {"\x1b[C", Right, 3},
        {"\x1b[Dx", Left, 3},
        {"\x1bOA", Up, 3},
        {"\x1bOH", Home, 3},
        {"\x1bOF", End, 3},
        {"\x1b[H", Home, 3},
        {"\x1b[1~", Home, 4},
        {"\x1b[7~", Home, 4},
        {"\x1b[F", End, 3},
        {"\x1b[4~", End, 4},
        {"\x1b[8~", End, 4},
        {"\x1b[3~", Delete, 4},
        {"\x1b[5~", PageUp, 4},
        {"\x1b[6~", PageDown, 4},
        {"\x1b[1;5C", Right, 6, "", ctrl},  // xterm's Ctrl-Right
        {"\x1b[1;5D", Left, 6, "", ctrl},
        {"\x1b[1;3D", Left, 6, "", alt},  // Alt-Left
        {"\x1b[1;2D", Left, 6},           // Shift is not told apart
        {"\x1b[1;7H", Home, 6, "", alt | ctrl},
        {"\x1b[3;5~", Delete, 6, "", ctrl},
        {"\x1bOd", Left, 3, "", ctrl},            // rxvt's Ctrl-Left
        {"\x1b[7^", Home, 4, "", ctrl},           // rxvt's Ctrl-Home
        {with_alt('b'), Character, 2, "b", alt},  // Alt-B
        {with_alt('f'), Character, 2, "f", alt},
        {with_alt('d'), Character, 2, "d", alt},
        {"\x1bé", Character, 3, "é", alt},
        {"\x1b\x7f", Backspace, 2, "", alt},  // Alt-Backspace
        {"\x1b\x08", Backspace, 2, "", alt},
        {"\x1b[200~x", PasteStart, 6},
        {"\x1b[200^", Other, 6},  // no paste: the keys after it stay keys
        {"\x1b[200;5~", Other, 8},
        {"\x1b[201~", Other, 6},  // the end of a paste that never began
        {"\x1b[?25h", Other, 6},
        {"\x1b[2;2;2~", Other, 8},
        {"\x1b\x1b[A", Escape, 1},
        {"\x1b\x03", Escape, 1},  // the Ctrl-C after it stays a key of its own
        {"\x1b\r", Escape, 1},
        {"\t", Other, 1},
        {std::string(1, '\0'), Other, 1},
        {"\x1c", Other, 1},
        {"\xc2\x85", Other, 2},  // a C1 control
        {"\xff", Other, 1},
        {"\x1b\xff", Other, 2},
        {"\xe2\x82z", Other, 2},  // a broken sequence
    };
    for (const auto& c : cases) {
        // `true` says that more input may come. Each case here must decode even so, because its
        // bytes already settle what the key is.
        const auto decoded = decode_key(c.bytes, true);
        ASSERT_TRUE(decoded) << c.bytes;
        EXPECT_EQ(decoded->key, (Key{c.kind, c.text, c.modifiers})) << c.bytes;
        EXPECT_EQ(decoded->length, c.length) << c.bytes;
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
        // The kind that results once no more bytes can come.
        KeyKind without_more;
    };
    const Case cases[] = {
        {"\x1b", KeyKind::Escape},    {"\x1b[", KeyKind::Other},    {"\x1b[1", KeyKind::Other},
        {"\x1bO", KeyKind::Other},    {"\xe2\x82", KeyKind::Other}, {"\xf0\x9f\x98", KeyKind::Other},
        {"\x1b[200", KeyKind::Other}, {"\x1b\xc3", KeyKind::Other},
    };
    for (const auto& c : cases) {
        // The same bytes give no key while more may follow, and one key covering all of them when
        // not. A lone ESC is then the Escape key; the other fragments become Other.
        EXPECT_FALSE(decode_key(c.bytes, true)) << c.bytes;
        const auto decoded = decode_key(c.bytes, false);
        ASSERT_TRUE(decoded) << c.bytes;
        EXPECT_EQ(decoded->key.kind, c.without_more) << c.bytes;
        EXPECT_EQ(decoded->length, c.bytes.size()) << c.bytes;
    }
    // No bytes are no key, rather than an error or an Other.
    EXPECT_FALSE(decode_key("", true));
}

TEST(PromptKeyQueue, KeepsKeysTypedAheadInOrder) {
    // One read can hold several keys; the arrow's three bytes give a single Down between the
    // characters.
    EXPECT_EQ(keys_of("ab\r\x1b[Bd"), (std::vector<Key>{{KeyKind::Character, "a"},
                                                        {KeyKind::Character, "b"},
                                                        {KeyKind::Enter},
                                                        {KeyKind::Down},
                                                        {KeyKind::Character, "d"}}));
    // Repeated Enters are not merged.
    EXPECT_EQ(keys_of("\r\r\r"), (std::vector<Key>(3, {KeyKind::Enter})));
}

TEST(PromptKeyQueue, TakesAPasteAsOneKeyOfTextHoweverTheReadsCutIt) {
    // Line ends, a tab, an escape sequence's ESC, a Ctrl-C and a C1 control
    // are dropped; the Ctrl-C inside the paste interrupts nothing.
    const std::string input = "\x1b[200~my\r\napp\t\x1b[1m\x03\xc2\x85é\x1b[201~\r";
    // Walking through the input: `my`, then the line end dropped, `app`, the tab dropped, `[1m`
    // left over from the sequence that lost its ESC, the two control characters dropped, then é.
    // The `\r` after the end mark is an ordinary Enter again.
    const std::vector<Key> expected = {{KeyKind::Paste, "myapp[1mé"}, {KeyKind::Enter}};
    // Cuts at both ends, where one feed is empty, and at each byte between, so the paste marks and
    // é are split too. No settle is needed, since the input ends in a complete key.
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
        KeyQueue queue;
        queue.feed(std::string_view(input).substr(0, cut));
        queue.feed(std::string_view(input).substr(cut));
        std::vector<Key> keys;
        while (auto key = queue.take()) keys.push_back(std::move(*key));
        EXPECT_EQ(keys, expected) << cut;
    }
    KeyQueue bytewise;
    for (const char byte : input) bytewise.feed(std::string_view(&byte, 1));
    // Just the paste is taken here; it is the key that depends on bytes being held over from one
    // feed to the next.
    EXPECT_EQ(bytewise.take(), expected[0]);
    // A paste without text still comes out as a key.
    EXPECT_EQ(keys_of("\x1b[200~\x1b[201~"), (std::vector<Key>{{KeyKind::Paste, ""}}));
}

TEST(PromptKeyQueue, ACtrlCGoesBeforeEveryKeyStillWaiting) {
    KeyQueue queue;
    queue.feed("abc\r\x1b[200~pasted\x1b[201~");
    queue.feed("def\x03ghi");
    queue.feed("\r");
    // The interrupt is the one key to come out: neither the keys and the paste before it nor the
    // `ghi` and Enter fed after it are delivered.
    EXPECT_EQ(queue.take(), Key{KeyKind::Interrupt});
    EXPECT_FALSE(queue.take());
}

TEST(PromptKeyQueue, ACutSequenceWaitsForTheRestUntilSettled) {
    KeyQueue queue;
    queue.feed("a\x1b");
    EXPECT_EQ(queue.take(), (Key{KeyKind::Character, "a"}));
    // A complete key is handed out first; the ESC behind it stays and is reported as cut short, so
    // a caller can tell that waiting for more bytes is worthwhile.
    EXPECT_TRUE(queue.cut_short());
    EXPECT_FALSE(queue.take());
    // The ESC already held and two further feeds together make one Ctrl-Left.
    queue.feed("[1;5");
    queue.feed("D");
    EXPECT_EQ(queue.take(), (Key{KeyKind::Left, "", modifier::ctrl}));
    queue.feed("\x1b");
    // Settling decides the open question: with nothing behind it, the ESC is the Escape key.
    queue.settle();
    EXPECT_FALSE(queue.cut_short());
    EXPECT_EQ(queue.take(), Key{KeyKind::Escape});
    // A paste whose end has not come yet is no cut sequence: it may take long.
    queue.feed("\x1b[200~abc\x1b[20");
    // Here even the end mark is cut in half, yet the queue does not count as cut short. Settling
    // it as a stray key would break the paste.
    EXPECT_FALSE(queue.cut_short());
    EXPECT_FALSE(queue.take());
    queue.feed("1~");
    EXPECT_EQ(queue.take(), (Key{KeyKind::Paste, "abc"}));
}

// The cursor moves and erases by character, whatever its length in bytes: `añ€b` loses the three
// bytes of € and then the two of ñ, which leaves `ab`.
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

// Covers the empty line and both ends of a line with one two-byte character, where a step by bytes
// would leave half of it.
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

// Without colours the lines hold no escape sequences, so tests can compare them as readable text.
const Theme plain(false);

// Bytes written as hex pairs, as a fuzzer reports them.
std::string from_hex(std::string_view hex) {
    std::string bytes;
    // Steps by three to skip the blank after each pair: `1b 5b 44` is read at 0, 3 and 6 and gives
    // ESC [ D. A single digit left at the end is ignored.
    for (std::size_t at = 0; at + 1 < hex.size(); at += 3) bytes += static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
    return bytes;
}

std::string repeated(std::string_view hex, std::size_t times) {
    std::string bytes;
    // Joins copies of the decoded bytes, so the caller needs no separator between them.
    for (std::size_t i = 0; i < times; ++i) bytes += from_hex(hex);
    return bytes;
}

TEST(PromptFuzzFindings, TheKeysThatBrokeThePromptsNoLongerDo) {
    struct Case {
        std::string name;
        std::string bytes;
        std::size_t columns;
        std::string text;  // the line after the keys, when the case is about it
    };
    // The question takes 29 columns and `my-awesome-desktop-app` 22, too much for 40, so the line
    // has to be shown in part. In the last case Ctrl-U and two Ctrl-Y double the text: from 2
    // bytes, 27 rounds would reach 268,435,456 without a cap.
    const Case cases[] = {
        {"the line keeps within its room (40 columns)", "my-awesome-desktop-app" + repeated("1b 5b 44", 11), 40, ""},
        {"the line keeps within its room (80 columns)", std::string(120, 'a') + from_hex("1b 5b 48") + repeated("1b 5b 43", 60), 80, ""},
        {"an insert before a mark ends after the cluster", from_hex("cc 81 1b 5b 48 65 78"), 80, "e\u0301x"},
        {"the cursor column is measured as one string", from_hex("cc 81 ef b8 8f"), 80, "\u0301\uFE0F"},
        {"kill and yank stop at the cap", "ab" + repeated("15 19 19", 27), 80, ""},
    };
    for (const auto& c : cases) {
        TextPrompt prompt("Project name", "kavri-app", nullptr);
        for (const auto& key : keys_of(c.bytes)) (void)prompt.handle(key);
        const Frame frame = prompt.frame(plain, {24, c.columns});
        // The last column is kept free, even when the text has to be shown in part to manage it.
        EXPECT_LE(display_width(frame.lines[0]), c.columns - 1) << c.name;
        // Measuring the text before the cursor apart from the rest can give a different width than
        // the whole line, which would put the cursor past its end.
        EXPECT_LE(frame.cursor_column, display_width(frame.lines[0])) << c.name;
        EXPECT_LE(prompt.editor().text().size(), LineEditor::capacity) << c.name;
        if (!c.text.empty()) {
            EXPECT_EQ(prompt.editor().text(), c.text) << c.name;
        }
    }
    // A byte that cannot end ESC O is a key of its own (a Ctrl-C then goes before the rest).
    EXPECT_EQ(keys_of(from_hex("1b 4f 03")), (std::vector<Key>{{KeyKind::Interrupt}}));
    // The second ESC starts a sequence of its own, so the broken one ends as Other and the arrow
    // after it is not lost.
    EXPECT_EQ(keys_of(from_hex("1b 4f 1b 5b 41")), (std::vector<Key>{{KeyKind::Other}, {KeyKind::Up}}));
}

TEST(PromptLineEditor, RefusesWhatPassesTheCapAndSaysSo) {
    LineEditor editor;
    // Leaves room for exactly one byte.
    editor.insert(std::string(LineEditor::capacity - 1, 'a'));
    EXPECT_FALSE(editor.refused());
    editor.insert("é");  // two bytes: the character is left out whole
    EXPECT_TRUE(editor.refused());
    EXPECT_EQ(editor.text().size(), LineEditor::capacity - 1);
    // This byte fits, so the line is now exactly full and the earlier refusal is forgotten.
    editor.insert("b");
    EXPECT_FALSE(editor.refused());
    // Kills the full line, so the first yank fills it again exactly and the second finds no room.
    editor.kill_to_start();
    editor.yank();
    editor.yank();
    EXPECT_TRUE(editor.refused());
    EXPECT_EQ(editor.text().size(), LineEditor::capacity);
    TextPrompt prompt("Name", "", nullptr);
    // Twenty rounds of doubling run the line into the cap, and the frame then asks for the bell.
    // The Left below inserts nothing and clears it.
    type_keys(prompt, "ab" + repeated("15 19 19", 20) + "c");
    EXPECT_TRUE(prompt.frame(plain, {24, 80}).bell);
    type_keys(prompt, "\x1b[D");
    EXPECT_FALSE(prompt.frame(plain, {24, 80}).bell);
}

TEST(PromptText, EscapeCancelsAndCtrlDOnAnEmptyLineEndsTheInput) {
    TextPrompt prompt("Name", "", nullptr);
    const Key ctrl_d{KeyKind::Control, "d"};
    // Ctrl-D has two meanings, told apart by the line: it ends the input when the line is empty
    // and deletes a character otherwise.
    EXPECT_TRUE(prompt.ends_input(ctrl_d));
    // Leaves the cursor on `b`, the character that Ctrl-D then removes.
    type_keys(prompt, "ab\x1b[D");
    EXPECT_FALSE(prompt.ends_input(ctrl_d));
    (void)prompt.handle(ctrl_d);  // deletes the character under the cursor
    EXPECT_EQ(prompt.editor().text(), "a");
    EXPECT_EQ(keys_of("\x1b"), (std::vector<Key>{{KeyKind::Escape}}));
}

TEST(PromptListWindow, FollowsTheHighlightedEntryMovingAsLittleAsPossible) {
    struct Step {
        std::size_t highlighted, first, end;
    };
    ListWindow window;
    // Ten entries and room for three; end is one past the last shown. Going to 3 moves the window
    // by one to 1..4, going from 5 to 4 moves nothing, and going up to 2 makes 2 the first entry.
    // Jumps to 9 and 0 stop at the ends of the list.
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
    // The window had started at 5 or later; with room for 40 it must go back to the top rather
    // than leave rows empty.
    window.follow(7, 10, 40);  // the terminal grew
    EXPECT_EQ(window.first(), 0u);
    EXPECT_EQ(window.end(), 10u);
    // No room still counts as room for one entry, the highlighted one.
    window.follow(4, 10, 0);
    EXPECT_EQ(window.first(), 4u);
    EXPECT_EQ(window.end(), 5u);
}

// Wide characters take two columns, a combining mark none, and escape sequences none: the last
// styled string counts `ok` and a blank, 3. An invalid byte counts as one column.
TEST(PromptDisplayWidth, CountsColumnsNotBytes) {
    EXPECT_EQ(display_width("my-app"), 6u);
    EXPECT_EQ(display_width("ünïcode"), 7u);
    EXPECT_EQ(display_width("日本"), 4u);
    EXPECT_EQ(display_width("e\xcc\x81"), 1u);  // e and a combining acute accent
    EXPECT_EQ(display_width("\x1b[1m\x1b[32mok\x1b[0m \x1b[2A"), 3u);
    EXPECT_EQ(display_width("\xff"), 1u);
}

const Theme colored(true);

TEST(PromptTheme, DrawsTheSameLinesWithAndWithoutColours) {
    struct Case {
        std::string (*draw)(const Theme&);
        std::string plain, colored;
    };
    // Removing the escape sequences from the coloured text has to give the plain one. An empty
    // default drops its brackets and the blank with them, as `Pick` shows.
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
    EXPECT_EQ(screen.draw({{"? Name › ab"}, 0, 10}, 80), "\r\x1b[2K? Name › ab\r\x1b[10C");
    EXPECT_EQ(screen.draw({{"? Name › ab", "✘ bad"}, 0, 9}, 80),
              "\r\x1b[2K? Name › ab\n\x1b[2K✘ bad\x1b[1A\r\x1b[9C");
    // Fewer rows than before: what is left of the old frame goes from the row below.
    EXPECT_EQ(screen.draw({{"? Name › abc"}, 0, 11}, 80), "\r\x1b[2K? Name › abc\n\x1b[J\x1b[1A\r\x1b[11C");
    EXPECT_EQ(screen.settle("✔ Name · abc"), "\r\x1b[2K✔ Name · abc\n");
    EXPECT_EQ(screen.draw({{"? Pick › ", "❯ a", "  b"}, 0, 9}, 80),
              "\r\x1b[2K? Pick › \n\x1b[2K❯ a\n\x1b[2K  b\x1b[2A\r\x1b[9C");
    EXPECT_EQ(screen.settled("✘ Pick › "), "\r\x1b[2K✘ Pick › \n\x1b[J");
    // The same rows: only the lines that changed, and the cursor back.
    EXPECT_EQ(screen.draw({{"? Pick › ", "  a", "❯ b"}, 0, 9}, 80), "\x1b[1B\r  a\x1b[1B\r❯ b\x1b[2A\x1b[6C");
    EXPECT_EQ(screen.leave(), "\x1b[2B\n");
}

TEST(PromptScreen, PatchesOnlyTheEndOfALineThatChanged) {
    struct Step {
        Frame frame;
        std::size_t columns;
        std::string bytes;
    };
    const std::string wide = "\xE6\xBC\xA2";  // U+6F22, two columns
    const std::vector<Step> steps = {
        {{{"? Name › "}, 0, 9}, 80, "\r\x1b[2K? Name › \r\x1b[9C"},
        {{{"? Name › a"}, 0, 10}, 80, "a"},  // typed at the end: the character alone
        {{{"? Name › ab"}, 0, 11}, 80, "b"},
        {{{"? Name › a"}, 0, 10}, 80, "\b\x1b[K"},  // Backspace
        {{{"? Name › a"}, 0, 9}, 80, "\b"},         // Left
        {{{"? Name › xa"}, 0, 10}, 80, "xa\b"},     // typed before the end
        {{{"? Name › xa", "✘ bad"}, 0, 9}, 80, "\r\x1b[2K? Name › xa\n\x1b[2K✘ bad\x1b[1A\r\x1b[9C"},
        {{{"? Name › xa", "✘ bad!"}, 0, 9}, 80, "\x1b[1B\x1b[4D!\x1b[1A\x1b[3C"},
        // A wide character is written with the line's end erased after it,
        // and the cursor placed from the row's start.
        {{{"? Name › xa" + wide, "✘ bad!"}, 0, 13}, 80, "\x1b[2C" + wide + "\x1b[K\r\x1b[13C"},
        // A line after one the terminal may measure otherwise is written whole.
        {{{"? Name › xa" + wide + "b", "✘ bad!"}, 0, 14}, 80, "\r? Name › xa" + wide + "b\x1b[K\r\x1b[14C"},
        // A narrower width: drawn again below the frame's first row, kept blank.
        {{{"? Name › xa"}, 0, 11}, 40, "\r\x1b[39X\x1b[39C\x1b[X\n\x1b[2K? Name › xa\r\x1b[11C"},
        {{{"? Name › xa"}, 0, 11, true}, 40, "\a"},
    };
    Screen screen;
    for (const auto& step : steps) EXPECT_EQ(screen.draw(step.frame, step.columns), step.bytes) << step.bytes;
    // A colour that is open where the lines part is written again.
    Screen painted;
    (void)painted.draw({{"? \x1b[2m(abc)\x1b[0m › "}, 0, 10}, 80);
    EXPECT_EQ(painted.draw({{"? \x1b[2m(abd)\x1b[0m › "}, 0, 10}, 80), "\x1b[8D\x1b[2m(abd)\x1b[0m › ");
}

TEST(PromptScreen, CountsTheRowsOfWrappedLines) {
    Screen screen;
    // 25 columns on a 10-column terminal: three rows, the cursor on the second.
    // The rest of a wrapped line's last row is erased too.
    EXPECT_EQ(screen.draw({{std::string(25, 'x'), "next"}, 0, 12}, 10),
              "\r\x1b[2K" + std::string(25, 'x') + "\x1b[K\n\x1b[2Knext\x1b[2A\r\x1b[2C");
    // The cursor was left on the second row, so drawing first goes up one to reach the top of the
    // old frame.
    EXPECT_EQ(screen.draw({{"short"}, 0, 5}, 10), "\x1b[1A\r\x1b[2Kshort\n\x1b[J\x1b[1A\r\x1b[5C");
    // A cursor after a line that fills its row exactly goes to the next row.
    EXPECT_EQ(screen.draw({{std::string(10, 'x')}, 0, 10}, 10), "\r\x1b[2K" + std::string(10, 'x') + "\n\r");
    // The exactly full line put the cursor one row below its text; going up one reaches the text
    // again, and the spare row is erased.
    EXPECT_EQ(screen.settle("done"), "\x1b[1A\r\x1b[2Kdone\n\x1b[J");
}

TEST(PromptScreen, AWideCharacterThatDoesNotFitStartsTheNextRow) {
    const std::string wide = "\xE6\xBC\xA2";  // U+6F22, two columns
    const struct {
        std::string line;
        std::size_t cursor, columns;
        // The fields are the number of rows, then the cursor's row and column counted from zero.
        LineLayout layout;
    } cases[] = {
        {"ab" + wide, 4, 3, {2, 1, 2}},         // no room in the last column: wraps, cursor after it
        {"ab" + wide, 2, 3, {2, 1, 0}},         // the cursor on the wrapped character
        {"a" + wide, 3, 3, {1, 1, 0}},          // fills its row: the cursor goes to the next one
        {wide + wide + wide, 6, 5, {2, 1, 2}},  // 2 + 2 fit, the third wraps
        {"", 0, 5, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        // With 3 columns, `ab` leaves one free and the character needs two, so it moves down and
        // the cursor after it is at row 1, column 2. A line that just fills its row gives rows 1
        // but cursor row 1, so the cursor's row can lie below the counted rows.
        const auto layout = lay_out(c.line, c.cursor, c.columns);
        EXPECT_EQ(layout.rows, c.layout.rows) << c.line;
        EXPECT_EQ(layout.cursor_row, c.layout.cursor_row) << c.line;
        EXPECT_EQ(layout.cursor_column, c.layout.cursor_column) << c.line;
    }
}

TEST(PromptScreen, MeasuresTheFrameOnScreenAgainAfterAResize) {
    Screen screen;
    // 12 columns wide, drawn at 20 columns: one row, cursor at its end.
    EXPECT_EQ(screen.draw({{std::string(12, 'x')}, 0, 12}, 20), "\r\x1b[2K" + std::string(12, 'x') + "\r\x1b[12C");
    // At 5 columns the terminal shows it as three rows, the cursor on the
    // third; the frame goes below the first of them, kept blank.
    EXPECT_EQ(screen.draw({{"ok"}, 0, 2}, 5), "\x1b[2A\r\x1b[4X\x1b[4C\x1b[X\n\x1b[2Kok\n\x1b[J\x1b[1A\r\x1b[2C");
}

// Returns the message for a refusal and nothing for approval. An empty answer passes, since there
// is no character to object to.
const Validator lowercase_only = [](std::string_view answer) -> std::optional<std::string> {
    for (const char c : answer)
        if (c < 'a' || c > 'z') return "only lowercase letters";
    return std::nullopt;
};

// The prompt's answer after the keys of `bytes`, or nothing if it still waits.
template <class Prompt>
std::optional<typename Prompt::Value> answer_after(Prompt& prompt, std::string_view bytes) {
    // Stops at the first answer, so keys after it never reach the prompt. A refused Enter gives no
    // answer and the loop goes on.
    for (const auto& k : keys_of(bytes))
        if (auto answer = prompt.handle(k)) return answer;
    return std::nullopt;
}

TEST(PromptText, AnswersWithTheEditedTextOrTheDefault) {
    struct Case {
        std::string bytes, expected;
    };
    // Some literals are split because a hex escape takes in every hex digit after it: `\x7f`
    // followed by `app` would read the `a` as part of the number. In the third case the backspaces
    // remove both p and the two-byte ä. An emptied line falls back to the default, while two
    // blanks do not.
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

// Each editing key: the line before it (| marks the cursor), the keys, the
// line after them and the cursor's column in it.
TEST(PromptText, TakesTheEditingKeysOfReadline) {
    struct Case {
        std::string name, before, keys, after;
        std::size_t column;
    };
    // A word is a run of letters and digits, so the dash in `my-app` is a border. Kills in a row
    // join up: two Ctrl-W on `one two three` keep `two three` for one Ctrl-Y. A motion between
    // them starts afresh, so only `one` comes back. Ctrl-T swaps the characters around the cursor,
    // or the last two at the end of the line.
    const Case cases[] = {
        {"Left", "abc|", "\x1b[D", "abc", 2},
        {"Ctrl-B", "abc|", "\x02", "abc", 2},
        {"Right", "a|bc", "\x1b[C", "abc", 2},
        {"Ctrl-F", "a|bc", "\x06", "abc", 2},
        {"Home", "ab|c", "\x1b[H", "abc", 0},
        {"Home (ESC [1~)", "ab|c", "\x1b[1~", "abc", 0},
        {"Home (ESC O H)", "ab|c", "\x1bOH", "abc", 0},
        {"Ctrl-A", "ab|c", "\x01", "abc", 0},
        {"End", "a|bc", "\x1b[F", "abc", 3},
        {"End (ESC [4~)", "a|bc", "\x1b[4~", "abc", 3},
        {"Ctrl-E", "a|bc", "\x05", "abc", 3},
        {"Backspace", "ab|c", "\x7f", "ac", 1},
        {"Delete", "ab|c", "\x1b[3~", "ab", 2},
        {"Ctrl-D", "ab|c", "\x04", "ab", 2},
        {"Alt-B", "my-app two|", with_alt('b'), "my-app two", 7},
        {"Alt-B inside a word", "my-app tw|o", with_alt('b'), "my-app two", 7},
        {"Alt-B twice", "my-app two|", with_alt('b') + with_alt('b'), "my-app two", 3},
        {"Ctrl-Left", "my-app two|", "\x1b[1;5D", "my-app two", 7},
        {"Alt-Left", "my-app two|", "\x1b[1;3D", "my-app two", 7},
        {"Alt-F", "|my-app two", with_alt('f'), "my-app two", 2},
        {"Alt-F between words", "my|-app two", with_alt('f'), "my-app two", 6},
        {"Ctrl-Right", "my|-app two", "\x1b[1;5C", "my-app two", 6},
        {"Ctrl-W", "my-app two|", "\x17", "my-app ", 7},
        {"Ctrl-W after a blank", "my-app |", "\x17", "my-", 3},
        {"Ctrl-W inside a word", "my-ap|p", "\x17", "my-p", 3},
        {"Alt-Backspace", "my-app|", "\x1b\x7f", "my-", 3},
        {"Alt-D", "my|-app two", with_alt('d'), "my two", 2},
        {"Ctrl-Delete", "my|-app two", "\x1b[3;5~", "my two", 2},
        {"Ctrl-U", "my-a|pp", "\x15", "pp", 0},
        {"Ctrl-K", "my-a|pp", "\x0b", "my-a", 4},
        {"Ctrl-Y after Ctrl-K", "my-a|pp", "\x0b\x01\x19", "ppmy-a", 2},
        {"Ctrl-Y after Ctrl-U", "my-a|pp", "\x15\x05\x19", "ppmy-a", 6},
        {"Ctrl-Y after two Ctrl-W", "one two three|", "\x17\x17\x01\x19", "two threeone ", 9},
        {"Ctrl-Y after two Alt-D", "a|b c", with_alt('d') + with_alt('d') + "\x19", "ab c", 4},
        {"Ctrl-Y after kills broken by a motion", "one two|", "\x17\x1b[D\x17\x05\x19", " one", 4},
        {"Ctrl-Y with nothing killed", "ab|", "\x19", "ab", 2},
        {"Ctrl-Y twice", "ab|", "\x17\x19\x19", "abab", 4},
        {"Ctrl-T", "ab|c", "\x14", "acb", 3},
        {"Ctrl-T at the end", "abc|", "\x14", "acb", 3},
        {"Ctrl-T at the start", "|abc", "\x14", "abc", 0},
        {"words of any letters and digits", "café ½42|", "\x17", "café ", 5},
        {"Alt-B over wide letters", "日本 語|", with_alt('b'), "日本 語", 5},
    };
    for (const auto& c : cases) {
        // A new prompt for each case, so text killed in one cannot be yanked in the next.
        TextPrompt prompt("Name", "", nullptr);
        const std::size_t bar = c.before.find('|');
        const std::string right = c.before.substr(bar + 1);
        std::string typed = c.before.substr(0, bar) + right;
        // Types the line without its mark and then walks back over the part to the right of it,
        // one Left for each byte.
        for (std::size_t i = 0; i < right.size(); ++i) typed += "\x1b[D";  // the cases put only ASCII there
        EXPECT_FALSE(answer_after(prompt, typed + c.keys)) << c.name;
        const Frame frame = prompt.frame(plain, {24, 80});
        EXPECT_EQ(frame.lines.at(0), "? Name › " + c.after) << c.name;
        // The frame counts columns from the edge of the screen, so the width of the question is
        // added to the column in the text.
        EXPECT_EQ(frame.cursor_column, display_width("? Name › ") + c.column) << c.name;
    }
}

TEST(PromptText, InsertsAPasteAsTextThatNeverSubmits) {
    TextPrompt prompt("Name", "", nullptr);
    // Three line ends are inside the paste, and none of them submits. The Left at the end shows
    // that keys after the paste act as keys again.
    EXPECT_FALSE(answer_after(prompt, "a-\x1b[200~my\r\napp\r\x1b[201~\x1b[D"));
    EXPECT_EQ(prompt.frame(plain, {24, 80}).lines.at(0), "? Name › a-myapp");
    // The cursor was before the last p, so that is where the `!` goes.
    EXPECT_EQ(answer_after(prompt, "!\r"), "a-myap!p");
}

// Whatever bytes come, cut wherever, the line stays printable UTF-8: no
// key or paste splits a character or lets a control byte in.
TEST(PromptText, KeepsThePrintableTextOfAnyInput) {
    // Mixes whole characters with invalid bytes, halves of sequences, both paste marks and the
    // editing keys. Enter is left out, so the prompt does not answer partway.
    const std::string pieces[] = {"a",    "-",    " ",    "é",         "e\xcc\x81", "日",   "😀",    "\xff", "\xe2\x82",
                                  "\x1b", "[",    "1;5D", "b",         "\x7f",      "\x17", "\x0b", "\x15", "\x19",
                                  "\x14", "\x01", "\x05", "\x1b[200~", "\x1b[201~", "\t",   "\x08", "\x04"};
    // The fixed seed gives the same rounds on each run, so a failure can be repeated.
    std::mt19937 random(23);
    for (int round = 0; round < 300; ++round) {
        KeyQueue queue;
        TextPrompt prompt("Name", "", nullptr);
        for (int piece = 0; piece < 40; ++piece) {
            queue.feed(pieces[random() % std::size(pieces)]);
            while (auto key = queue.take()) (void)prompt.handle(*key);
        }
        // A fragment left from the last piece has to become a key too, or its effect on the line
        // would go unchecked.
        queue.settle();
        while (auto key = queue.take()) (void)prompt.handle(*key);
        const std::string line = prompt.frame(plain, {24, 80}).lines.at(0);
        EXPECT_TRUE(utf8::validate(line)) << line;
        // The cast matters where char is signed: the bytes of é would otherwise be negative and
        // count as control characters.
        for (const char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << line;
    }
}

TEST(PromptText, AsksAgainWithTheValidatorsMessageUntilAnAnswerPasses) {
    TextPrompt prompt("Package name", "My+App", lowercase_only);
    // Enter on an empty line offers `My+App`, which fails on its first capital letter.
    EXPECT_FALSE(answer_after(prompt, "\r"));  // the default is checked too
    EXPECT_EQ(prompt.frame(plain, {24, 80}).lines,
              (std::vector<std::string>{"? Package name (My+App) › ", "✘ only lowercase letters"}));
    // The refused text stays in the line for correction; below, one Backspace removes the `1` and
    // Enter then gives `ab`.
    EXPECT_FALSE(answer_after(prompt, "ab1\r"));
    EXPECT_EQ(prompt.frame(plain, {24, 80}).lines.at(0), "? Package name (My+App) › ab1");
    EXPECT_EQ(answer_after(prompt, "\x7f\r"), "ab");
    // Once the answer has passed, the message row is gone from the frame.
    EXPECT_EQ(prompt.frame(plain, {24, 80}).lines.size(), 1u);
}

TEST(PromptText, PlacesTheCursorByColumns) {
    TextPrompt prompt("Name", "", nullptr);
    (void)answer_after(prompt, "日本é\x1b[D");
    const Frame frame = prompt.frame(colored, {24, 80});
    EXPECT_EQ(frame.lines.size(), 1u);
    // The two characters before the cursor are two columns wide each. The colour sequences in the
    // line add nothing to the column.
    EXPECT_EQ(frame.cursor_column, display_width("? Name › ") + 4);
    EXPECT_EQ(prompt.answered(plain, "日本é"), "✔ Name · 日本é");
}

TEST(PromptSelect, MovesTheHighlightAndChoosesWithEnter) {
    struct Case {
        std::string bytes;
        std::size_t expected;
    };
    // Four entries, and the highlight goes round at both ends: Up from the first gives 3, and four
    // Downs return to 0. Alt-Q moves nothing.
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

TEST(PromptSelect, JumpsWithHomeEndThePagesAndTypedLetters) {
    const std::vector<std::string> items = {"Vanilla", "Vue",    "Svelte",     "React", "Solid",
                                            "Angular", "Preact", "JavaScript", "Kotlin"};
    struct Case {
        std::string bytes;
        std::size_t expected;
    };
    // A letter looks for the next entry that starts with it, ignoring case and going round at the
    // end: `s` finds Svelte (2), then Solid (4), then Svelte again. Lower-case `j` and `k` are
    // taken for moving, so reaching JavaScript or Kotlin by letter needs the capital.
    const Case cases[] = {
        {"\x1b[F\r", 8},
        {"\x1b[F\x1b[H\r", 0},
        {"\x1b[4~\x01\r", 0},                   // Ctrl-A
        {"\x05\r", 8},                          // Ctrl-E
        {"\x1b[6~\r", 3},                       // a page is the window's three entries (with the marks' rows)
        {"\x1b[6~\x1b[6~\x1b[6~\x1b[6~\r", 8},  // and stops at the last
        {"\x1b[F\x1b[5~\r", 5},
        {"\x1b[5~\r", 0},
        {"s\r", 2},
        {"ss\r", 4},
        {"sss\r", 2},  // round again
        {"S\r", 2},
        {"\x1b[Fv\r", 0},
        {"x\r", 0},  // nothing starts with it
        {"j\r", 1},  // j and k still move
        {"J\r", 7},
        {"K\r", 8},
        {"\x1bs\r", 0},                  // Alt-S
        {"\x1b[200~s\r\x1b[201~\r", 0},  // a paste
    };
    for (const auto& c : cases) {
        // A frame is drawn before the keys because paging follows the window: six rows less the
        // question and two marks leave three entries, so PageUp from 8 lands on 5.
        SelectPrompt prompt("Choose", items);
        (void)prompt.frame(plain, {6, 80});
        EXPECT_EQ(answer_after(prompt, c.bytes), c.expected) << c.bytes;
    }
}

TEST(PromptSelect, HasNoWayOutWithoutAChoice) {
    SelectPrompt prompt("Choose", {"a", "b"});
    // Escape, Ctrl-D and Delete give neither an answer nor a new highlight, so the Enter at the
    // end still chooses the first entry.
    EXPECT_FALSE(answer_after(prompt, "\x1b"));
    EXPECT_FALSE(answer_after(prompt, "q\x04\x1b[3~"));
    EXPECT_EQ(answer_after(prompt, "\r"), 0u);
}

TEST(PromptSelect, KeepsTheQuestionOnScreenWhenEntriesWrap) {
    SelectPrompt prompt("Choose your UI template",
                        {"Vanilla", "Yew - (https://yew.rs/)", "Leptos - (https://leptos.dev/)",
                         "Sycamore - (https://sycamore.dev/)", "Dioxus - (https://dioxuslabs.com/)"});
    const Theme plain(false);
    // 30 columns: the longer entries would take two rows each, so they are cut to one.
    const Frame frame = prompt.frame(plain, {5, 30});
    // The Leptos entry would take 32 columns with its indent. It is cut to 29 and an ellipsis,
    // which fills the 30 exactly and still counts as one row.
    EXPECT_EQ(frame.lines, (std::vector<std::string>{"? Choose your UI template › ", "❯ Vanilla",
                                                     "  Yew - (https://yew.rs/)", "  Leptos - (https://leptos.de…",
                                                     "  ↓ 2 more"}));
    std::size_t rows = 0;
    // Adds up the rows a terminal would really use, since counting lines would miss a wrapped one.
    for (const auto& line : frame.lines) rows += lay_out(line, 0, 30).rows;
    EXPECT_LE(rows, 5u);
}

TEST(PromptSelect, ScrollsALongListWithinTheTerminalHeight) {
    SelectPrompt prompt("Choose", {"a", "b", "c", "d", "e", "f", "g"});
    using Lines = std::vector<std::string>;
    // A mark above or below the window counts the entries hidden there; at
    // either end of the list an entry takes the row of the mark not needed.
    EXPECT_EQ(prompt.frame(plain, {5, 80}).lines, (Lines{"? Choose › ", "❯ a", "  b", "  c", "  ↓ 4 more"}));
    (void)answer_after(prompt, "jjj");
    EXPECT_EQ(prompt.frame(plain, {5, 80}).lines, (Lines{"? Choose › ", "  ↑ 2 more", "  c", "❯ d", "  ↓ 3 more"}));
    (void)answer_after(prompt, "jk");
    EXPECT_EQ(prompt.frame(plain, {5, 80}).lines, (Lines{"? Choose › ", "  ↑ 2 more", "  c", "❯ d", "  ↓ 3 more"}));
    (void)answer_after(prompt, "kkkk");  // wraps round to the last entry
    EXPECT_EQ(prompt.frame(plain, {5, 80}).lines, (Lines{"? Choose › ", "  ↑ 4 more", "  e", "  f", "❯ g"}));
    EXPECT_EQ(prompt.frame(colored, {5, 80}).lines.at(1), "\x1b[2m  ↑ 4 more\x1b[0m");
    // Too short for the marks and an entry: every entry in line, none hidden without a word.
    const Lines in_line{"? Choose › ", "  a", "  b", "  c", "  d", "  e", "  f", "  g", "❯ g"};
    for (const std::size_t rows : {1, 2, 3}) EXPECT_EQ(prompt.frame(plain, {rows, 80}).lines, in_line) << rows;
    EXPECT_EQ(SelectPrompt("Choose", {"a", "b"}).frame(plain, {3, 80}).lines, (Lines{"? Choose › ", "❯ a", "  b"}));
    EXPECT_EQ(prompt.frame(plain, {24, 80}).lines.size(), 8u);
    EXPECT_EQ(prompt.answered(plain, 5), "✔ Choose · f");
    EXPECT_EQ(prompt.cancelled(plain, {5, 80}), "✘ Choose › · cancelled");
}

TEST(PromptConfirm, TakesASingleKey) {
    struct Case {
        // Nothing means still waiting, which is different from false, the answer no.
        std::string bytes;
        std::optional<bool> expected;
    };
    // Enter is a no, matching the capital N in the question. Other keys are passed over, so `qy`
    // still says yes, but a y typed with Alt or arriving in a paste does not count.
    const Case cases[] = {
        {"y", true},   {"Y", true},  {"n", false},  {"N", false},
        {"\r", false}, {"x", {}},    {"\x1b", {}},  {" ", {}},
        {"es", {}},    {"qy", true}, {"\x1by", {}}, {"\x1b[200~y\x1b[201~", {}},  // Alt-Y, a paste
    };
    // One const prompt serves all the cases, since handling a key leaves nothing behind in it.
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
        // The copy is taken before the pipe goes over standard error; afterwards there would be no
        // way back to the original.
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(fds_[1], STDERR_FILENO);
    }
    ~StderrIntoPipe() {
        ::dup2(saved_, STDERR_FILENO);
        // Closed after standard error has been restored, when these three descriptors are no
        // longer needed.
        for (const int fd : {saved_, fds_[0], fds_[1]}) ::close(fd);
    }

private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

// The locale of characters, as the C library picks it: LC_ALL, then
// LC_CTYPE, then LANG, an empty one counting as unset.
TEST(PromptLocale, TakesLcAllThenLcCtypeThenLang) {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) saved.push_back(::getenv(name) ? std::optional<std::string>(::getenv(name)) : std::nullopt);
    const struct {
        const char *all, *ctype, *lang, *expected;
    } cases[] = {
        {"C", "en_US.UTF-8", "de_DE.UTF-8", "C"},
        {"", "en_US.UTF-8", "C", "en_US.UTF-8"},
        {nullptr, nullptr, "POSIX", "POSIX"},
        {"", "", "", ""},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        const char* values[] = {c.all, c.ctype, c.lang};
        for (std::size_t i = 0; i < 3; ++i) values[i] ? ::setenv(names[i], values[i], 1) : ::unsetenv(names[i]);
        EXPECT_EQ(character_locale(), c.expected);
    }
    for (std::size_t i = 0; i < 3; ++i) saved[i] ? ::setenv(names[i], saved[i]->c_str(), 1) : ::unsetenv(names[i]);
}

TEST(PromptTerminal, FailsAtOnceWhenStandardErrorIsNotATerminal) {
    // Has to come before the prompter is used and stays in force to the end of the test.
    StderrIntoPipe redirected;
    Prompter& prompter = terminal_prompter();
    const auto text = prompter.text("Project name", "kavri-app", nullptr);
    const auto selected = prompter.select("Choose", {"a"});
    const auto confirmed = prompter.confirm("Overwrite?");
    // Each result is checked for failure first, because the loop below reads its error.
    ASSERT_FALSE(text);
    ASSERT_FALSE(selected);
    ASSERT_FALSE(confirmed);
    for (const auto* error : {&text.error(), &selected.error(), &confirmed.error()})
        EXPECT_EQ(error->message(), "not a terminal");
}

}  // namespace
}  // namespace kavri::prompt
