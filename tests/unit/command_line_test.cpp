#include "lib/command_line.h"

#include <gtest/gtest.h>

#include <tuple>

#include "style/style.h"

namespace kavri {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, TakesOptionsOutAndOneLeftoverAsProjectName) {
    struct Case {
        Args args;
        std::optional<std::string> project_name;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{"my-app"}, "my-app"},
        {{"--identifier", "x", "app"}, "app"},
        {{"-y", "app", "-f"}, "app"},
        // "--" ends the options: what follows is the name, whatever it looks like.
        {{"--", "-dash"}, "-dash"},
        {{"--", "--yes"}, "--yes"},
        {{"--"}, std::nullopt},
        {{"-y", "--", "-f"}, "-f"},
    };
    for (const auto& c : cases) {
        auto options = parse_command_line(c.args);
        ASSERT_TRUE(options.ok()) << options.error().display();
        EXPECT_EQ(options->project_name, c.project_name);
    }
    // The table above compares the name alone. This repeats its last row to show that "-f" after
    // "--" became the name without also setting force, while "-y" before it still counted.
    auto after_end = parse_command_line({"-y", "--", "-f"});
    ASSERT_TRUE(after_end.ok());
    EXPECT_TRUE(after_end->yes);
    EXPECT_FALSE(after_end->force);
}

// What would otherwise become a directory the user never named.
TEST(CommandLine, RefusesALeftoverOptionOrASecondName) {
    struct Case {
        Args args;
        std::string message;
    };
    const Case cases[] = {
        {{"--template=vue", "app"}, "unexpected argument '--template=vue'; use '--template vue'"},
        {{"--manager=npm"}, "unexpected argument '--manager=npm'; use '--manager npm'"},
        {{"--identifier=a=b"}, "unexpected argument '--identifier=a=b'; use '--identifier a=b'"},
        {{"--yes=1"}, "unexpected argument '--yes=1'"},
        {{"--frce"}, "unexpected argument '--frce'; did you mean '--force'?"},
        {{"--forcee", "app"}, "unexpected argument '--forcee'; did you mean '--force'?"},
        {{"--kavri-versoin", "1"}, "unexpected argument '--kavri-versoin'; did you mean '--kavri-version'?"},
        {{"-Y"}, "unexpected argument '-Y'; did you mean '-y'?"},
        {{"--y"}, "unexpected argument '--y'; did you mean '-y'?"},
        // Caps Lock: the hint whatever the number of letters that differ in case.
        {{"--FORCE"}, "unexpected argument '--FORCE'; did you mean '--force'?"},
        {{"--YES"}, "unexpected argument '--YES'; did you mean '--yes'?"},
        {{"--TEMPLATE", "vue"}, "unexpected argument '--TEMPLATE'; did you mean '--template'?"},
        {{"--Kavri-Version", "1"}, "unexpected argument '--Kavri-Version'; did you mean '--kavri-version'?"},
        // One edit from every short form: no guess.
        {{"-x"}, "unexpected argument '-x'"},
        {{"-"}, "unexpected argument '-'"},
        {{"-yf", "app"}, "unexpected argument '-yf'"},
        // A second occurrence is left over.
        {{"-y", "-y", "app"}, "unexpected argument '-y'"},
        {{"--yes", "--yes"}, "unexpected argument '--yes'"},
        {{"-m", "npm", "-m", "bun"}, "unexpected argument '-m'"},
        {{"app", "--force", "-f"}, "unexpected argument '--force'"},  // the short form is found first
        {{"my", "app"}, "unexpected argument 'app'; a project name with spaces needs quotes"},
        // A mistyped option is named before a second name.
        {{"my", "app", "--frce"}, "unexpected argument '--frce'; did you mean '--force'?"},
        // After "--" a second name is only that.
        {{"app", "--", "x"}, "unexpected argument 'x'; only one project name is taken"},
        {{"--", "a", "b"}, "unexpected argument 'b'; only one project name is taken"},
        {{"app", "--", "-y"}, "unexpected argument '-y'; only one project name is taken"},
        {{"--", "-y", "-m", "npm"}, "unexpected argument '-m'; only one project name is taken"},
        {{"--template=", "app"}, "unexpected argument '--template='; the value after '=' is empty"},
        // Dashes pasted from a page stand for "-" or "--".
        {{"\u2014force", "-y"}, "unexpected argument '\u2014force'; did you mean '--force'?"},
        {{"app", "-y", "\u2013y"}, "unexpected argument '\u2013y'; did you mean '-y'?"},
        {{"\u2013-yes"}, "unexpected argument '\u2013-yes'; did you mean '--yes'?"},
        {{"\u2212y"}, "unexpected argument '\u2212y'; did you mean '-y'?"},
        {{"\uFF0Dy"}, "unexpected argument '\uFF0Dy'; did you mean '-y'?"},
        {{"\u2013\u2013template", "vue"}, "unexpected argument '\u2013\u2013template'; did you mean '--template'?"},
        {{"\u2014app"}, "unexpected argument '\u2014app'"},
        // Options are looked for only before "--".
        {{"--identifier", "--", "app"}, "the '--identifier' option doesn't have an associated value"},
        // The argument is echoed, so it is shown escaped.
        {{"-\x1b[2J"}, "unexpected argument '-\\u{1b}[2J'"},
    };
    for (const auto& c : cases) {
        auto options = parse_command_line(c.args);
        ASSERT_FALSE(options.ok()) << c.message;
        EXPECT_EQ(options.error().display(), c.message);
        EXPECT_FALSE(options.error().exit_status());
    }
}

// Puts the name first and mixes short and long forms, so the name is found wherever it stands
// among the options. Help and version must stay false, as neither was given.
TEST(CommandLine, ReadsEveryOption) {
    auto options = parse_command_line(
        {"app", "-m", "cargo", "--template", "yew", "-y", "--force", "--identifier", "", "--kavri-version", "1"});
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(options->manager, PackageManager::Cargo);
    EXPECT_EQ(options->template_, Template::Yew);
    EXPECT_EQ(options->kavri_version, FrameworkVersion::V1);
    EXPECT_TRUE(options->yes);
    EXPECT_TRUE(options->force);
    EXPECT_EQ(options->identifier, "");  // an empty value is a value
    EXPECT_EQ(options->project_name, "app");
    EXPECT_FALSE(options->help || options->version);
}

// Every field, in one comparable value, so that a case also shows that
// nothing but its own option was set.
auto fields(const CommandLineOptions& o) {
    // The tuple holds copies, not references, so it can outlive the options it was made from. A
    // field added to CommandLineOptions has to be added here too, or the test below can't notice
    // it being set by the wrong option.
    return std::tuple(o.help, o.version, o.kavri_version, o.manager, o.template_, o.yes, o.force, o.identifier,
                      o.project_name);
}

TEST(CommandLine, EveryShortAndLongFormSetsItsOption) {
    struct Case {
        std::vector<std::string> forms;
        std::optional<std::string> value;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(CommandLineOptions&);
    };
    const Case cases[] = {
        {{"-m", "--manager"}, "npm", [](CommandLineOptions& o) { o.manager = PackageManager::Npm; }},
        {{"-t", "--template"}, "vue-ts", [](CommandLineOptions& o) { o.template_ = Template::VueTs; }},
        {{"--identifier"}, "com.example.app", [](CommandLineOptions& o) { o.identifier = "com.example.app"; }},
        {{"-y", "--yes"}, std::nullopt, [](CommandLineOptions& o) { o.yes = true; }},
        {{"-f", "--force"}, std::nullopt, [](CommandLineOptions& o) { o.force = true; }},
        {{"--kavri-version"}, "1", [](CommandLineOptions& o) { o.kavri_version = FrameworkVersion::V1; }},
        {{"-h", "--help"}, std::nullopt, [](CommandLineOptions& o) { o.help = true; }},
        {{"-v", "--version"}, std::nullopt, [](CommandLineOptions& o) { o.version = true; }},
    };
    for (const auto& c : cases) {
        // Starts from the defaults and changes one field, so the comparison also fails if parsing
        // alters a default.
        CommandLineOptions expected;
        c.set(expected);
        for (const auto& form : c.forms) {
            Args args = {form};
            // The value goes in as a separate argument, as in "-m npm"; flags are passed alone.
            if (c.value) args.push_back(*c.value);
            auto options = parse_command_line(args);
            ASSERT_TRUE(options.ok()) << form;
            EXPECT_EQ(fields(*options), fields(expected)) << form;
        }
    }
}

// The bad value comes before the help flag, yet the parse succeeds: "nope" is not a valid manager,
// but it is not reported once "--help" is present.
TEST(CommandLine, HelpAndVersionStopTheParse) {
    auto help = parse_command_line({"--manager", "nope", "--help"});
    ASSERT_TRUE(help.ok());
    EXPECT_TRUE(help->help);
    auto version = parse_command_line({"--kavri-version", "9", "-v"});
    ASSERT_TRUE(version.ok());
    EXPECT_TRUE(version->version);
}

// message() is the outer text alone, while display() appends the cause after ": ", so "failed to
// parse '3'" gains "unknown Kavri version".
TEST(CommandLine, ValueFailuresKeepTheParserMessageAsCause) {
    auto failed = parse_command_line({"--kavri-version", "3"});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().display(), "failed to parse '3': unknown Kavri version");
    EXPECT_EQ(failed.error().message(), "failed to parse '3'");
}

TEST(CommandLine, UnknownManagerIsShownWithEveryManager) {
    const std::string list = style::colored_list({"cargo", "pnpm", "yarn", "npm", "deno", "bun", "dotnet"});
    // Matching is exact: case counts, spaces aren't trimmed, and an empty string is a value that
    // fails like any other. The loop variable is a std::string because the list holds C strings,
    // which "+" couldn't join below.
    for (const std::string text : {"Npm", " npm", "npm ", ""}) {
        auto failed = parse_command_line({"-m", text});
        ASSERT_FALSE(failed.ok());
        // Comparing the whole vector also proves there is exactly one cause. The order of the
        // managers in the list matters too.
        EXPECT_EQ(failed.error().causes(), std::vector<std::string>{"\x1b[33m" + text +
                                                                    "\x1b[0m is not a valid package manager. "
                                                                    "Valid package mangers are [" +
                                                                    list + "]"});
    }
}

TEST(CommandLine, UnknownTemplateIsShownWithEveryTemplate) {
    // Near spellings of real templates: "vue-ts" is accepted, but "vue_ts" and "vuets" are not.
    for (const std::string text : {"Vue", "vue_ts", "vuets", "typescript"}) {
        auto failed = parse_command_line({"--template", text});
        ASSERT_FALSE(failed.ok());
        // Has to stop the test on a wrong count, since the next line indexes the first cause.
        ASSERT_EQ(failed.error().causes().size(), 1u);
        const auto& message = failed.error().causes()[0];
        // Only the head and tail of the list are compared, so templates between vanilla and dioxus
        // can change without an edit here.
        EXPECT_TRUE(message.starts_with("\x1b[33m" + text + "\x1b[0m is not a valid template. Valid templates are [" +
                                        "\x1b[32mvanilla\x1b[0m, "));
        EXPECT_TRUE(message.ends_with("\x1b[32mdioxus\x1b[0m]"));
    }
}

}  // namespace
}  // namespace kavri
