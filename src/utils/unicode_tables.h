// The Unicode data that unicode.cpp reads, generated from ICU by
// tools/gen_unicode_tables.cpp into the committed unicode_tables.cpp.
#pragma once

#include <cstddef>

namespace kavri::unicode::tables {

struct Range {
    char32_t first;
    char32_t last;
};

struct Lowercase {
    char32_t code_point;
    const char* utf8;  // the full lowercase mapping, when it differs from the character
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
extern const Lowercase* const lowercase;
extern const std::size_t lowercase_size;

}  // namespace kavri::unicode::tables
