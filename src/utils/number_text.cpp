#include "utils/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kavri {
namespace {

// The largest magnitude below which every integer is a double.
constexpr double exact_integers = 9007199254740992.0;  // 2^53

struct Decimal {
    std::string digits;  // without leading or trailing zeros
    int point = 0;       // the value is 0.{digits} × 10^point
};

// The fewest significant digits that read back as `number` (positive and
// finite); of those, the closest, as printf rounds correctly.
Decimal shortest_decimal(double number) {
    char text[40];
    for (int precision = 0;; ++precision) {
        std::snprintf(text, sizeof text, "%.*e", precision, number);
        if (precision == 16 || std::strtod(text, nullptr) == number) break;
    }
    const std::string_view written = text;
    const auto exponent_at = written.find('e');
    Decimal decimal;
    for (const char c : written.substr(0, exponent_at))
        if (c >= '0' && c <= '9') decimal.digits += c;
    while (decimal.digits.size() > 1 && decimal.digits.back() == '0') decimal.digits.pop_back();
    decimal.point = std::atoi(text + exponent_at + 1) + 1;
    return decimal;
}

}  // namespace

std::string javascript_number_text(double number) {
    if (std::isnan(number)) return "NaN";
    if (number == 0) return "0";  // -0 too
    if (number < 0) return "-" + javascript_number_text(-number);
    if (std::isinf(number)) return "Infinity";
    // Checked first: casting a double outside the range of long long is
    // undefined.
    if (number <= exact_integers && number == std::floor(number)) return std::to_string(static_cast<long long>(number));
    const auto [digits, point] = shortest_decimal(number);
    const int count = static_cast<int>(digits.size());
    if (count <= point && point <= 21) return digits + std::string(static_cast<std::size_t>(point - count), '0');
    if (0 < point && point <= 21) return digits.substr(0, point) + "." + digits.substr(point);
    if (-6 < point && point <= 0) return "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    const int exponent = point - 1;
    std::string text = digits.substr(0, 1);
    if (count > 1) text += "." + digits.substr(1);
    return text + "e" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
}

}  // namespace kavri
