#include "utils/edit_distance.h"

#include <gtest/gtest.h>

namespace kavri {
namespace {

TEST(OneEditApart, InsertedRemovedReplacedOrSwapped) {
    const struct {
        const char* a;
        const char* b;
        bool near;
    } cases[] = {
        {"--frce", "--force", true},  {"--forcee", "--force", true}, {"-Y", "-y", true},
        {"--yse", "--yes", true},     {"", "x", true},               {"--force", "--force", false},
        {"--fcre", "--force", false}, {"-yf", "-fy", true},          {"--yes", "--no", false},
        {"ab", "ba", true},           {"abc", "cba", false},         {"", "", false},
        // A swap counts only when the rest matches: a swap plus a typo is two edits.
        {"--tmeplate", "--template", true}, {"--tmeplatx", "--template", false}, {"ba-", "ab+", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(one_edit_apart(c.a, c.b), c.near) << c.a << " " << c.b;
        EXPECT_EQ(one_edit_apart(c.b, c.a), c.near) << c.b << " " << c.a;
    }
}

}  // namespace
}  // namespace kavri
