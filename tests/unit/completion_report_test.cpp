#include "driver/completion_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "checks/missing_report.h"
#include "fake_tools.h"

namespace kavri {
namespace {

using enum PackageManager;
namespace fs = std::filesystem;

// Serves as the current directory. A target below it is shown relative to it, one outside it as an
// absolute path.
const fs::path work = "/home/user/work";

// Passes the same path as the target and as the directory written, which holds for names without
// parent steps. Tests where the two differ build the report themselves.
std::string closing(std::string_view name, PackageManager manager, FrameworkVersion version, bool missing = false) {
    const fs::path target = work / std::string(name);
    return completion_report_closing({name, target, target, work, manager, Template::Vanilla, version}, missing);
}

// Takes the prefix that goes before "kavri", so "npm run" gives "npm run kavri android init". The
// text ends with one newline; callers append another for the closing blank line.
std::string version2_commands(const std::string& run) {
    return "  " + run +
           " kavri android init\n"
           "\n"
           "For Desktop development, run:\n"
           "  " +
           run +
           " kavri dev\n"
           "\n"
           "For Android development, run:\n"
           "  " +
           run + " kavri android dev\n";
}

TEST(CompletionReport, ClosingTexts) {
    struct Case {
        std::string_view name;
        PackageManager manager;
        FrameworkVersion version;
        std::string expected;
    };
    // Cargo and Dotnet have no install line, and Dotnet runs its commands through cargo. Yarn
    // installs with its bare name. The name "." resolves to the current directory, so its cd line
    // is dropped.
    const Case cases[] = {
        {"my-app", Npm, FrameworkVersion::V2,
         " To get started run:\n  cd my-app\n  npm install\n" + version2_commands("npm run") + "\n"},
        {"my-app", Cargo, FrameworkVersion::V1, " To get started run:\n  cd my-app\n  cargo kavri dev\n\n"},
        {".", Npm, FrameworkVersion::V1, " To get started run:\n  npm install\n  npm run kavri dev\n\n"},
        {"my app", Pnpm, FrameworkVersion::V1,
         " To get started run:\n  cd \"my app\"\n  pnpm install\n  pnpm kavri dev\n\n"},
        {"my\tapp", Bun, FrameworkVersion::V1,
         " To get started run:\n  cd 'my\tapp'\n  bun install\n  bun run kavri dev\n\n"},
        {"my-app", Yarn, FrameworkVersion::V2,
         " To get started run:\n  cd my-app\n  yarn\n" + version2_commands("yarn") + "\n"},
        {"my-app", Dotnet, FrameworkVersion::V2,
         " To get started run:\n  cd my-app\n" + version2_commands("cargo") + "\n"},
        {"my-app", Deno, FrameworkVersion::V1,
         " To get started run:\n  cd my-app\n  deno install\n  deno task kavri dev\n\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(closing(c.name, c.manager, c.version), c.expected) << c.name;
}

// The cd line is one shell word: bare, in double quotes around spaces, in
// single quotes around anything else a shell reads; never an option.
TEST(CompletionReport, CdLineIsOneShellWordThatLeadsToTheTarget) {
    // The "./" is added before quoting, so "-a b" becomes "./-a b" inside the double quotes. A
    // single quote closes the string, adds an escaped quote and reopens it. "+" needs "./" only
    // when nothing but digits follow, hence "+12" but not "+1a". Letters outside ASCII stay bare,
    // while the invisible U+200F is quoted.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"my-app", "my-app"},
        {"a@b%c+d=e:f,g.h/i_j", "a@b%c+d=e:f,g.h/i_j"},
        {"Ünïcode-名前", "Ünïcode-名前"},
        {"two words", "\"two words\""},
        {"a;id", "'a;id'"},
        {"a b;c", "'a b;c'"},
        {"#a", "'#a'"},
        {"{a,b}", "'{a,b}'"},
        {"a*", "'a*'"},
        {"!x", "'!x'"},
        {"~x", "'~x'"},
        {"=ls", "'=ls'"},
        {"it's", "'it'\\''s'"},
        {"-x", "./-x"},
        {"-", "./-"},
        {"--", "./--"},
        {"-a b", "\"./-a b\""},
        {"-a'b", "'./-a'\\''b'"},
        // zsh takes these for entries of its directory stack.
        {"+1", "./+1"},
        {"+", "./+"},
        {"+12", "./+12"},
        {"+1a", "+1a"},
        {"a+1", "a+1"},
        {"a\u200fb", "'a\u200fb'"},
    };
    // The newlines on both sides make this match a whole line, so extra quoting or a longer path
    // fails.
    for (const auto& [name, word] : cases)
        EXPECT_NE(closing(name, Cargo, FrameworkVersion::V1).find("\n  cd " + std::string(word) + "\n"),
                  std::string::npos)
            << name;
}

// A name with ".." leads where the run wrote, whether the shell takes ".."
// by the names typed or by the directories reached.
TEST(CompletionReport, CdLineForANameWithParentStepsIsTheDirectoryWritten) {
    struct Case {
        std::string_view name;
        fs::path written;
        // Empty when no cd line may appear at all.
        std::optional<std::string_view> word;
    };
    const Case cases[] = {
        {"a/../b", work / "b", "b"},
        // "link" leads to deep/sub, whose parent is deep.
        {"link/../x", work / "deep" / "x", "deep/x"},
        {"missing/../y", work / "y", "y"},
        {"../up", "/home/user/up", "/home/user/up"},
        {"..", "/home/user", "/home/user"},
        {"a/..", work, std::nullopt},
        {"a/../-x", work / "-x", "./-x"},
        {"a/../+1", work / "+1", "./+1"},
        {"../with space", "/home/user/with space", "\"/home/user/with space\""},
    };
    for (const auto& c : cases) {
        // Left with its ".." in place, while the written path is already resolved. The word has to
        // come from the latter: dropping "link/.." by text alone would give "x" instead of
        // "deep/x".
        const fs::path target = work / std::string(c.name);
        const auto text = completion_report_closing(
            {c.name, target, c.written, work, Cargo, Template::Vanilla, FrameworkVersion::V1}, false);
        const auto line = text.find("\n  cd ");
        if (c.word) {
            EXPECT_NE(text.find("\n  cd " + std::string(*c.word) + "\n"), std::string::npos) << c.name << ": " << text;
        } else {
            EXPECT_EQ(line, std::string::npos) << c.name << ": " << text;
        }
    }
}

TEST(CompletionReport, CdLineOnlyWhenTheTargetIsAnotherDirectory) {
    struct Case {
        fs::path target, current;
        bool cd;
    };
    // Doubled and trailing slashes and "." steps don't make a different directory, on either side
    // of the comparison.
    const Case cases[] = {
        {"/w/a//b", "/w/a/b", false},
        {"/w/a/b/", "/w/a/b", false},
        {"/w/a/./b", "/w/a/b", false},
        {"/w/a/b/.", "/w/a/b", false},
        {"/w/a/b", "/w/a/b//", false},
        {"/w/a/c", "/w/a/b", true},
        {"/w/a/b/c", "/w/a/b", true},
        // A project named ".." is the parent: it needs its cd.
        {"/w/a/b/..", "/w/a/b", true},
    };
    for (const auto& c : cases) {
        // The name is fixed to "x", so a cd line, if there is one, reads "cd x" whatever the paths
        // are.
        const auto text = completion_report_closing(
            {"x", c.target, c.target, c.current, Cargo, Template::Vanilla, FrameworkVersion::V1}, false);
        EXPECT_EQ(text.find("  cd x\n") != std::string::npos, c.cd) << c.target << " vs " << c.current;
    }
}

// With CDPATH set, cd would look for a bare relative path in its folders
// first: the path starts with "./" then, and one that already starts with
// "." or "/" is left as it is.
TEST(CompletionReport, CdLineStartsWithADotWhenCdpathIsSet) {
    const struct {
        std::string_view name;
        std::string_view word;
    } cases[] = {
        {"my-app", "./my-app"}, {"apps/demo", "./apps/demo"}, {"My App", "\"./My App\""},       {"a;b", "'./a;b'"},
        {"-x", "./-x"},         {"./here", "./here"},         {"/elsewhere/x", "/elsewhere/x"},
    };
    for (const auto& c : cases) {
        const fs::path target = work / std::string(c.name);
        const CompletionFacts facts{c.name, target, target, work, Npm, Template::Vanilla, FrameworkVersion::V1, true};
        EXPECT_NE(completion_report_closing(facts, false).find("\n  cd " + std::string(c.word) + "\n"),
                  std::string::npos)
            << c.name;
    }
}

// The whole report as a run prints it, with the probes answered by fake tools.
TEST(CompletionReport, MissingDependenciesTurnTheFirstLineIntoAHeader) {
    // B sets blue, then bold; the single reset in R ends both.
    const std::string B = "\x1b[34m\x1b[1m", R = "\x1b[0m";
    fakes::FakeTools tools;
    // Keys are the command lines probed and values their output. Trunk has no entry, so it is the
    // one row in the table expected below.
    tools.present.insert(
        {{"cargo kavri -V", "kavri-cli 2.1.0\n"}, {"rustup target list --installed", "wasm32-unknown-unknown\n"}});
    std::string printed;
    const fs::path target = work / "my-app";
    // The report may arrive in several pieces; only their concatenation is compared.
    print_completion_report({"my-app", target, target, work, Cargo, Template::Yew, FrameworkVersion::V2},
                            tools.runner(), [&](std::string_view text) { printed += text; });
    const std::string trunk = "Run `" + B + "cargo install trunk --locked" + R + "`";
    // Column widths count visible characters, not colour codes: "Trunk" is 5 plus a space on each
    // side, giving 7 dashes, and the 34-character hint gives 36.
    EXPECT_EQ(printed,
              "\nTemplate created!\n\nYour system is \x1b[33mmissing dependencies\x1b[0m (or they do not exist in "
              "\x1b[33m$PATH\x1b[0m):\n"
              "╭───────┬────────────────────────────────────╮\n"
              "│ \x1b[33mTrunk\x1b[0m │ " +
                  trunk +
                  " │\n"
                  "╰───────┴────────────────────────────────────╯\n"
                  "\n"
                  "Make sure you have installed the prerequisites for your OS: " +
                  B + "https://v2.kavri.app/start/prerequisites/" + R +
                  ", then run:\n"
                  "  cd my-app\n" +
                  version2_commands("cargo") + "\n");
    // With dependencies missing, the prerequisites sentence replaces the "To get started" line,
    // and its link depends on the framework version. The commands after it are unchanged.
    EXPECT_EQ(closing("my-app", Npm, FrameworkVersion::V1, true),
              "Make sure you have installed the prerequisites for your OS: " + B +
                  "https://v1.kavri.app/v1/guides/getting-started/prerequisites" + R +
                  ", then run:\n  cd my-app\n  npm install\n  npm run kavri dev\n\n");
}

}  // namespace
}  // namespace kavri
