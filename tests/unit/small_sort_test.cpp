/*
 * Sorts pairs compared by number alone, so that the letters show whether equal elements kept their
 * order, and then pointers that can only be moved.
 */
#include "utils/small_sort.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kavri {
namespace {

TEST(SmallSort, OrdersEveryListAndKeepsEqualOnesInTheirOrder) {
    using List = std::vector<std::pair<int, char>>;
    // The letter marks an element's place in the input and the comparison ignores it: 2a 1b 2c 1d
    // 0e must come out as 0e 1b 1d 2a 2c.
    const std::vector<std::pair<List, List>> cases = {
        {{}, {}},
        {{{1, 'a'}}, {{1, 'a'}}},
        {{{1, 'a'}, {2, 'b'}, {3, 'c'}}, {{1, 'a'}, {2, 'b'}, {3, 'c'}}},
        {{{3, 'a'}, {2, 'b'}, {1, 'c'}}, {{1, 'c'}, {2, 'b'}, {3, 'a'}}},
        {{{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {0, 'e'}}, {{0, 'e'}, {1, 'b'}, {1, 'd'}, {2, 'a'}, {2, 'c'}}},
        {{{1, 'a'}, {1, 'b'}, {0, 'c'}}, {{0, 'c'}, {1, 'a'}, {1, 'b'}}},
    };
    // Taken by value, since the sort works in place and the cases are const.
    for (auto [list, expected] : cases) {
        small_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        EXPECT_EQ(list, expected);
    }
}

TEST(SmallSort, MovesValuesThatCannotBeCopied) {
    std::vector<std::unique_ptr<std::string>> list;
    for (const char* text : {"c", "a", "b"}) list.push_back(std::make_unique<std::string>(text));
    small_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return *a < *b; });
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(*list[0] + *list[1] + *list[2], "abc");
}

}  // namespace
}  // namespace kavri
