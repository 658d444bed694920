/*
 * Pins down what render gives for a template and a context: the finished text or the message of
 * its error. outcome_of folds both endings into one comparable value, so a single table can hold
 * successes and failures side by side. Two further tests cover nesting far deeper than a recursive
 * implementation could be trusted with, and the prefix that display puts before a message.
 */
#include "utils/lte/lte.h"

#include <gtest/gtest.h>

namespace kavri::lte {
namespace {

// What a render gives: the text, or the message of its error.
struct Outcome {
    // Decides how text is read: output when true, error message when false. The defaulted
    // comparison covers both, so an error never equals output that happens to have the same
    // wording.
    bool ok;
    std::string text;
    bool operator==(const Outcome&) const = default;
};

Outcome renders(std::string text) {
    return {true, std::move(text)};
}
Outcome fails(std::string message) {
    return {false, std::move(message)};
}

// The result is tested before it is dereferenced or asked for its error, since only one of the two
// is there. Only the message is kept, so the table compares wording and not error types.
Outcome outcome_of(std::string_view template_text, const TemplateContext& context) {
    auto result = render(template_text, context);
    return result ? renders(*result) : fails(result.error().message());
}

// GoogleTest finds this function by argument-dependent lookup and uses it when a comparison fails,
// so it has to stay in the namespace of Outcome.
void PrintTo(const Outcome& outcome, std::ostream* os) {
    *os << (outcome.ok ? "renders \"" : "fails with \"") << outcome.text << '"';
}

struct Case {
    std::string template_text;
    TemplateContext context;
    Outcome expected;
};

// Shared by the cases that need one variable; names are case-sensitive, so it does not serve a tag
// that asks for X.
const TemplateContext X = {{"x", "1"}};

// Names follow the Latin-1 reading of each byte: in x\xC2\xB9 the byte \xC2 is a letter and \xB9 a
// digit, so both continue the name, while \xB2, also a digit, may not start one, just as 1 may
// not. Tags only switch between text and tokens. An if block may therefore open and close within
// one tag, and a template may end without a closing delimiter, but a block left open at the end is
// an error.
TEST(Render, Cases) {
    // Positions after "invalid token" count bytes from 1: in "{% a-b %}" the minus has index 4 and
    // is reported at 5. The offending byte is read as Latin-1 and printed as UTF-8, so \xD7
    // appears as \xC3\x97. Indexes in the UTF-8 messages start at 0 and refer to the text being
    // checked: the name in "{% \xE9t\xE9 %}" fails at 0, whereas "a" followed by the value
    // \xE2\x82 fails at index 1 of the output.
    const Case cases[] = {
        // Empty templates and empty tags.
        {"", {}, renders("")},
        {"{%%}", {}, renders("")},
        {"{% %}{%%}{%\t\n%}", {}, renders("")},
        // Text outside tags is copied as it stands; white space inside is skipped.
        {"a {% x %} b", X, renders("a 1 b")},
        {"{%x%}", X, renders("1")},
        {"{%   x %}", X, renders("1")},
        {"{%\tx\n%}", X, renders("1")},
        {"{%\v\f\rx\x85\xA0%}", X, renders("1")},
        {"line\n  {% x %}\n", X, renders("line\n  1\n")},
        // Truth of a value: only the empty text and "false" are false.
        {"{% if v2 %}A{% else %}B{% endif %}", {{"v2", "true"}}, renders("A")},
        {"{% if v2 %}A{% else %}B{% endif %}", {{"v2", "false"}}, renders("B")},
        {"{% if v2 %}A{% else %}B{% endif %}", {{"v2", ""}}, renders("B")},
        {"{% if v2 %}A{% else %}B{% endif %}", {{"v2", "False"}}, renders("A")},
        {"{% if v2 %}A{% else %}B{% endif %}", {{"v2", "yes"}}, renders("A")},
        {"{% if v2 %}A{% else %}B{% endif %}", {{"v2", "0"}}, renders("A")},
        {"{% if v2 %}A{% else %}B{% endif %}", {{"v2", "no"}}, renders("A")},
        {"{% if !v1 %}A{% endif %}", {{"v1", "false"}}, renders("A")},
        {"{% if !v1 %}A{% endif %}", {{"v1", ""}}, renders("A")},
        {"{% if !v1 %}A{% endif %}", {{"v1", "true"}}, renders("")},
        {"{% if ! v1 %}A{% else %}B{% endif %}", {{"v1", "true"}}, renders("B")},
        {"{% if f %}A{% else %}{% endif %}", {{"f", "false"}}, renders("")},
        // Nesting in both branches.
        {"{% if a %}{% if b %}1{% else %}2{% endif %}{% else %}3{% endif %}",
         {{"a", "true"}, {"b", "true"}},
         renders("1")},
        {"{% if a %}{% if b %}1{% else %}2{% endif %}{% else %}3{% endif %}",
         {{"a", "true"}, {"b", "false"}},
         renders("2")},
        {"{% if a %}{% if b %}1{% else %}2{% endif %}{% else %}3{% endif %}",
         {{"a", "false"}, {"b", "true"}},
         renders("3")},
        {"{% if a %}1{% else %}{% if b %}2{% else %}3{% endif %}{% endif %}",
         {{"a", "false"}, {"b", "true"}},
         renders("2")},
        {"{% if a %}1{% else %}{% if b %}2{% else %}3{% endif %}{% endif %}",
         {{"a", "false"}, {"b", "false"}},
         renders("3")},
        // Only the branch taken is evaluated.
        {"{% if f %}{% missing %}{% endif %}", {{"f", "false"}}, renders("")},
        // Lone braces and percent signs are text outside a tag.
        {"100% {done}", {}, renders("100% {done}")},
        {"a{b", {}, renders("a{b")},
        {"a{", {}, renders("a{")},
        {"a%", {}, renders("a%")},
        {"{{% x %}", X, renders("{1")},
        // So are "!" and "%}", wherever they stand.
        {"!a", {}, renders("!a")},
        {"%}a", {}, renders("%}a")},
        {"{% x %}!%}!", X, renders("1!%}!")},
        // A tag may hold several items.
        {"{% if x y %}{% endif %}", {{"x", "true"}, {"y", "Y"}}, renders("Y")},
        {"{% a b %}", {{"a", "A"}, {"b", "B"}}, renders("AB")},
        {"{% If x %}", {{"If", "I"}, {"x", "1"}}, renders("I1")},
        // Delimiters carry no structure.
        {"{% if x %}a{% endif", {{"x", "true"}}, renders("a")},
        {"a {% x", X, renders("a 1")},
        {"{% x {% x %}", X, renders("11")},
        // Letters and digits are Unicode properties of the bytes read as Latin-1.
        {"{% \xC2\xAA %}", {{"\xC2\xAA", "ordinal"}}, renders("ordinal")},
        {"{% x\xC2\xB9 %}", {{"x\xC2\xB9", "one"}}, renders("one")},
        {"{% _9 %}", {{"_9", "n"}}, renders("n")},
        {"{% \xC3\xA9 %}", {}, fails("invalid token \xC2\xA9 at 5")},
        {"{% \xB2x %}", {}, fails("invalid token \xC2\xB2 at 4")},
        // The UTF-8 check runs on the finished output, not on its pieces.
        {"{% lead %}\xA9", {{"lead", "\xC2"}}, renders("\xC2\xA9")},
        // Syntax errors.
        {"{% if %}", {}, fails("expected variable after if, found: %}")},
        {"{% if if %}", {}, fails("expected variable after if, found: if")},
        {"{% if !!x %}", {}, fails("expected variable after if, found: !")},
        {"{% if else %}", {}, fails("expected variable after if, found: else")},
        {"{% if{% x %}", {}, fails("expected variable after if, found: {%")},
        {"{% if ! %}{% x %}", {}, fails("expected variable after if, found: %}")},
        {"{% if x %}a{% else %}b{% else %}c{% endif %}", {}, fails("expected endif, found: else")},
        {"{% if x %}{% ! %}{% endif %}", {}, fails("expected endif, found: !")},
        {"{% a-b %}", {}, fails("invalid token - at 5")},
        {"{% 1x %}", {}, fails("invalid token 1 at 4")},
        {"{% x %", X, fails("invalid token % at 6")},
        {"{% x {", X, fails("invalid token { at 6")},
        {"{% \xD7 %}", {}, fails("invalid token \xC3\x97 at 4")},
        // Keywords that no block expects.
        {"a{% else %}b", {}, fails("unexpected else")},
        {"a{% endif %}b", {}, fails("unexpected endif")},
        {"{% ! %}", {}, fails("unexpected !")},
        {"{% if x %}{% endif %}{% endif %}", {{"x", "true"}}, fails("unexpected endif")},
        // Tokens that end inside an if block.
        {"{% if", {}, fails("expected variable after if, found: end of template")},
        {"{% if !", {}, fails("expected variable after if, found: end of template")},
        {"{% if x", {{"x", "true"}}, fails("expected endif, found: end of template")},
        {"{% if x %}a", {{"x", "true"}}, fails("expected endif, found: end of template")},
        {"{% if x %}a{% else %}b", {{"x", "true"}}, fails("expected endif, found: end of template")},
        {"{% if x %}{% if x %}{% endif %}", {{"x", "true"}}, fails("expected endif, found: end of template")},
        // A syntax error wins over missing variables; then the first failing node wins.
        {"{% unknown %} {% if %}", {}, fails("expected variable after if, found: %}")},
        {"{% missing %}{% if x %}", {}, fails("expected endif, found: end of template")},
        {"{% a %}{% b %}", {}, fails("Unrecognized variable: a")},
        {"{% if x %}{% endif %}", {}, fails("Unrecognized variable: x")},
        {"{% X %}", X, fails("Unrecognized variable: X")},
        // Names and output that are not UTF-8.
        {"{% \xE9t\xE9 %}", {}, fails("invalid utf-8 sequence of 1 bytes from index 0")},
        {"{% if \xC3 %}{% endif %}", {}, fails("incomplete utf-8 byte sequence from index 0")},
        {"ab\xFF", {}, fails("invalid utf-8 sequence of 1 bytes from index 2")},
        {"a{% bad %}", {{"bad", "\xE2\x82"}}, fails("incomplete utf-8 byte sequence from index 1")},
    };
    // EXPECT, not ASSERT, so one failing case does not hide the others; the template is printed
    // because the cases have no names.
    for (const auto& c : cases) EXPECT_EQ(outcome_of(c.template_text, c.context), c.expected) << c.template_text;
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(Render, DeepNestingNeedsNoDeepStack) {
    // At 10 bytes for each opening tag and 11 for each closing one, the template is about 2.1 MB.
    // One stack frame or more for each level, in parsing, rendering or destroying the nodes, could
    // exhaust the stack at this depth.
    constexpr std::size_t depth = 100'000;
    const std::string open = repeated("{% if x %}", depth);
    const std::string close = repeated("{% endif %}", depth);
    EXPECT_EQ(outcome_of(open + "a" + close, {{"x", "true"}}), renders("a"));
    // With x false only the outermost condition is evaluated, yet all the inner blocks still have
    // to be parsed and released.
    EXPECT_EQ(outcome_of(open + "a" + close, {{"x", "false"}}), renders(""));
    // Here the input ends with every block still open, so the error has to come back out of
    // 100,000 levels.
    EXPECT_EQ(outcome_of(open + "a", {{"x", "true"}}), fails("expected endif, found: end of template"));
}

TEST(TemplateParseError, DisplayAddsThePrefix) {
    // The message itself stays without the prefix, which is why the table above compares bare
    // messages.
    EXPECT_EQ(TemplateParseError{"Unrecognized variable: name"}.display(),
              "Failed to parse template: Unrecognized variable: name");
}

}  // namespace
}  // namespace kavri::lte
