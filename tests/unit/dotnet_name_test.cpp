/*
 * Runs is_valid_dotnet_name over one table of names with their expected verdicts.
 */
#include "template/dotnet_name.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace kavri {
namespace {

TEST(DotnetName, TakesDottedCSharpIdentifiersOnly) {
    // Each part between dots is judged by itself: `A.2b` fails because its second part starts with
    // a digit, and `A.class` because that part is a keyword. Keywords match by case, so `Class`
    // passes. An empty part fails at either end or in the middle.
    const std::pair<std::string_view, bool> cases[] = {
        {"MyApp", true},
        {"_tool", true},
        {"A.b_c", true},
        {"App2.V1", true},
        {"Ünïcode", true},
        {"Имя.Приложения", true},
        {"Class", true},
        {"", false},
        {".", false},
        {"A.", false},
        {".A", false},
        {"A..b", false},
        {"1app", false},
        {"A.2b", false},
        {"My app", false},
        {"X;touch INJECTED;y", false},
        {"A'b", false},
        {"A$b", false},
        {"A-b", false},
        {"A/b", false},
        {"A.class", false},
        {"int", false},
        {"\xe2\x92\xb6pp", false},
        {"A\xff", false},
        {"A\xe2\x80\xae", false},
    };
    for (const auto& [name, valid] : cases) EXPECT_EQ(is_valid_dotnet_name(name), valid) << name;
}

}  // namespace
}  // namespace kavri
