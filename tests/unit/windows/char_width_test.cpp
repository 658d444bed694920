/*
 * Checks how many terminal columns single characters take on Windows: two for wide ones, none for
 * marks and joiners, one for the rest.
 */
#include "sys/char_width.h"

#include <gtest/gtest.h>

namespace kavri {
namespace {

TEST(WindowsCharWidth, WideNarrowAndZeroWidth) {
    EXPECT_EQ(terminal_char_width(U'a'), 1);
    EXPECT_EQ(terminal_char_width(U'\u00e9'), 1);
    EXPECT_EQ(terminal_char_width(U'\u4e2d'), 2);
    EXPECT_EQ(terminal_char_width(U'\uac00'), 2);
    EXPECT_EQ(terminal_char_width(U'\uff21'), 2);
    EXPECT_EQ(terminal_char_width(U'\U0001F600'), 2);
    EXPECT_EQ(terminal_char_width(U'\U00020000'), 2);
    EXPECT_EQ(terminal_char_width(U'\u0301'), 0);
    EXPECT_EQ(terminal_char_width(U'\u200b'), 0);
    EXPECT_EQ(terminal_char_width(U'\ufe0f'), 0);
    // U+303F is narrow although it stands among wide CJK punctuation.
    EXPECT_EQ(terminal_char_width(U'\u303f'), 1);
    // A control character counts as one column, not zero.
    EXPECT_EQ(terminal_char_width(U'\x01'), 1);
}

}  // namespace
}  // namespace kavri
