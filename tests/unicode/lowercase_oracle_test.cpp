// The lowercase mapping against ICU's full lowercase mapping, character by
// character over the whole code space: the runs and rows of the table give
// what ICU gives. Built only where ICU's development files are, and never
// linked into the addon.
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <gtest/gtest.h>

#include <string>

#include "utils/unicode.h"
#include "utils/utf8.h"

namespace kavri::unicode {
namespace {

std::string icu_lowercase(char32_t c) {
    UChar in[2];
    int32_t in_length = 0;
    U16_APPEND_UNSAFE(in, in_length, static_cast<UChar32>(c));
    UChar lower[16];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToLower(lower, 16, in, in_length, "", &status);
    char utf8[64];
    int32_t utf8_length = 0;
    u_strToUTF8(utf8, sizeof utf8, &utf8_length, lower, length, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << std::hex << static_cast<unsigned>(c);
    return std::string(utf8, static_cast<std::size_t>(utf8_length));
}

TEST(LowercaseOracle, EveryCharacterMapsAsIcuMapsIt) {
    std::size_t changed = 0, failures = 0;
    for (char32_t c = 0; c <= 0x10FFFF && failures < 20; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string text;
        utf8::append(text, c);
        const std::string expected = icu_lowercase(c);
        if (expected != text) ++changed;
        if (to_lowercase(text) != expected) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
            ++failures;
        }
    }
    EXPECT_GT(changed, 1000u);  // ICU 72 changes 1,433 characters
}

}  // namespace
}  // namespace kavri::unicode
