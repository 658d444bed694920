// The Unicode data that unicode.cpp and grapheme.cpp read, generated from
// ICU by tools/gen_unicode_tables.cpp into the committed unicode_tables.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavri::unicode::tables {

struct Range {
    char32_t first;
    char32_t last;
};

// The characters first, first + step, ... (count of them) map each to the
// one character at its code point + delta: most of Unicode's case pairs lie
// in such runs (A to Z; the alternating pairs of Latin Extended-A), so the
// table has a row per run rather than per character.
struct LowercaseRun {
    char32_t first;
    std::int32_t delta;
    std::uint16_t count;
    std::uint8_t step;  // 1, or 2 where the characters between map to nothing
};

// A full lowercase mapping to more than one character (U+0130 to i and a
// combining dot). The mapping is held in the row rather than pointed to: a
// table of pointers is one relocation per row for the loader to apply. No
// full lowercase mapping is longer than four bytes; a longer one would not
// compile.
struct Lowercase {
    char32_t code_point;
    char utf8[5];
};

struct RangeTable {
    const Range* ranges;
    std::size_t size;
};

extern const RangeTable alphabetic;
extern const RangeTable numeric;
extern const RangeTable uppercase;
extern const RangeTable white_space;
extern const RangeTable cased;
extern const RangeTable case_ignorable;
extern const RangeTable default_ignorable;
extern const LowercaseRun* const lowercase_runs;
extern const std::size_t lowercase_runs_size;
extern const Lowercase* const lowercase;
extern const std::size_t lowercase_size;

// The Grapheme_Cluster_Break values, in the low four bits of a cluster
// property byte.
enum ClusterBreak : std::uint8_t {
    other,
    cr,
    lf,
    control,
    extend,
    zwj,
    regional_indicator,
    prepend,
    spacing_mark,
    hangul_l,
    hangul_v,
    hangul_t,
    hangul_lv,
    hangul_lvt,
};
constexpr std::uint8_t cluster_break_mask = 0x0F;
constexpr std::uint8_t extended_pictographic = 0x10;
constexpr std::uint8_t emoji_modifier = 0x20;
// Indic_Conjunct_Break, in bits 6 and 7: none, or one of these.
constexpr std::uint8_t conjunct_shift = 6;
enum ConjunctBreak : std::uint8_t { conjunct_none, conjunct_consonant, conjunct_linker, conjunct_extend };

// Every code point's cluster properties as runs: each row is
// (first code point << 8) | property byte, sorted, and holds up to the next
// row's first code point. The first row starts at U+0000.
struct PropertyRuns {
    const std::uint32_t* rows;
    std::size_t size;
};
extern const PropertyRuns cluster_properties;
// Whether the ICU the tables came from knows Indic_Conjunct_Break; when it
// does not, every code point has conjunct_none.
extern const bool conjunct_break_known;
// The Unicode version of the tables, such as "15.0".
extern const char unicode_version[];

}  // namespace kavri::unicode::tables
