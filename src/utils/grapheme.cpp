#include "utils/grapheme.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "utils/unicode_tables.h"
#include "utils/utf8.h"

namespace kavri::unicode {
namespace {

namespace t = tables;

// A byte that is not UTF-8 has a class of its own, kept apart on both sides
// as controls are.
constexpr std::uint8_t invalid = 15;
constexpr char32_t emoji_presentation_selector = 0xFE0F;

std::uint8_t properties_of(char32_t c) {
    // ASCII has no pictographs, no marks and no conjunct parts.
    if (c < 0x80) {
        if (c == U'\r') return t::cr;
        if (c == U'\n') return t::lf;
        return c < 0x20 || c == 0x7F ? t::control : t::other;
    }
    const auto* rows = t::cluster_properties.rows;
    const auto* row = std::upper_bound(rows, rows + t::cluster_properties.size, static_cast<std::uint32_t>(c),
                                       [](std::uint32_t key, std::uint32_t r) { return key < (r >> 8); });
    return static_cast<std::uint8_t>(*(row - 1) & 0xFF);
}

struct CodePoint {
    char32_t value;           // U+FFFD for bytes that are not UTF-8
    std::uint8_t properties;  // and then `invalid`
    std::size_t end;

    std::uint8_t cluster_break() const { return properties & t::cluster_break_mask; }
    bool pictographic() const { return properties & t::extended_pictographic; }
    std::uint8_t conjunct() const { return properties >> t::conjunct_shift; }
    bool emoji_modifier() const { return properties & t::emoji_modifier; }
};

CodePoint code_point_at(std::string_view text, std::size_t at) {
    const auto c = utf8::decode(text, at);
    return {c.value_or(U'\uFFFD'), c ? properties_of(*c) : invalid, at};
}

// The pairs that never break, whatever comes before them, as the rules
// from CR LF to Prepend have them; the first rule that names a pair holds.
using ClassSet = std::uint16_t;
constexpr ClassSet set_of(std::initializer_list<std::uint8_t> classes) {
    ClassSet set = 0;
    for (const auto c : classes) set = static_cast<ClassSet>(set | 1u << c);
    return set;
}
constexpr ClassSet every_class = 0xFFFF;
constexpr ClassSet controls = set_of({t::cr, t::lf, t::control, invalid});

struct PairRule {
    ClassSet before, after;
    bool joins;
};
constexpr PairRule pair_rules[] = {
    {set_of({t::cr}), set_of({t::lf}), true},
    {controls, every_class, false},
    {every_class, controls, false},
    {set_of({t::hangul_l}), set_of({t::hangul_l, t::hangul_v, t::hangul_lv, t::hangul_lvt}), true},
    {set_of({t::hangul_lv, t::hangul_v}), set_of({t::hangul_v, t::hangul_t}), true},
    {set_of({t::hangul_lvt, t::hangul_t}), set_of({t::hangul_t}), true},
    {every_class, set_of({t::extend, t::zwj, t::spacing_mark}), true},
    {set_of({t::prepend}), every_class, true},
};

// joins_after[a] has bit b when the pair (a, b) never breaks.
constexpr std::array<ClassSet, 16> joins_after = [] {
    std::array<ClassSet, 16> table{};
    for (unsigned before = 0; before < 16; ++before)
        for (unsigned after = 0; after < 16; ++after)
            for (const auto& rule : pair_rules) {
                if (!(rule.before >> before & 1) || !(rule.after >> after & 1)) continue;
                if (rule.joins) table[before] = static_cast<ClassSet>(table[before] | 1u << after);
                break;
            }
    return table;
}();

bool pair_joins(const CodePoint& before, const CodePoint& after) {
    return joins_after[before.cluster_break()] >> after.cluster_break() & 1;
}

// Whether a break between these two stands whatever came before: the
// rules that look further back (emoji sequences, flags, conjuncts) cannot
// join them.
bool breaks_in_any_context(const CodePoint& before, const CodePoint& after) {
    if (pair_joins(before, after)) return false;
    if (before.cluster_break() == t::zwj && after.pictographic()) return false;
    if (before.cluster_break() == t::regional_indicator && after.cluster_break() == t::regional_indicator) return false;
    const auto conjunct = before.conjunct();
    return !(after.conjunct() == t::conjunct_consonant &&
             (conjunct == t::conjunct_linker || conjunct == t::conjunct_extend));
}

// Reads a text forwards from the start of a cluster and tells where the
// next break is, keeping what the rules that look back need to know.
class ClusterReader {
public:
    explicit ClusterReader(const CodePoint& first) : last_(first) { take(first); }

    // Whether the text breaks between what was read and `next`; reads it.
    bool breaks_before(const CodePoint& next) {
        const bool joins = pair_joins(last_, next) || (pictograph_zwj_ && next.pictographic()) ||
                           (odd_flags_ && next.cluster_break() == t::regional_indicator) ||
                           (conjunct_ == linked && next.conjunct() == t::conjunct_consonant);
        take(next);
        return !joins;
    }

    // Whether `next`, within the cluster, makes it an emoji picture; reads it.
    bool draws_emoji_with(const CodePoint& next) {
        const bool emoji = next.value == emoji_presentation_selector || (pictograph_zwj_ && next.pictographic()) ||
                           (pictograph_run_ && next.emoji_modifier()) ||
                           (odd_flags_ && next.cluster_break() == t::regional_indicator);
        take(next);
        return emoji;
    }

private:
    enum Conjunct { outside, consonant, linked };

    void take(const CodePoint& next) {
        const auto cluster_break = next.cluster_break();
        pictograph_zwj_ = pictograph_run_ && cluster_break == t::zwj;
        pictograph_run_ = next.pictographic() || (pictograph_run_ && cluster_break == t::extend);
        odd_flags_ = cluster_break == t::regional_indicator && !odd_flags_;
        conjunct_ = conjunct_after(next.conjunct());
        last_ = next;
    }

    Conjunct conjunct_after(std::uint8_t next) const {
        if (next == t::conjunct_consonant) return consonant;
        if (conjunct_ == outside) return outside;
        if (next == t::conjunct_linker) return linked;
        return next == t::conjunct_extend ? conjunct_ : outside;
    }

    CodePoint last_;
    bool pictograph_run_ = false;  // what was read ends in a pictograph and extenders
    bool pictograph_zwj_ = false;  // ... and then a ZWJ
    bool odd_flags_ = false;       // it ends in an odd number of regional indicators
    Conjunct conjunct_ = outside;
};

// The start of the code point (or invalid byte) that ends at `at`, as
// decoding from the start would find it: a byte that is no continuation
// always starts one, and a sequence is at most four bytes long.
std::size_t code_point_start_before(std::string_view text, std::size_t at) {
    std::size_t lead = at - 1;
    const std::size_t limit = at >= 4 ? at - 4 : 0;
    while (lead > limit && utf8::is_continuation(text[lead])) --lead;
    if (utf8::is_continuation(text[lead])) return at - 1;
    std::size_t start = lead;
    for (std::size_t pos = lead; pos < at;) {
        start = pos;
        pos = code_point_at(text, pos).end;
    }
    return start;
}

// A position at or before `at` where a cluster surely starts.
std::size_t surely_a_break_before(std::string_view text, std::size_t at) {
    std::size_t after = code_point_start_before(text, at);
    while (after > 0) {
        const std::size_t before = code_point_start_before(text, after);
        if (breaks_in_any_context(code_point_at(text, before), code_point_at(text, after))) return after;
        after = before;
    }
    return 0;
}

// An ASCII character other than CR always breaks before another ASCII one.
bool ascii_pair_at(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte < 0x80 && byte != '\r' && (at + 1 == text.size() || static_cast<unsigned char>(text[at + 1]) < 0x80);
}

}  // namespace

std::size_t next_grapheme_break(std::string_view text, std::size_t at) {
    if (at >= text.size()) return at;
    if (ascii_pair_at(text, at)) return at + 1;
    const CodePoint first = code_point_at(text, at);
    ClusterReader reader(first);
    for (std::size_t pos = first.end; pos < text.size();) {
        const CodePoint next = code_point_at(text, pos);
        if (reader.breaks_before(next)) return pos;
        pos = next.end;
    }
    return text.size();
}

bool is_emoji_cluster(std::string_view cluster) {
    if (cluster.empty()) return false;
    CodePoint next = code_point_at(cluster, 0);
    ClusterReader reader(next);
    for (std::size_t pos = next.end; pos < cluster.size(); pos = next.end) {
        next = code_point_at(cluster, pos);
        if (reader.draws_emoji_with(next)) return true;
    }
    return false;
}

bool extends_cluster(char32_t c) {
    const auto cluster_break = properties_of(c) & t::cluster_break_mask;
    return cluster_break == t::extend || cluster_break == t::zwj;
}

std::size_t previous_grapheme_break(std::string_view text, std::size_t at) {
    if (at == 0) return 0;
    at = std::min(at, text.size());
    std::size_t start = surely_a_break_before(text, at);
    for (std::size_t next = next_grapheme_break(text, start); next < at; next = next_grapheme_break(text, start))
        start = next;
    return start;
}

}  // namespace kavri::unicode
