/*
 * Compares the exact bytes that the colouring helpers put around text and take out of it again;
 * the escape sequences are written out in the expected strings.
 */
#include "style/style.h"

#include <gtest/gtest.h>

namespace kavri::style {
namespace {

TEST(ColoredList, WrapsEachNameAndJoinsWithComma) {
    EXPECT_EQ(colored_list({"a", "b", "c"}), "\x1b[32ma\x1b[0m, \x1b[32mb\x1b[0m, \x1b[32mc\x1b[0m");
    EXPECT_EQ(colored_list({"a"}), "\x1b[32ma\x1b[0m");
    EXPECT_EQ(colored_list({}), "");
}

// Magenta's `\x1b[35m` is not among the known sequences and stays, though the reset behind it
// goes; the cursor sequence `\x1b[?25h` is left whole too.
TEST(RemoveColors, RemovesOnlyTheKnownSequencesKindByKind) {
    struct Case {
        std::string input, expected;
    };
    const Case cases[] = {
        {std::string(BLUE) + std::string(BOLD) + "cargo install trunk" + std::string(RESET), "cargo install trunk"},
        {"plain text", "plain text"},
        {"\x1b[35mmagenta\x1b[0m", "\x1b[35mmagenta"},
        // Removing RESET exposes ITALIC, which a later pass removes.
        {"\x1b[3" + std::string(RESET) + "m", ""},
        {"\x1b[?25h", "\x1b[?25h"},
    };
    for (const auto& c : cases) EXPECT_EQ(remove_colors(c.input), c.expected) << c.input;
}

TEST(ErrorLine, IsBoldRedErrorThenMessage) {
    EXPECT_EQ(error_line("boom"), "\x1b[1m\x1b[31merror\x1b[0m: boom\n");
}

}  // namespace
}  // namespace kavri::style
