/*
 * Checks character classification, lowercasing and trimming against fixed tables of inputs and
 * expected results. The classification tests pass single code points, while the string tests pass
 * UTF-8 bytes, some of them malformed. The tests share no state, and their checks are non-fatal,
 * so one run reports every failing row.
 */
#include "utils/unicode.h"

#include <gtest/gtest.h>

namespace kavri::unicode {
namespace {

TEST(Unicode, PropertiesComeFromTheGeneratedTables) {
    struct Case {
        char32_t c;
        bool alphabetic, numeric, uppercase, white_space;
    };
    // The four flags are independent: U+2160 sets three at once, and U+00B2 is numeric without
    // being a decimal digit.
    const Case cases[] = {
        {U'a', true, false, false, false},      {U'Z', true, false, true, false},
        {U'7', false, true, false, false},      {U'\u00B2', false, true, false, false},  // superscript two
        {U'\u00BD', false, true, false, false},                                          // one half
        {U'\u00C9', true, false, true, false},  {U'\u0663', false, true, false, false},  // Arabic-Indic three
        {U'\u4E2D', true, false, false, false}, {U'\u00A0', false, false, false, true},
        {U'\u2003', false, false, false, true}, {U'\u3000', false, false, false, true},
        {U'-', false, false, false, false},     {U'\u2160', true, true, true, false},  // Roman numeral one
    };
    for (const auto& c : cases) {
        // The cast prints the code point as a decimal number, so a failure on U+00A0 reads 160.
        EXPECT_EQ(is_alphabetic(c.c), c.alphabetic) << static_cast<unsigned>(c.c);
        EXPECT_EQ(is_numeric(c.c), c.numeric) << static_cast<unsigned>(c.c);
        EXPECT_EQ(is_uppercase(c.c), c.uppercase) << static_cast<unsigned>(c.c);
        EXPECT_EQ(is_white_space(c.c), c.white_space) << static_cast<unsigned>(c.c);
    }
}

TEST(Unicode, DefaultIgnorableCodePoints) {
    for (const char32_t c : {U'\u00AD', U'\u034F', U'\u180E', U'\u200B', U'\u2060', U'\u2062', U'\u3164', U'\uFE0F',
                             U'\uFEFF', U'\U000E0041', U'\U000E0FFF'})
        EXPECT_TRUE(is_default_ignorable(c)) << static_cast<unsigned>(c);
    // U+E1000 lies just past U+E0FFF, the last ignorable code point above, and so pins the end of
    // that range. U+00A0 shows that white space is not thereby ignorable.
    for (const char32_t c : {U'a', U' ', U'\u00A0', U'\u2010', U'\uFFFD', U'\U000E1000'})
        EXPECT_FALSE(is_default_ignorable(c)) << static_cast<unsigned>(c);
}

TEST(Unicode, FullLowercaseMapping) {
    // Capital sigma becomes U+03C2 when a cased letter precedes it and none follows, otherwise
    // U+03C3. The output can also outgrow the input: U+0130 takes two bytes, its mapping three.
    const std::pair<std::string, std::string> cases[] = {
        {"My App", "my app"},
        {"\u00DCN\u00CFCODE", "\u00FCn\u00EFcode"},
        {"\u0130", "i\u0307"},                                     // one character becomes two
        {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},  // final sigma
        {"\u03A3A", "\u03C3a"},                                    // not final
        {"a\xFF"
         "B",
         "a\xFF"
         "b"},  // invalid bytes pass through
        // An invalid byte is neither cased nor case-ignorable, whatever Latin-1 letter it names.
        {"\xCE\xCE\xA3", "\xCE\xCF\x83"},
        {"\xC9\xCE\xA3", "\xC9\xCF\x83"},
        {"\xCE\xA3\xCE", "\xCF\x83\xCE"},
        {"A\xCE\xA3\xFF", "a\xCF\x82\xFF"},
        {"A\xCE\xA3\xC9", "a\xCF\x82\xC9"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(to_lowercase(input), expected) << input;
}

TEST(Unicode, TrimRemovesUnicodeWhiteSpaceAtBothEnds) {
    // Inner spaces stay, and input that is all white space gives an empty string. The bytes E2 80
    // begin the encoding of U+2003 (E2 80 83) but are incomplete, so they must survive.
    const std::pair<std::string, std::string> cases[] = {
        {"  a b  ", "a b"}, {"\u3000x\u00A0", "x"},    {"\t\r\n", ""},        {"", ""},
        {"\xFF ", "\xFF"},  {" \xE2\x80", "\xE2\x80"}, {"\u00E9 ", "\u00E9"}, {"x\r", "x"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(trim(input), expected) << input;
}

}  // namespace
}  // namespace kavri::unicode
