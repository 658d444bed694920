// Writes the Unicode tables of src/utils/unicode_tables.h as C++ source,
// reading every property and mapping from ICU. Its output is committed as
// src/utils/unicode_tables.cpp, so that building the addon needs no ICU; run it
// again (the `unicode_tables` target) when moving to a newer Unicode version.
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "utils/unicode_tables.h"

namespace {

namespace t = kavri::unicode::tables;

std::string ranges(const char* name, const std::function<bool(UChar32)>& has) {
    std::string body, out;
    std::size_t count = 0;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (!has(c)) continue;
        UChar32 last = c;
        while (last < 0x10FFFF && has(last + 1)) ++last;
        char line[64];
        std::snprintf(line, sizeof line, "    {0x%X, 0x%X},\n", c, last);
        body += line;
        ++count;
        c = last;
    }
    out += "const Range " + std::string(name) + "_ranges[] = {\n" + body + "};\n";
    out += "const RangeTable " + std::string(name) + " = {" + name + "_ranges, " + std::to_string(count) + "};\n\n";
    return out;
}

std::string c_string(const std::string& utf8) {
    std::string out = "\"";
    char hex[8];
    for (unsigned char byte : utf8) {
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        out += hex;
    }
    return out + "\"";
}

// Every character whose full lowercase mapping differs from it, with that
// mapping as UTF-16, in code point order.
std::vector<std::pair<UChar32, std::u16string>> lowercase_mappings() {
    std::vector<std::pair<UChar32, std::u16string>> mappings;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        UChar in[2];
        int32_t in_length = 0;
        UBool error = false;
        U16_APPEND(in, in_length, 2, c, error);
        if (error || U_IS_SURROGATE(c)) continue;
        UChar lower[16];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strToLower(lower, 16, in, in_length, "", &status);
        if (U_FAILURE(status)) continue;
        std::u16string mapped(lower, lower + length);
        if (mapped != std::u16string(in, in + in_length)) mappings.emplace_back(c, std::move(mapped));
    }
    return mappings;
}

// The one code point a mapping is, or -1 for a mapping to several.
UChar32 single(const std::u16string& mapping) {
    int32_t at = 0;
    UChar32 c;
    U16_NEXT(mapping.data(), at, static_cast<int32_t>(mapping.size()), c);
    return at == static_cast<int32_t>(mapping.size()) ? c : -1;
}

std::string utf8_of(const std::u16string& text) {
    char utf8[64];
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(utf8, sizeof utf8, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    return std::string(utf8, static_cast<std::size_t>(length));
}

// The mappings to one character as runs of equal distance, a step of 1 (A
// to Z) or 2 (the alternating pairs of Latin Extended-A, whose lowercase
// halves map to nothing), and the few mappings to several characters as
// rows of their own.
std::string lowercase_table() {
    const auto mappings = lowercase_mappings();
    std::map<UChar32, UChar32> to_one;
    std::string rows;
    std::size_t row_count = 0;
    for (const auto& [c, mapping] : mappings) {
        if (const UChar32 lower = single(mapping); lower >= 0) {
            to_one.emplace(c, lower);
            continue;
        }
        char line[32];
        std::snprintf(line, sizeof line, "    {0x%X, ", c);
        rows += line + c_string(utf8_of(mapping)) + "},\n";
        ++row_count;
    }
    const auto maps_by = [&](UChar32 c, UChar32 delta) {
        const auto found = to_one.find(c);
        return found != to_one.end() && found->second - found->first == delta;
    };
    std::set<UChar32> mapped_set;
    for (const auto& mapping : mappings) mapped_set.insert(mapping.first);
    const auto mapped = [&](UChar32 c) { return mapped_set.count(c) != 0; };
    std::string runs;
    std::size_t run_count = 0;
    for (auto it = to_one.begin(); it != to_one.end();) {
        const UChar32 first = it->first, delta = it->second - it->first;
        const UChar32 step = !maps_by(first + 1, delta) && !mapped(first + 1) && maps_by(first + 2, delta) ? 2 : 1;
        UChar32 count = 1;
        while (count < 0xFFFF && maps_by(first + count * step, delta) && (step == 1 || !mapped(first + count * step - 1)))
            ++count;
        char line[64];
        std::snprintf(line, sizeof line, "    {0x%X, %d, %d, %d},\n", first, delta, count, step);
        runs += line;
        ++run_count;
        it = to_one.find(first + (count - 1) * step);
        ++it;
    }
    return "const LowercaseRun lowercase_run_rows[] = {\n" + runs + "};\n" +
           "const LowercaseRun* const lowercase_runs = lowercase_run_rows;\n" +
           "const std::size_t lowercase_runs_size = " + std::to_string(run_count) + ";\n\n" +
           "const Lowercase lowercase_rows[] = {\n" + rows + "};\n" +
           "const Lowercase* const lowercase = lowercase_rows;\n" +
           "const std::size_t lowercase_size = " + std::to_string(row_count) + ";\n";
}

// ICU's Grapheme_Cluster_Break values as the tables have them; the emoji
// values of Unicode 9 and 10 have been empty since Unicode 11.
std::uint8_t cluster_break(UChar32 c) {
    switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
        case U_GCB_CR: return t::cr;
        case U_GCB_LF: return t::lf;
        case U_GCB_CONTROL: return t::control;
        case U_GCB_EXTEND:
        case U_GCB_E_MODIFIER: return t::extend;
        case U_GCB_ZWJ: return t::zwj;
        case U_GCB_REGIONAL_INDICATOR: return t::regional_indicator;
        case U_GCB_PREPEND: return t::prepend;
        case U_GCB_SPACING_MARK: return t::spacing_mark;
        case U_GCB_L: return t::hangul_l;
        case U_GCB_V: return t::hangul_v;
        case U_GCB_T: return t::hangul_t;
        case U_GCB_LV: return t::hangul_lv;
        case U_GCB_LVT: return t::hangul_lvt;
        default: return t::other;
    }
}

// Indic_Conjunct_Break came with Unicode 15.1 and reached ICU's API in 76.
#if U_ICU_VERSION_MAJOR_NUM >= 76
constexpr bool conjunct_break_known = true;
std::uint8_t conjunct_break(UChar32 c) {
    switch (u_getIntPropertyValue(c, UCHAR_INDIC_CONJUNCT_BREAK)) {
        case U_INCB_CONSONANT: return t::conjunct_consonant;
        case U_INCB_LINKER: return t::conjunct_linker;
        case U_INCB_EXTEND: return t::conjunct_extend;
        default: return t::conjunct_none;
    }
}
#else
constexpr bool conjunct_break_known = false;
std::uint8_t conjunct_break(UChar32) {
    return t::conjunct_none;
}
#endif

std::uint8_t cluster_property(UChar32 c) {
    std::uint8_t byte = cluster_break(c);
    if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) byte |= t::extended_pictographic;
    if (u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER)) byte |= t::emoji_modifier;
    return static_cast<std::uint8_t>(byte | conjunct_break(c) << t::conjunct_shift);
}

// One row per run of equal properties, eight rows to a line.
std::string cluster_property_runs() {
    std::string body;
    std::size_t count = 0;
    int previous = -1;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        const std::uint8_t property = cluster_property(c);
        if (property == previous) continue;
        previous = property;
        char row[24];
        std::snprintf(row, sizeof row, "%s0x%08X,", count % 8 == 0 ? "\n    " : " ",
                      static_cast<unsigned>(c) << 8 | property);
        body += row;
        ++count;
    }
    UVersionInfo version;
    u_getUnicodeVersion(version);
    return "const std::uint32_t cluster_property_rows[] = {" + body + "\n};\n" +
           "const PropertyRuns cluster_properties = {cluster_property_rows, " + std::to_string(count) + "};\n" +
           "const bool conjunct_break_known = " + (conjunct_break_known ? "true" : "false") + ";\n" +
           "const char unicode_version[] = \"" + std::to_string(version[0]) + "." + std::to_string(version[1]) +
           "\";\n";
}

bool numeric(UChar32 c) {
    const auto category = u_charType(c);
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_unicode_tables OUTPUT.cpp\n");
        return 2;
    }
    // The first line names the ICU version: the check that the committed file
    // is current compares it before the tables themselves.
    std::string out = "// Generated from ICU " U_ICU_VERSION " by tools/gen_unicode_tables.cpp.\n";
    out += "// Do not edit: rebuild the `unicode_tables` target to regenerate it.\n";
    out += "#include \"utils/unicode_tables.h\"\n\nnamespace kavri::unicode::tables {\n\n";
    out += ranges("alphabetic", [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_ALPHABETIC); });
    out += ranges("numeric", numeric);
    out += ranges("uppercase", [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_UPPERCASE); });
    out += ranges("white_space", [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); });
    out += ranges("cased", [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_CASED); });
    out += ranges("case_ignorable", [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE); });
    out += ranges("default_ignorable",
                  [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT); });
    out += lowercase_table();
    out += "\n" + cluster_property_runs();
    out += "\n}  // namespace kavri::unicode::tables\n";
    FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
