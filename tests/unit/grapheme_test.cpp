/*
 * Splits text into grapheme clusters with next_grapheme_break and previous_grapheme_break and
 * expects the same pieces whichever end the walk starts from. Hand-picked strings fix the expected
 * pieces; random byte strings then compare the two directions with each other and with UTF-8
 * decoding. The last test edits such text through LineEditor, whose cursor and erase steps must
 * cover whole clusters.
 */
#include "utils/grapheme.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "prompt/line_editor.h"
#include "utils/unicode_tables.h"
#include "utils/utf8.h"

namespace kavri::unicode {
namespace {

using Clusters = std::vector<std::string>;

// Relies on next_grapheme_break returning a position past `at` while text remains; otherwise the
// loop would not end.
Clusters forwards(std::string_view text) {
    Clusters clusters;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = next_grapheme_break(text, at);
        clusters.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return clusters;
}

Clusters backwards(std::string_view text) {
    Clusters clusters;
    for (std::size_t at = text.size(); at > 0;) {
        const std::size_t start = previous_grapheme_break(text, at);
        // Clusters are found last to first, so each goes in at the front. The result is in text
        // order and can be compared with that of forwards().
        clusters.insert(clusters.begin(), std::string(text.substr(start, at - start)));
        at = start;
    }
    return clusters;
}

const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // man ZWJ woman ZWJ girl
const std::string japan = "\U0001F1EF\U0001F1F5", france = "\U0001F1EB\U0001F1F7", germany = "\U0001F1E9\U0001F1EA";
const std::string devanagari_ka = "\u0915", virama = "\u094D", ssa = "\u0937";

TEST(GraphemeClusters, SplitTextAsUsersSeeCharacters) {
    // Regional indicators pair up from the start of their run, so in `japan` plus one more the
    // last stands alone; a backward step has to find out whether the run before it is odd or even.
    // Broken bytes keep to themselves: the cut-off E2 82 is one cluster, five stray 80 bytes are
    // five, and the accent after FF does not join it.
    const struct {
        const char* name;
        std::string text;
        Clusters clusters;
    } cases[] = {
        {"base and combining acute", "e\u0301x", {"e\u0301", "x"}},
        {"several marks", "a\u0308\u0301\u20DD", {"a\u0308\u0301\u20DD"}},
        {"a flag", japan, {japan}},
        {"three flags in a row", japan + france + germany, {japan, france, germany}},
        {"an odd regional indicator", japan + "\U0001F1EB", {japan, "\U0001F1EB"}},
        {"a family", "app-" + family, {"a", "p", "p", "-", family}},
        {"a skin tone", "\U0001F44D\U0001F3FD!", {"\U0001F44D\U0001F3FD", "!"}},
        {"emoji, VS16, ZWJ, emoji", "\u2764\uFE0F\u200D\U0001F525", {"\u2764\uFE0F\u200D\U0001F525"}},
        {"ZWJ after a letter", "a\u200D\U0001F525", {"a\u200D", "\U0001F525"}},
        {"CR LF", "a\r\nb", {"a", "\r\n", "b"}},
        {"LF CR", "\n\r", {"\n", "\r"}},
        {"Hangul L V T", "\u1100\u1161\u11A8\uAC00", {"\u1100\u1161\u11A8", "\uAC00"}},
        {"Hangul LV T, LVT V", "\uAC00\u11A8\uAC01\u1161", {"\uAC00\u11A8", "\uAC01", "\u1161"}},
        {"a control", "a\t\u0301b", {"a", "\t", "\u0301", "b"}},
        {"a spacing mark", "\u0915\u093Fx", {"\u0915\u093F", "x"}},
        {"a prepended mark", "\u06001", {"\u06001"}},
        {"invalid bytes", "a\xFF\u0301\xE2\x82!", {"a", "\xFF", "\u0301", "\xE2\x82", "!"}},
        {"stray continuation bytes", "\x80\x80\x80\x80\x80", {"\x80", "\x80", "\x80", "\x80", "\x80"}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(forwards(c.text), c.clusters) << c.name;
        EXPECT_EQ(backwards(c.text), c.clusters) << c.name;
    }
}

TEST(GraphemeClusters, JoinIndicConjunctsWhereTheTablesKnowThem) {
    const std::string conjunct = devanagari_ka + virama + ssa;  // क्ष
    if (!tables::conjunct_break_known) {
        // Without the property the virama still sticks to the letter before it as a mark, but the
        // next letter starts a cluster of its own. This result is checked before the rest is
        // skipped.
        EXPECT_EQ(forwards(conjunct), (Clusters{devanagari_ka + virama, ssa}));
        GTEST_SKIP() << "the tables come from an ICU without Indic_Conjunct_Break";
    }
    EXPECT_EQ(forwards(conjunct + "a"), (Clusters{conjunct, "a"}));
    EXPECT_EQ(backwards(conjunct + "a"), (Clusters{conjunct, "a"}));
}

// Broken UTF-8 among real characters: read backwards, the text splits as
// read forwards, and every break is where decoding from the start puts a
// character.
TEST(GraphemeClusters, ReadTheSameBothWaysOverAnyBytes) {
    // The fragments can meet to form characters, as E2 82 AC does for the euro sign, or stay cut
    // off, so both valid and broken sequences can come up.
    const std::string pieces[] = {"a",    "\r",   "\n",   "\xC3", "\xA9", "\xCC\x81", "\xE2",       "\x82",
                                  "\xAC", "\xF0", "\x9F", "\x80", "\xFF", "\u200D",   "\U0001F1EF", "\U0001F469"};
    // The fixed seed repeats the same strings from run to run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(23);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1), length(1, 16);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n) text += pieces[pick(random)];
        const Clusters clusters = forwards(text);
        ASSERT_EQ(backwards(text), clusters) << testing::PrintToString(text);
        std::set<std::size_t> starts;
        for (std::size_t at = 0; at < text.size(); utf8::decode(text, at)) starts.insert(at);
        std::size_t at = 0;
        // `at` advances inside the count() argument, and || evaluates that side first, so both
        // tests see the end of this cluster. The last cluster ends at text.size(), which is no
        // character start.
        for (const auto& cluster : clusters) ASSERT_TRUE(starts.count(at += cluster.size()) || at == text.size());
    }
}

TEST(GraphemeClusters, StopAtEitherEnd) {
    EXPECT_EQ(next_grapheme_break("ab", 2), 2u);
    // A position past the end comes back unchanged, not clamped to 2.
    EXPECT_EQ(next_grapheme_break("ab", 5), 5u);
    EXPECT_EQ(previous_grapheme_break("ab", 0), 0u);
    EXPECT_EQ(previous_grapheme_break(family, 1), 0u);  // inside the first code point
}

TEST(GraphemeClusters, TellEmojiPicturesApart) {
    // U+263A counts with the emoji selector FE0F and not with the text selector FE0E. Both single
    // code points in the table expect false, U+1F600 included.
    const std::pair<std::string, bool> cases[] = {
        {family, true},        {japan, true},      {"\U0001F44D\U0001F3FD", true}, {"\u263A\uFE0F", true},
        {"\U0001F1EF", false}, {"e\u0301", false}, {"\u263A\uFE0E", false},        {"\U0001F600", false},
    };
    for (const auto& [cluster, emoji] : cases) EXPECT_EQ(is_emoji_cluster(cluster), emoji) << cluster;
}

TEST(GraphemeClusters, LineEditingStepsOverWholeClusters) {
    prompt::LineEditor editor;
    editor.insert("app-" + family + "e\u0301" + japan);
    // One erase takes both regional indicators of the flag.
    editor.erase_before();
    EXPECT_EQ(editor.text(), "app-" + family + "e\u0301");
    editor.move_left();
    EXPECT_EQ(editor.after_cursor(), "e\u0301");
    // The cursor stands right after the family, so its five code points go at once and the
    // accented letter behind the cursor stays.
    editor.erase_before();
    EXPECT_EQ(editor.text(), "app-e\u0301");
    editor.erase_after();
    EXPECT_EQ(editor.text(), "app-");
    editor.insert("\u1100\u1161\u11A8");
    editor.move_home();
    editor.move_end();
    // The three Hangul letters form one syllable, so a single step left from the end passes all of
    // them.
    editor.move_left();
    EXPECT_EQ(editor.before_cursor(), "app-");
}

}  // namespace
}  // namespace kavri::unicode
