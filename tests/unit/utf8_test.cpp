/*
 * Checks how UTF-8 is validated, measured by lead byte and repaired. All three tests turn on where
 * a bad sequence ends: validate reports its length and index, sequence_length gives a bad lead
 * byte the length 1, and lossy puts one replacement character in its place.
 */
#include "utils/utf8.h"

#include <gtest/gtest.h>

namespace kavri::utf8 {
namespace {

TEST(Utf8Validate, NamesTheFirstBadSequence) {
    struct Case {
        std::string bytes;
        std::string error;  // empty when the bytes are valid
    };
    // The second byte can already rule a sequence out. After E0 it must be A0 to BF, so in E0 80
    // just the E0 counts: one invalid byte, not an incomplete sequence. ED A0 would start a
    // surrogate and F4 90 a value above U+10FFFF.
    const Case cases[] = {
        {"", ""},
        {"plain", ""},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", ""},
        {"\xF4\x8F\xBF\xBF", ""},
        // The length is that of the longest start that could still be valid.
        {"\xFF", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"ab\xF5", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xE0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xC3x", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
        {"\xF0\x9F\x98x", "invalid utf-8 sequence of 3 bytes from index 0"},
        {"\xE2\x82\xAC\xE2\x82\xE2\x82\xAC", "invalid utf-8 sequence of 2 bytes from index 3"},
        // The text ends while the sequence could still be completed.
        {"a\xC3", "incomplete utf-8 byte sequence from index 1"},
        {"\xE2\x82", "incomplete utf-8 byte sequence from index 0"},
        {"\xC3\xA9\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 2"},
    };
    for (const auto& c : cases) {
        const Status status = validate(c.bytes);
        // The error is read just when validation failed; a valid row compares as the empty string.
        EXPECT_EQ(status ? "" : status.error().message(), c.error) << testing::PrintToString(c.bytes);
    }
}

TEST(Utf8SequenceLength, CountsOnlyLeadBytesOfValidForms) {
    struct Case {
        unsigned char lead;
        std::size_t length;
    };
    // C0 and C1 could start just overlong forms, and F5 and up lie beyond U+10FFFF, so they count
    // 1 like continuation bytes.
    const Case cases[] = {
        {0x00, 1}, {'a', 1},  {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 1}, {0xC1, 1}, {0xC2, 2},
        {0xDF, 2}, {0xE0, 3}, {0xED, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4}, {0xF5, 1}, {0xFF, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(sequence_length(static_cast<char>(c.lead)), c.length) << int(c.lead);
}

TEST(Utf8Lossy, ReplacesEachBadSequenceOnce) {
    // E2 82 is one cut-off sequence and gives one EF BF BD, not two; the x that broke it is kept.
    EXPECT_EQ(lossy("a\xE2\x82x\xFF\xC3\xA9"), "a\xEF\xBF\xBDx\xEF\xBF\xBD\xC3\xA9");
    EXPECT_EQ(lossy("\xF0\x9F\x98"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kavri::utf8
