/*
 * Checks the package-name rule, the normaliser that makes a candidate package name from free text,
 * and settle_identity, which turns command-line and typed answers into a project name, target
 * directory, package name and identifier. The settle_identity tests fill an IdentityAnswers,
 * script a FakePrompter and compare the result, the recorded questions with their defaults, and
 * the rejections. Questions come in the order project name, package name, identifier, so a script
 * has to follow it, with one more line for each rejected answer. A prompter without a script also
 * checks that nothing is asked, since a question then fails the test.
 */
#include "driver/identity.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "fake_prompter.h"
#include "sys/user_name.h"

namespace kavri {
namespace {

using fakes::AskedQuestion;
using fakes::FakePrompter;

// Absolute, so that expected target directories can be built by joining a name to it, whatever
// directory the tests run in.
const std::filesystem::path current_dir = "/home/someone/work";

// Compared word for word with the rejections the prompter records, so a change to the validator's
// wording has to be made here too.
const std::string package_name_rule =
    "Package name should only include lowercase alphanumeric character and hyphens \"-\" and doesn't start "
    "with numbers";

std::string user_part() {
    return to_valid_package_name(current_user_name());
}

// Leaves the identifier and force as IdentityAnswers has them by default. Without yes, the
// identifier question is therefore still to be expected.
IdentityAnswers named(std::string project_name, bool yes = false) {
    IdentityAnswers options;
    options.project_name = std::move(project_name);
    options.yes = yes;
    return options;
}

TEST(PackageNameRule, AcceptsAndRejects) {
    // Some literals are split because a hex escape takes in every hex digit that follows:
    // "\xAFcode" in one piece would read the c as part of the escape. The same goes for the d and
    // the b in the other split cases.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"my-app", true},
        {"_tool", true},
        {"-tool", true},
        {"app2", true},
        {"\xC3\xBCn\xC3\xAF"
         "code",
         true},  // ünïcode
        {"\xD9\xA3"
         "d",
         true},                   // a non-ASCII digit may come first
        {"\xE2\x85\xAB", false},  // Ⅻ: a letter number, but uppercase
        {"\xE2\x85\xBB", true},   // ⅻ
        {"", false},
        {"1app", false},
        {"My-app", false},
        {"\xC3\x9C"
         "ber",
         false},  // Über
        {"my app", false},
        {"my+app", false},
        {"foo.bar", false},
        {"my\"app", false},
        {"a\\b", false},
        {"a\tb", false},
        {"bad\xFF", false},
    };
    // The text is printed on failure, as the loop would otherwise not show which case went wrong.
    for (const auto& c : cases) EXPECT_EQ(is_valid_package_name(c.text), c.valid) << c.text;
}

TEST(PackageNameNormalisation, Cases) {
    // Blanks at the ends go first, then letters are lowercased, separators such as a colon or an
    // inner space become hyphens, and dots and slashes vanish. Digits and hyphens at the front are
    // dropped, so "1-2-x" leaves "x", while "123" leaves nothing and gives the fallback kavri-app.
    // A plus sign or a double quote stays, so a candidate need not satisfy the package-name rule.
    const struct {
        const char* text;
        const char* normalised;
    } cases[] = {
        {"My App", "my-app"},
        {"\xC3\x9Cn\xC3\xAF"
         "code",
         "\xC3\xBCn\xC3\xAF"
         "code"},  // Ünïcode
        {"123", "kavri-app"},
        {"---", "kavri-app"},
        {"...", "kavri-app"},
        {"", "kavri-app"},
        {"foo.bar", "foobar"},
        {"a:b;c d~e", "a-b-c-d-e"},
        {"-9lives", "lives"},
        {"1-2-x", "x"},
        {"my+app", "my+app"},
        {"a/b\\c", "abc"},
        {"John.Doe", "johndoe"},
        {"  Spaced Out\t", "spaced-out"},
        {"\xE3\x80\x80wide\xC2\xA0", "wide"},      // ideographic space and no-break space at the ends
        {"\xC4\xB0x", "i\xCC\x87x"},               // İ lowercases to two characters
        {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},  // ΟΣ ends with a final sigma
        {"my\"app", "my\"app"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_valid_package_name(c.text), c.normalised) << c.text;
    // Holds for this input but not for every one: "my+app" comes back unchanged above, and the
    // rule rejects it.
    EXPECT_TRUE(
        is_valid_package_name(to_valid_package_name("\xC3\x9Cn\xC3\xAF"
                                                    "code")));
}

TEST(CurrentUserName, IsTheEffectiveUsersEntry) {
    // Looks up the effective user ID, which can differ from the real one and does not depend on
    // environment variables.
    const passwd* entry = getpwuid(geteuid());
    // Copied into a string before current_user_name() runs, because getpwuid may reuse its storage
    // on the next call. A missing entry and an empty name both give "unknown".
    const std::string expected = entry != nullptr && entry->pw_name[0] != '\0' ? entry->pw_name : "unknown";
    EXPECT_EQ(current_user_name(), expected);
}

TEST(SettleIdentity, ValidCommandLineNameIsThePackageName) {
    for (const char* name : {"my-app", "_tool", "-tool"}) {
        // One Enter, meant for the identifier question. If the package name were asked for as
        // well, it would use up this line and the next question would fail the test.
        FakePrompter prompter({""});
        auto identity = settle_identity(named(name), current_dir, prompter);
        ASSERT_TRUE(identity) << identity.error().display();
        EXPECT_EQ(identity->project_name, name);
        EXPECT_EQ(identity->target_dir, current_dir / name);
        EXPECT_EQ(identity->package_name, name);
        // The name goes in as it is, so "_tool" gives an identifier that ends in "._tool".
        const std::string fallback = "com." + user_part() + "." + name;
        EXPECT_EQ(identity->identifier, fallback);
        EXPECT_EQ(prompter.questions(), std::vector<std::string>{"Identifier"});
        EXPECT_EQ(prompter.asked()[0].default_value, fallback);
    }
}

TEST(SettleIdentity, NameThatIsNoPackageNameIsAskedForWithTheCandidate) {
    // Enter accepts the package-name candidate, and the second line answers the identifier
    // question.
    FakePrompter prompter({"", "com.example.app"});
    auto identity = settle_identity(named("My App"), current_dir, prompter);
    ASSERT_TRUE(identity) << identity.error().display();
    // The directory keeps the name as the user wrote it, with its capitals and its space. Only the
    // package name is normalised.
    EXPECT_EQ(identity->target_dir, current_dir / "My App");
    EXPECT_EQ(identity->package_name, "my-app");
    EXPECT_EQ(identity->identifier, "com.example.app");
    // Has to be an ASSERT, because the lines below index both entries.
    ASSERT_EQ(prompter.asked().size(), 2u);
    EXPECT_EQ(prompter.asked()[0].kind, AskedQuestion::Kind::Text);
    EXPECT_EQ(prompter.asked()[0].question, "Package name");
    EXPECT_EQ(prompter.asked()[0].default_value, "my-app");
    EXPECT_EQ(prompter.asked()[1].question, "Identifier");
    // Built from the settled package name, not from the project name "My App".
    EXPECT_EQ(prompter.asked()[1].default_value, "com." + user_part() + ".my-app");
}

TEST(SettleIdentity, PackageNamePromptRejectsWhatTheRuleRejects) {
    // Five lines for two questions: "my+app", "1st" and the padded "  ok-app  " are rejected,
    // "ok-app" is accepted, and the last Enter takes the default identifier.
    FakePrompter prompter({"my+app", "1st", "  ok-app  ", "ok-app", ""});
    auto identity = settle_identity(named("my+app"), current_dir, prompter);
    ASSERT_TRUE(identity) << identity.error().display();
    EXPECT_EQ(identity->package_name, "ok-app");
    // The default offered is a candidate that the prompt's own rule rejects, so pressing Enter
    // here would only bring the question back.
    EXPECT_EQ(prompter.asked()[0].default_value, "my+app");
    // Blanks at the ends are no package-name characters either.
    EXPECT_EQ(prompter.asked()[0].rejections,
              (std::vector<std::string>{package_name_rule, package_name_rule, package_name_rule}));
    // Shows that no answer was accepted early, which would have left lines over.
    EXPECT_TRUE(prompter.script_used_up());
}

TEST(SettleIdentity, YesTakesEveryDefault) {
    // The project name stays as given while the package name may differ from it: "123" remains the
    // project name, but its package is kavri-app, and the identifier follows the package.
    const struct {
        const char* project_name;  // nullptr: none on the command line
        const char* expected_name;
        const char* package_name;
    } cases[] = {
        {nullptr, "kavri-app", "kavri-app"}, {"My App", "My App", "my-app"},
        {"my+app", "my+app", "my+app"},  // the candidate is taken untested
        {"123", "123", "kavri-app"},         {"_tool", "_tool", "_tool"},
    };
    for (const auto& c : cases) {
        IdentityAnswers options;
        options.yes = true;
        // A null entry leaves the project name unset, which is not the same as an empty one: an
        // empty name on the command line is refused.
        if (c.project_name) options.project_name = c.project_name;
        FakePrompter prompter;
        auto identity = settle_identity(options, current_dir, prompter);
        ASSERT_TRUE(identity) << identity.error().display();
        EXPECT_EQ(identity->project_name, c.expected_name);
        EXPECT_EQ(identity->package_name, c.package_name);
        EXPECT_EQ(identity->identifier, "com." + user_part() + "." + c.package_name);
        EXPECT_TRUE(prompter.asked().empty()) << c.expected_name;
    }
}

TEST(SettleIdentity, ProjectNamePromptIsTrimmedAndDefaulted) {
    const struct {
        const char* answer;
        const char* project_name;
        // A name that is already a valid package name skips the package-name question, so only the
        // blank answer leads to three questions.
        std::vector<std::string> questions;
    } cases[] = {
        {"", "kavri-app", {"Project name", "Identifier"}},
        {"  demo \t", "demo", {"Project name", "Identifier"}},
        {"demo/ ", "demo", {"Project name", "Identifier"}},
        // Blanks give the empty name: the current directory, and a candidate.
        {"   ", "", {"Project name", "Package name", "Identifier"}},
    };
    for (const auto& c : cases) {
        // Enough lines for the longest row. The rows with two questions leave the last one unused,
        // so script_used_up() is not checked here.
        FakePrompter prompter({c.answer, "", ""});
        auto identity = settle_identity({}, current_dir, prompter);
        ASSERT_TRUE(identity) << identity.error().display();
        // Blanks have to go before the separator does: "demo/ " is trimmed to "demo/" and then cut
        // to "demo". In the other order the slash would not be at the end and would stay.
        EXPECT_EQ(identity->project_name, c.project_name);
        EXPECT_EQ(prompter.questions(), c.questions);
        EXPECT_EQ(prompter.asked()[0].default_value, "kavri-app");
        EXPECT_TRUE(prompter.asked()[0].rejections.empty());
    }
    // The blank answer once more, for what the table does not cover: the target is the current
    // directory itself, and the empty name normalises to the candidate kavri-app, which Enter
    // accepts.
    FakePrompter prompter({"   ", "", ""});
    auto identity = settle_identity({}, current_dir, prompter);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->target_dir, current_dir);
    EXPECT_EQ(prompter.asked()[1].default_value, "kavri-app");
    EXPECT_EQ(identity->package_name, "kavri-app");
}

// A trailing separator names the same directory, and is not part of the
// name that the package, the report and the templates are made from.
TEST(SettleIdentity, TrailingSeparatorsAreLeftOut) {
    // The last separator of a root path is kept, since without it the name would be empty: "//"
    // becomes "/". Separators inside a name stay, as in "apps/demo".
    const struct {
        const char* given;
        const char* project_name;
    } cases[] = {{"demo/", "demo"}, {"apps/demo//", "apps/demo"}, {"./", "."}, {"/", "/"}, {"//", "/"}};
    for (const auto& c : cases) {
        FakePrompter prompter;
        auto identity = settle_identity(named(c.given, true), current_dir, prompter);
        ASSERT_TRUE(identity) << identity.error().display();
        EXPECT_EQ(identity->project_name, c.project_name) << c.given;
    }
}

TEST(SettleIdentity, IdentifierFromTheCommandLineIsTakenUnchanged) {
    // Even an empty string counts as a given identifier, so it is neither replaced by the default
    // nor asked about, and blanks at the ends are kept.
    for (const char* value : {"", " com.Spaced Id ", "org.example.app"}) {
        IdentityAnswers options = named("my-app");
        options.identifier = value;
        FakePrompter prompter;
        auto identity = settle_identity(options, current_dir, prompter);
        ASSERT_TRUE(identity) << identity.error().display();
        EXPECT_EQ(identity->identifier, value);
        EXPECT_TRUE(prompter.asked().empty());
    }
}

TEST(SettleIdentity, IdentifierAnswerIsTrimmed) {
    // The fake prompter hands the line over with its blanks, so the trimming seen in the result is
    // done by settle_identity. A value from the command line gets no such trimming.
    FakePrompter prompter({"  org.example.app \t"});
    auto identity = settle_identity(named("my-app"), current_dir, prompter);
    ASSERT_TRUE(identity) << identity.error().display();
    EXPECT_EQ(identity->identifier, "org.example.app");
}

TEST(SettleIdentity, TargetDirectoryJoinsTheProjectName) {
    // An absolute name replaces the current directory, as joining paths does in std::filesystem.
    // Paths compare element by element, so for "." the target must not keep a trailing dot:
    // /home/someone/work/. would be unequal to /home/someone/work.
    const struct {
        const char* project_name;
        std::filesystem::path target_dir;
    } cases[] = {
        {"apps/demo", current_dir / "apps" / "demo"},
        {"/elsewhere/app", "/elsewhere/app"},
        {".", current_dir},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        FakePrompter prompter;
        auto options = named(c.project_name, true);
        auto identity = settle_identity(options, current_dir, prompter);
        ASSERT_TRUE(identity) << identity.error().display();
        EXPECT_EQ(identity->target_dir, c.target_dir) << c.project_name;
        // None of these names ends in a separator that could be left out, so each comes back
        // unchanged.
        EXPECT_EQ(identity->project_name, c.project_name);
    }
}

// The limit counts the bytes of one path part, not of the whole name, and the message states the
// size found, here 256.
const std::string too_long_part =
    "the project name has a part of 256 bytes, more than a directory name can hold (255); choose another one";

// Names that could only fail later, or mean something the user did not say.
TEST(SettleIdentity, CommandLineNamesThatCannotBeUsedAreRefused) {
    const struct {
        std::string project_name;
        std::string message;
    } cases[] = {
        // What "$NAME" gives for an unset variable: not the current directory.
        {"", "the project name is empty; use . for the current directory"},
        // Node hands over invalid UTF-8 already replaced.
        {"x\uFFFD", "the project name is not valid UTF-8"},
        {"x\xff", "the project name is not valid UTF-8"},
        {std::string(256, 'a'), too_long_part},
        {"apps/" + std::string(256, 'a') + "/x", too_long_part},
    };
    for (const auto& c : cases) {
        // The refusal must not depend on yes: without it, the name has to be turned down before
        // the first question, as the empty script demands.
        for (const bool yes : {false, true}) {
            FakePrompter prompter;
            auto identity = settle_identity(named(c.project_name, yes), current_dir, prompter);
            ASSERT_FALSE(identity) << c.project_name;
            EXPECT_EQ(identity.error().display(), c.message);
            EXPECT_TRUE(prompter.asked().empty());
        }
    }
    FakePrompter prompter;
    // Two parts of exactly 255 bytes, 511 with the slash, are accepted. This is the upper edge of
    // the limit that 256 crosses above.
    const std::string longest_parts = std::string(255, 'a') + "/" + std::string(255, 'b');
    auto longest = settle_identity(named(longest_parts, true), current_dir, prompter);
    EXPECT_TRUE(longest) << longest.error().display();
}

// Caught where it is typed, and asked again, rather than after the other questions.
TEST(SettleIdentity, ProjectNamePromptAsksAgainForAUsableName) {
    const struct {
        bool force;
        // In the order of the script below, one message for each rejected line.
        std::vector<std::string> rejections;
    } cases[] = {
        {false, {"the project name `a\\u{200b}b` holds a control character; choose another one", too_long_part,
                 "the project name is not valid UTF-8"}},
        // Blanks stand for the current directory; with --force no question would guard it.
        {true, {"the project name is empty; use . for the current directory",
                "the project name `a\\u{200b}b` holds a control character; choose another one", too_long_part,
                "the project name is not valid UTF-8"}},
    };
    for (const auto& c : cases) {
        IdentityAnswers options;
        options.force = c.force;
        std::vector<FakePrompter::Answer> script;
        // Scripted only with force. Without it blanks are accepted as the empty name, and every
        // later line would answer the wrong question.
        if (c.force) script.push_back(std::string("  "));
        // The first three are rejected, "demo" is accepted as the project name, and the empty line
        // takes the default identifier.
        for (const auto& answer : {std::string("a\u200Bb"), std::string(256, 'a'), std::string(" x\uFFFD "),
                                   std::string("demo"), std::string("")})
            script.push_back(answer);
        FakePrompter prompter(script);
        auto identity = settle_identity(options, current_dir, prompter);
        ASSERT_TRUE(identity) << identity.error().display();
        EXPECT_EQ(identity->project_name, "demo");
        // The project name appears once although several answers were rejected, because the fake
        // records one question per call and repeats inside it. The checks therefore have to run in
        // the validator passed to the prompt, not after it returns.
        EXPECT_EQ(prompter.questions(), (std::vector<std::string>{"Project name", "Identifier"}));
        EXPECT_EQ(prompter.asked()[0].rejections, c.rejections);
    }
}

TEST(SettleIdentity, PromptFailureEndsTheRun) {
    // "My App" is no package name, so this run has three questions, and each of them fails once.
    for (std::size_t failing = 0; failing < 3; ++failing) {
        std::vector<FakePrompter::Answer> script = {std::string("My App"), std::string(""), std::string("")};
        script[failing] = Error("not a terminal");
        // Cuts the script after the error. With failing at 1 it holds "My App" and the error, so
        // going on to the identifier would be an unexpected question and fail the test.
        script.resize(failing + 1);
        FakePrompter prompter(script);
        auto identity = settle_identity({}, current_dir, prompter);
        ASSERT_FALSE(identity);
        EXPECT_EQ(identity.error().display(), "not a terminal");
    }
}

// Values that the templates write between double quotes.
TEST(SettleIdentity, ValuesThatWouldBreakQuotedStringsAreRefused) {
    // The part shared by the identifier and package-name messages. What follows it depends on how
    // the user can supply another value.
    const std::string no_quote =
        " cannot be written into the project files: it may not hold a double quote, a "
        "backslash or a control character; ";
    const struct {
        const char* project_name;
        const char* identifier;
        std::string message;
    } cases[] = {
        {"my-app", "a\"b", "the identifier `a\"b`" + no_quote + "pass another one with --identifier"},
        {"my-app", "a\\b", "the identifier `a\\b`" + no_quote + "pass another one with --identifier"},
        {"my-app", "a\nb\x1b", "the identifier `a\\nb\\u{1b}`" + no_quote + "pass another one with --identifier"},
        {"my-app", "a\x7f", "the identifier `a\\u{7f}`" + no_quote + "pass another one with --identifier"},
        {"my\"app", nullptr,
         "the package name `my\"app`" + no_quote +
             "choose another project name, or leave out --yes and answer the package-name prompt"},
        // A control character in the project name is refused before it is
        // turned into anything else.
        {"My\tApp", nullptr, "the project name `My\\tApp` holds a control character; choose another one"},
        // So are the characters that hide or reorder text, and the
        // identifier is held to the same rule.
        {"app\u202Egpj.exe", nullptr,
         "the project name `app\\u{202e}gpj.exe` holds a control character; choose another one"},
        {"a\u200Bb", nullptr, "the project name `a\\u{200b}b` holds a control character; choose another one"},
        {"my-app", "a\u009b31mb",
         "the identifier `a\\u{9b}31mb` holds a control character; pass another one with --identifier"},
        {"my-app", "com.\u2066x\u2069.app",
         "the identifier `com.\\u{2066}x\\u{2069}.app` holds a control character; pass another one with --identifier"},
        {"my-app", "a\u2028b",
         "the identifier `a\\u{2028}b` holds a control character; pass another one with --identifier"},
        // Every default-ignorable character shows as nothing: a byte order
        // mark, a word joiner, a variation selector, a tag, a Hangul filler.
        {"\uFEFFapp", nullptr, "the project name `\\u{feff}app` holds a control character; choose another one"},
        {"a\u00ADb", nullptr, "the project name `a\\u{ad}b` holds a control character; choose another one"},
        {"app\U000E0041", nullptr, "the project name `app\\u{e0041}` holds a control character; choose another one"},
        {"my-app", "com.\u3164.x",
         "the identifier `com.\\u{3164}.x` holds a control character; pass another one with --identifier"},
    };
    for (const auto& c : cases) {
        // With yes set, no prompt applies the package-name rule. The candidate my"app keeps its
        // quote through the normaliser, so settle_identity has to check the final values as well.
        auto options = named(c.project_name, true);
        if (c.identifier) options.identifier = c.identifier;
        FakePrompter prompter;
        auto identity = settle_identity(options, current_dir, prompter);
        ASSERT_FALSE(identity) << c.project_name;
        EXPECT_EQ(identity.error().display(), c.message);
        EXPECT_FALSE(identity.error().exit_status());
    }
}

TEST(SettleIdentity, IdentifierPromptAsksAgainForAQuotableValue) {
    // Two rejected answers, one for its quotes and one for a character that reorders text, then
    // one that is accepted.
    FakePrompter prompter({"com.\"x\"", "com.\u202Ex", "org.example.app"});
    auto identity = settle_identity(named("my-app"), current_dir, prompter);
    ASSERT_TRUE(identity) << identity.error().display();
    EXPECT_EQ(identity->identifier, "org.example.app");
    // The same findings as for a command-line value, but the advice ends in "enter another one",
    // since the user is at the prompt and not passing --identifier.
    const std::vector<std::string> rejections = {
        "the identifier `com.\"x\"` cannot be written into the project files: it may not hold a double quote, a "
        "backslash or a control character; enter another one",
        "the identifier `com.\\u{202e}x` holds a control character; enter another one"};
    EXPECT_EQ(prompter.asked()[0].rejections, rejections);
}

TEST(SettleIdentity, PackageNamePromptRefusesQuotesThroughItsRule) {
    // Enter takes the default my"app, which goes through the validator like a typed answer and is
    // rejected. "my-app" is then accepted, and the last Enter is for the identifier.
    FakePrompter prompter({"", "my-app", ""});
    auto identity = settle_identity(named("my\"app"), current_dir, prompter);
    ASSERT_TRUE(identity) << identity.error().display();
    EXPECT_EQ(prompter.asked()[0].default_value, "my\"app");
    // The package-name rule answers here, not the message about quoted strings that the same name
    // gets with yes.
    EXPECT_EQ(prompter.asked()[0].rejections, std::vector<std::string>{package_name_rule});
    EXPECT_EQ(identity->package_name, "my-app");
}

}  // namespace
}  // namespace kavri
