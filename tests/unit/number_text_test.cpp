/*
 * Checks javascript_number_text against a table of doubles and the exact texts expected for them,
 * from negative zero and the smallest subnormal to the infinities and NaN.
 */
#include "utils/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kavri {
namespace {

// Each as String(number) gives it in JavaScript.
TEST(JavascriptNumberText, WritesNumbersAsJavascriptDoes) {
    const double infinity = std::numeric_limits<double>::infinity();
    // Rows stand on both sides of each change of notation: 0.000001 and 123456789012345680000 keep
    // plain digits, while 1.5e-7 and 1e21 take an exponent that is written with its sign.
    const struct {
        double number;
        const char* text;
    } cases[] = {
        {3, "3"},
        {-7, "-7"},
        {-0.0, "0"},
        {3.5, "3.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-0.001, "-0.001"},
        {0.000001, "0.000001"},
        {1.5e-7, "1.5e-7"},
        {9007199254740992.0, "9007199254740992"},
        {9007199254740994.0, "9007199254740994"},
        {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {1e300, "1e+300"},
        {-1e300, "-1e+300"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {infinity, "Infinity"},
        {-infinity, "-Infinity"},
        {std::nan(""), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(javascript_number_text(c.number), c.text);
}

}  // namespace
}  // namespace kavri
