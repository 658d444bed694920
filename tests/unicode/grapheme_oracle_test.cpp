// The cluster rules against ICU's own character break iterator, over texts
// made of code points of every cluster-break class: all pairs, triples and
// many random mixes. Built only where ICU's development files are, and
// never linked into the addon.
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "utils/grapheme.h"
#include "utils/unicode_tables.h"
#include "utils/utf8.h"

namespace kavri::unicode {
namespace {

using Breaks = std::vector<std::size_t>;

// A few code points of each combination of the properties the rules read,
// as ICU has them.
std::vector<std::string> samples() {
    // The key is the vector of property values, so code points that agree on all of them share one
    // entry. The map orders its keys, which gives the samples the same order on each run with the
    // same ICU data.
    std::map<std::vector<int>, std::vector<char32_t>> by_class;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        // A surrogate has no UTF-8 form, so it could not become a sample string.
        if (U_IS_SURROGATE(c)) continue;
        // The last element gives U+FE0F an entry of its own, so it is certain to be among the
        // samples.
        const std::vector<int> key = {u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK),
                                      u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC),
                                      u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER), c == 0xFE0F};
        auto& chosen = by_class[key];
        // Each entry keeps its first two code points and its last. With members p, q, r, s and t,
        // the first three are pushed, then s replaces r and t replaces s, which leaves p, q, t.
        if (chosen.size() < 3) {
            chosen.push_back(static_cast<char32_t>(c));
        } else {
            chosen.back() = static_cast<char32_t>(c);  // the last one of the class as well
        }
    }
    std::vector<std::string> out;
    for (const auto& [key, code_points] : by_class)
        for (const char32_t c : code_points) utf8::append(out.emplace_back(), c);
    return out;
}

// Gives ICU's boundaries as byte offsets, since the iterator runs over UTF-8 through a UText.
// Offset 0 is left out and the end of the text is included; both walks below follow the same
// convention so that the three lists compare directly.
Breaks icu_breaks(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    ubrk_setUText(iterator, utext, &status);
    // ICU calls do nothing once the status holds a failure, so one check covers the three calls
    // above.
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    Breaks breaks;
    for (int32_t at = ubrk_next(iterator); at != UBRK_DONE; at = ubrk_next(iterator))
        breaks.push_back(static_cast<std::size_t>(at));
    utext_close(utext);
    ubrk_close(iterator);
    return breaks;
}

Breaks forward_breaks(const std::string& text) {
    Breaks breaks;
    // The offset is stored and advanced in one expression. The loop ends only because each call
    // returns a larger offset than it was given.
    for (std::size_t at = 0; at < text.size();) breaks.push_back(at = next_grapheme_break(text, at));
    return breaks;
}

Breaks backward_breaks(const std::string& text) {
    Breaks breaks;
    // Walks from the end, so each offset goes in at the front to keep the list ascending. The loop
    // stops at 0 without recording it.
    for (std::size_t at = text.size(); at > 0; at = previous_grapheme_break(text, at))
        breaks.insert(breaks.begin(), at);
    return breaks;
}

std::string hex(const std::string& text) {
    std::string out;
    // The loop has no step of its own: decode moves the offset forward. An undecodable sequence is
    // shown as FFFD.
    for (std::size_t at = 0; at < text.size();) {
        const auto c = utf8::decode(text, at);
        char code[16];
        std::snprintf(code, sizeof code, "%X ", static_cast<unsigned>(c.value_or(0xFFFD)));
        out += code;
    }
    return out;
}

class AgainstIcu : public testing::Test {
protected:
    // Skipping here keeps the test body from running, since different Unicode data would yield
    // differences that are no error in the rules.
    void SetUp() override {
        UVersionInfo version;
        u_getUnicodeVersion(version);
        const std::string icu_version = std::to_string(version[0]) + "." + std::to_string(version[1]);
        if (icu_version != tables::unicode_version)
            GTEST_SKIP() << "the tables are Unicode " << tables::unicode_version << ", this ICU " << icu_version;
        if (tables::conjunct_break_known != (U_ICU_VERSION_MAJOR_NUM >= 76))
            GTEST_SKIP() << "the tables and this ICU differ on Indic conjuncts";
    }

    // Counts the texts checked, and stops after a few failures.
    bool agrees(const std::string& text) {
        // Walks in both directions must give ICU's list. The result turns false after any failure
        // in the current test, so callers return at the first text that differs.
        const Breaks expected = icu_breaks(text);
        EXPECT_EQ(forward_breaks(text), expected) << hex(text);
        EXPECT_EQ(backward_breaks(text), expected) << hex(text);
        ++checked_;
        return !HasFailure();
    }

    std::size_t checked_ = 0;
};

TEST_F(AgainstIcu, EveryPairAndTriple) {
    const auto chars = samples();
    for (const auto& a : chars)
        for (const auto& b : chars)
            if (!agrees(a + b)) return;
    // First and last characters take every second sample while the middle one takes all, which
    // quarters the work: 40 samples give 20 * 40 * 20 = 16000 triples instead of 64000.
    for (std::size_t a = 0; a < chars.size(); a += 2)
        for (std::size_t b = 0; b < chars.size(); ++b)
            for (std::size_t c = 0; c < chars.size(); c += 2)
                if (!agrees(chars[a] + chars[b] + chars[c])) return;
    RecordProperty("texts", static_cast<int>(checked_));
}

TEST_F(AgainstIcu, RandomMixes) {
    const auto chars = samples();
    // The fixed seed repeats the same texts on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(29);
    std::uniform_int_distribution<std::size_t> pick(0, chars.size() - 1), length(1, 12);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // The length is drawn once, then counted down, giving 1 to 12 code points.
        for (std::size_t n = length(random); n > 0; --n) text += chars[pick(random)];
        if (!agrees(text)) return;
    }
}

}  // namespace
}  // namespace kavri::unicode
