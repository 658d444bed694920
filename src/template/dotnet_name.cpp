#include "template/dotnet_name.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "utils/unicode.h"
#include "utils/utf8.h"

namespace kavri {
namespace {

// The reserved words, which cannot name a namespace part without an "@".
constexpr std::string_view csharp_keywords[] = {
    "abstract", "as",      "base",    "bool",       "break",    "byte",     "case",      "catch",     "char",
    "checked",  "class",   "const",   "continue",   "decimal",  "default",  "delegate",  "do",        "double",
    "else",     "enum",    "event",   "explicit",   "extern",   "false",    "finally",   "fixed",     "float",
    "for",      "foreach", "goto",    "if",         "implicit", "in",       "int",       "interface", "internal",
    "is",       "lock",    "long",    "namespace",  "new",      "null",     "object",    "operator",  "out",
    "override", "params",  "private", "protected",  "public",   "readonly", "ref",       "return",    "sbyte",
    "sealed",   "short",   "sizeof",  "stackalloc", "static",   "string",   "struct",    "switch",    "this",
    "throw",    "true",    "try",     "typeof",     "uint",     "ulong",    "unchecked", "unsafe",    "ushort",
    "using",    "virtual", "void",    "volatile",   "while",
};

// Letters that Unicode counts as alphabetic but C# does not take, being
// symbols: the circled and squared Latin letters.
constexpr std::pair<char32_t, char32_t> enclosed_letters[] = {
    {0x24B6, 0x24E9}, {0x1F130, 0x1F149}, {0x1F150, 0x1F169}, {0x1F170, 0x1F189}};

bool is_letter(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    return unicode::is_alphabetic(c) &&
           std::none_of(std::begin(enclosed_letters), std::end(enclosed_letters),
                        [c](const auto& range) { return c >= range.first && c <= range.second; });
}

bool is_identifier(std::string_view part) {
    if (part.empty() ||
        std::find(std::begin(csharp_keywords), std::end(csharp_keywords), part) != std::end(csharp_keywords))
        return false;
    for (std::size_t at = 0; at < part.size();) {
        const bool first = at == 0;
        const auto c = utf8::decode(part, at);
        if (!c || !(is_letter(*c) || *c == U'_' || (!first && *c >= U'0' && *c <= U'9'))) return false;
    }
    return true;
}

}  // namespace

bool is_valid_dotnet_name(std::string_view name) {
    while (true) {
        const auto dot = name.find('.');
        if (!is_identifier(name.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        name.remove_prefix(dot + 1);
    }
}

}  // namespace kavri
