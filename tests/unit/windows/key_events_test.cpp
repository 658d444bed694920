/*
 * Feeds hand-built console key records to KeyTranslator and compares the bytes it appends with
 * those a POSIX terminal sends. The helpers build one record or run a list of them through a fresh
 * translator, so state carries over within a list but not from one expectation to the next. One
 * test goes a step further and passes the bytes to prompt::decode_key, which ties the translator
 * to the decoder that has to understand it.
 */
#include "sys/windows/key_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prompt/keys.h"

namespace kavri::win {
namespace {

// The defaults describe one press with no modifiers. A unit of 0 means the key types no character,
// so the translator has only the virtual key to go by.
KEY_EVENT_RECORD key(WORD virtual_key, wchar_t unit = 0, bool down = true, WORD repeat = 1, DWORD held = 0) {
    KEY_EVENT_RECORD event{};
    event.bKeyDown = down;
    event.wRepeatCount = repeat;
    event.wVirtualKeyCode = virtual_key;
    event.uChar.UnicodeChar = unit;
    event.dwControlKeyState = held;
    return event;
}

KEY_EVENT_RECORD held(DWORD modifiers, WORD virtual_key, wchar_t unit = 0) {
    return key(virtual_key, unit, true, 1, modifiers);
}

// One translator serves the whole list because a surrogate pair spans two events, and the first
// half must be remembered until the second arrives.
std::string translate(const std::vector<KEY_EVENT_RECORD>& events) {
    KeyTranslator translator;
    std::string bytes;
    for (const auto& event : events) translator.translate(event, bytes);
    return bytes;
}

TEST(WindowsKeys, EditingKeysBecomeTheSequencesOfAPosixTerminal) {
    EXPECT_EQ(translate({key(VK_UP)}), "\x1b[A");
    EXPECT_EQ(translate({key(VK_DOWN)}), "\x1b[B");
    EXPECT_EQ(translate({key(VK_RIGHT)}), "\x1b[C");
    EXPECT_EQ(translate({key(VK_LEFT)}), "\x1b[D");
    EXPECT_EQ(translate({key(VK_HOME)}), "\x1b[H");
    EXPECT_EQ(translate({key(VK_END)}), "\x1b[F");
    EXPECT_EQ(translate({key(VK_DELETE)}), "\x1b[3~");
    EXPECT_EQ(translate({key(VK_BACK, L'\b')}), "\x7f");
    EXPECT_EQ(translate({key(VK_RETURN, L'\r')}), "\r");
    EXPECT_EQ(translate({key('C', 0x03)}), "\x03");
    EXPECT_EQ(translate({key(VK_ESCAPE, 0x1b)}), "\x1b");
}

TEST(WindowsKeys, PagesAndKeysWithCtrlOrAltComeAsXtermSendsThem) {
    EXPECT_EQ(translate({key(VK_PRIOR)}), "\x1b[5~");
    EXPECT_EQ(translate({key(VK_NEXT)}), "\x1b[6~");
    // xterm's modifier parameter is 1 plus the sum of the held modifiers, with Alt as 2 and Ctrl
    // as 4: Ctrl gives 5 and Alt gives 3. Letter-final sequences need a leading 1 before it, while
    // Delete already has its 3 and becomes 3;5~.
    EXPECT_EQ(translate({held(LEFT_CTRL_PRESSED, VK_LEFT)}), "\x1b[1;5D");
    EXPECT_EQ(translate({held(RIGHT_CTRL_PRESSED, VK_RIGHT)}), "\x1b[1;5C");
    EXPECT_EQ(translate({held(LEFT_ALT_PRESSED, VK_HOME)}), "\x1b[1;3H");
    EXPECT_EQ(translate({held(LEFT_CTRL_PRESSED, VK_DELETE)}), "\x1b[3;5~");
    // The expected literal is split because a hex escape takes in every hex digit that follows:
    // written together, the b would become part of the escape. The same holds for d below.
    EXPECT_EQ(translate({held(LEFT_ALT_PRESSED, 'B', L'b')}),
              "\x1b"
              "b");
    EXPECT_EQ(translate({held(RIGHT_ALT_PRESSED, 'D', L'd')}),
              "\x1b"
              "d");
    EXPECT_EQ(translate({held(LEFT_ALT_PRESSED, VK_BACK, L'\b')}), "\x1b\x7f");
    // Ctrl-letters come as their control bytes already; AltGr is Ctrl and
    // Alt together and types a character of its own.
    EXPECT_EQ(translate({held(LEFT_CTRL_PRESSED, 'W', 0x17)}), "\x17");
    EXPECT_EQ(translate({held(RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED, 'Q', L'@')}), "@");
    EXPECT_EQ(translate({held(SHIFT_PRESSED, 'A', L'A')}), "A");
}

TEST(WindowsKeys, TheKeyDecoderReadsThemAsOnPosix) {
    // The keys are joined without separators, so the decoder must find where each sequence ends by
    // itself.
    const std::string bytes =
        translate({key(VK_UP), key(VK_BACK, L'\b'), key(VK_RETURN, L'\r'), key('C', 0x03), key(VK_DELETE), key(VK_END),
                   key(VK_NEXT), held(LEFT_CTRL_PRESSED, VK_LEFT), held(LEFT_ALT_PRESSED, 'B', L'b')});
    std::vector<prompt::Key> keys;
    std::string_view rest = bytes;
    // Each pass drops the bytes of one key. The loop ends only if every decoded length is at least
    // 1.
    while (!rest.empty()) {
        const auto decoded = prompt::decode_key(rest, false);
        ASSERT_TRUE(decoded.has_value());
        keys.push_back(decoded->key);
        rest.remove_prefix(decoded->length);
    }
    using enum prompt::KeyKind;
    const std::vector<prompt::Key> expected = {
        {Up},
        {Backspace},
        {Enter},
        {Interrupt},
        {Delete},
        {End},
        {PageDown},
        {Left, "", prompt::modifier::ctrl},
        {Character, "b", prompt::modifier::alt},
    };
    EXPECT_EQ(keys, expected);
}

TEST(WindowsKeys, TextIsUtf8AndSurrogatePairsJoin) {
    // These take one, two and three bytes in UTF-8.
    EXPECT_EQ(translate({key('A', L'a'), key(0, L'\u00e9'), key(0, L'\u4e2d')}), "a\u00e9\u4e2d");
    // U+1F600 arrives as two events, one per surrogate.
    EXPECT_EQ(translate({key(0, 0xD83D), key(0, 0xDE00)}), "\U0001F600");
    // A high surrogate without its partner becomes U+FFFD, and the character after it is still
    // kept.
    EXPECT_EQ(translate({key(0, 0xD83D), key('A', L'a')}), "\uFFFDa");
    EXPECT_EQ(translate({key(0, 0xDE00)}), "\uFFFD");
}

TEST(WindowsKeys, ReleasesAddNothingButRepeatsRepeat) {
    EXPECT_EQ(translate({key('A', L'a', false)}), "");
    EXPECT_EQ(translate({key(VK_SHIFT), key(VK_CONTROL)}), "");
    EXPECT_EQ(translate({key('A', L'a', true, 3)}), "aaa");
    EXPECT_EQ(translate({key(VK_LEFT, 0, true, 2)}), "\x1b[D\x1b[D");
    // Alt+numpad: the character comes with the release of Alt.
    EXPECT_EQ(translate({key(VK_MENU, L'\u00f1', false)}), "\u00f1");
    // makes_bytes needs no translator, and must agree with what translate does for the same event:
    // here a release that does yield text.
    EXPECT_TRUE(KeyTranslator::makes_bytes(key(VK_MENU, L'\u00f1', false)));
    EXPECT_FALSE(KeyTranslator::makes_bytes(key('A', L'a', false)));
    EXPECT_FALSE(KeyTranslator::makes_bytes(key(VK_SHIFT)));
}

}  // namespace
}  // namespace kavri::win
