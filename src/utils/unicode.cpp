#include "utils/unicode.h"

#include <algorithm>
#include <cstdint>

#include "utils/unicode_tables.h"
#include "utils/utf8.h"

namespace kavri::unicode {
namespace {

// Finds the first range that starts past c; only the one before it can hold c. With the ranges
// 65-90 and 97-122, 95 lands on the first and fails its upper end. The ranges must be sorted and
// must not overlap.
bool in(const tables::RangeTable& table, char32_t c) {
    const auto* end = table.ranges + table.size;
    const auto* range =
        std::upper_bound(table.ranges, end, c, [](char32_t value, const tables::Range& r) { return value < r.first; });
    return range != table.ranges && c <= (range - 1)->last;
}

// Appends the full lowercase mapping of c: a row of its own, a run's
// character, or c itself.
void append_lowercase(std::string& out, char32_t c) {
    const auto* rows_end = tables::lowercase + tables::lowercase_size;
    const auto* row = std::lower_bound(tables::lowercase, rows_end, c,
                                       [](const tables::Lowercase& r, char32_t value) { return r.code_point < value; });
    if (row != rows_end && row->code_point == c) {
        out += row->utf8;
        return;
    }
    const auto* runs_end = tables::lowercase_runs + tables::lowercase_runs_size;
    const auto* run = std::upper_bound(tables::lowercase_runs, runs_end, c,
                                       [](char32_t value, const tables::LowercaseRun& r) { return value < r.first; });
    if (run != tables::lowercase_runs) {
        const auto& found = *(run - 1);
        const char32_t offset = c - found.first;
        if (offset % found.step == 0 && offset / found.step < found.count) {
            utf8::append(out, static_cast<char32_t>(static_cast<std::int32_t>(c) + found.delta));
            return;
        }
    }
    utf8::append(out, c);
}

// invalid_marks grows in step with the result, one entry per element, so both can be read with the
// same index. Without it a raw byte 0xE9 would look like the character U+00E9.
std::u32string decode_all(std::string_view text, std::u32string& invalid_marks) {
    std::u32string chars;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        if (auto c = utf8::decode(text, pos)) {
            chars += *c;
            invalid_marks += U'\0';
        } else {
            // Keep the raw bytes: one marker per byte, carried as a private value.
            for (std::size_t i = start; i < pos; ++i) {
                chars += static_cast<char32_t>(static_cast<unsigned char>(text[i]));
                invalid_marks += U'\1';
            }
        }
    }
    return chars;
}

// Final_Sigma: a capital sigma preceded by a cased letter and not followed
// by one, skipping case-ignorable characters on both sides. A byte that is
// not UTF-8 (marked in `invalid`) is neither: it ends the look either way,
// as an uncased character would, whatever Latin-1 letter its value names.
bool is_final_sigma(const std::u32string& chars, const std::u32string& invalid, std::size_t at) {
    auto cased = [&](std::size_t i) { return invalid[i] == U'\0' && in(tables::cased, chars[i]); };
    auto ignorable = [&](std::size_t i) { return invalid[i] == U'\0' && in(tables::case_ignorable, chars[i]); };
    std::size_t before = at;
    bool cased_before = false;
    while (before > 0) {
        if (ignorable(--before)) continue;
        cased_before = cased(before);
        break;
    }
    if (!cased_before) return false;
    for (std::size_t after = at + 1; after < chars.size(); ++after) {
        if (ignorable(after)) continue;
        return !cased(after);
    }
    return true;
}

}  // namespace

bool is_alphabetic(char32_t c) {
    return in(tables::alphabetic, c);
}
bool is_numeric(char32_t c) {
    return in(tables::numeric, c);
}
bool is_uppercase(char32_t c) {
    return in(tables::uppercase, c);
}
bool is_white_space(char32_t c) {
    return in(tables::white_space, c);
}
bool is_default_ignorable(char32_t c) {
    return in(tables::default_ignorable, c);
}

std::string to_lowercase(std::string_view text) {
    std::u32string invalid;
    const std::u32string chars = decode_all(text, invalid);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (invalid[i] != U'\0') {
            out += static_cast<char>(c);
        } else if (c == U'\u03A3') {
            out += is_final_sigma(chars, invalid, i) ? "\u03C2" : "\u03C3";
        } else {
            append_lowercase(out, c);
        }
    }
    return out;
}

std::string_view trim(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size()) {
        std::size_t next = first;
        const auto c = utf8::decode(text, next);
        if (!c || !is_white_space(*c)) break;
        first = next;
    }
    // From the end, step back to the start of the last character; invalid
    // bytes count as text, never as space.
    std::size_t last = text.size();
    // Stopping at `first` keeps the two ends from crossing: text that is all white space gives an
    // empty view.
    while (last > first) {
        std::size_t start = last - 1;
        while (start > first && last - start < 4 && utf8::is_continuation(text[start])) --start;
        std::size_t next = start;
        const auto c = utf8::decode(text, next);
        // The character must end exactly at `last`. In "a", space, 0x80 the step back reaches the
        // space, but it ends one byte short, so the stray byte is kept as text.
        if (!c || next != last || !is_white_space(*c)) break;
        last = start;
    }
    return text.substr(first, last - first);
}

}  // namespace kavri::unicode
