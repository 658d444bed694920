/*
 * Checks how missing tools are detected and reported, without running a real program. A fake
 * machine supplies a command runner that answers from a table and logs what it was asked, so the
 * tests can compare both the findings and the exact probes. Building the list of checks runs the
 * probes; the missing and the unchecked rows are then read from that list, and the report turns
 * them into a table and lines of text. The remaining tests call the single probes directly, or
 * print the report to a captured standard output.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <span>
#include <string>
#include <vector>

#include "checks/dependency_checks.h"
#include "checks/missing_report.h"

namespace kavri {
namespace {

using enum PackageManager;
using enum Template;

// Expected texts are compared byte for byte, so blue must come before bold, as two separate
// sequences.
const std::string B = "\x1b[34m\x1b[1m";  // BLUE BOLD
const std::string R = "\x1b[0m";          // RESET
const std::string Y = "\x1b[33m";         // YELLOW

// A program that ran to its end with this code. The output is all it printed; the fake machine
// later replaces it with what the request's scan keeps and sets the flag that starts as false
// here.
ProcessOutcome exited(int code, std::string output = {}) {
    return {ProcessEnd::Exited, code, std::move(output), false, std::nullopt};
}
// An end other than a normal exit, such as a timeout, which has no exit code and carries -1.
ProcessOutcome ended(ProcessEnd end, std::string output = {}) {
    return {end, -1, std::move(output), false, std::nullopt};
}
// The outcome of a program that is absent. The fake machine passes over it in its table and
// returns it when no command of a request could start.
const ProcessOutcome not_started{};

// Stands in for the machine: each command line ("cargo kavri -V") has an
// outcome, its `output` being everything the tool prints; every other
// program is absent. Every command tried is logged in order, and the size
// of every batch the runner is given.
class FakeMachine {
public:
    explicit FakeMachine(std::map<std::string, ProcessOutcome> outcomes = {}) : outcomes_(std::move(outcomes)) {}

    // Every probe of every row succeeds, the framework CLI reporting `cli_version`.
    static FakeMachine everything(std::string cli_version = "kavri-cli 2.1.0") {
        // Keys must equal the command line the fake builds: program and arguments joined by single
        // spaces. Both webkit2gtk versions are present, so either framework version is satisfied.
        // "kavri -V" is left out, so a test that needs it adds it.
        return FakeMachine({{"rustc -V", exited(0)},
                            {"cargo -V", exited(0)},
                            {"pkg-config webkit2gtk-4.1", exited(0)},
                            {"pkg-config webkit2gtk-4.0", exited(0)},
                            {"pkg-config librsvg-2.0", exited(0)},
                            {"cargo kavri -V", exited(0, std::move(cli_version))},
                            {"trunk -V", exited(0)},
                            {"dx -V", exited(0)},
                            {"rustup target list --installed", exited(0, "wasm32-unknown-unknown\n")},
                            {"node -v", exited(0)},
                            {"deno -v", exited(0)},
                            {"bun -v", exited(0)},
                            {"dotnet --info", exited(0)}});
    }

    // Replaces an outcome or adds a new one. It also affects runners already handed out, because
    // they read the table at each call.
    void set(const std::string& command, ProcessOutcome outcome) { outcomes_[command] = std::move(outcome); }

    // Like the real runner: the first command of a request that starts runs,
    // and its output reaches the caller only through the request's scan, a
    // few bytes at a time.
    CommandRunner runner() {
        // The runner refers to this object, so the machine must outlive it. It returns one outcome
        // per request in the order of the requests.
        return [this](std::span<const ProcessRequest> requests) {
            batches.push_back(requests.size());
            std::vector<ProcessOutcome> outcomes;
            for (const auto& request : requests) outcomes.push_back(answer(request));
            return outcomes;
        };
    }

    // Both logs grow across all runners of this machine and are not reset, so each test case
    // builds a machine of its own.
    std::vector<std::string> calls;
    std::vector<std::size_t> batches;

private:
    // Tries the alternatives of one request in order and stops at the first that started, whatever
    // its exit code. With cargo absent and kavri present, the log holds both commands; with cargo
    // exiting with 101, it holds cargo alone.
    ProcessOutcome answer(const ProcessRequest& request) {
        for (const auto& [program, args] : request.commands) {
            std::string command = program;
            for (const auto& arg : args) command += " " + arg;
            // Logged before the lookup, so attempts at absent programs are seen too.
            calls.push_back(command);
            const auto found = outcomes_.find(command);
            if (found == outcomes_.end() || !found->second.started()) continue;
            ProcessOutcome outcome = found->second;
            OutputScanner scanner(request.scan);
            // Pieces of three bytes cut through the text a scan looks for: "kavri-cli 2.1.0"
            // arrives as "kav", "ri-", "cli", " 2." and "1.0". A scanner that matched within
            // single pieces would fail.
            for (std::size_t at = 0; at < outcome.output.size(); at += 3)
                scanner.feed(std::string_view(outcome.output).substr(at, 3));
            // The check sees what the scan kept and not the full text, so a check that needs more
            // than its scan asks for fails in these tests.
            outcome.output = std::move(scanner.kept());
            outcome.found = scanner.found();
            return outcome;
        }
        return not_started;
    }

    std::map<std::string, ProcessOutcome> outcomes_;
};

// Rows that apply to the chosen stack, whether or not their tool was found. The order of the list
// is kept.
std::vector<std::string> names_not_skipped(const std::vector<DependencyCheck>& checks) {
    std::vector<std::string> names;
    for (const auto& check : checks)
        if (!check.skip) names.push_back(check.name);
    return names;
}

std::vector<std::string> names(const std::vector<MissingDependency>& missing) {
    std::vector<std::string> result;
    for (const auto& dependency : missing) result.push_back(dependency.name);
    return result;
}

// The probes that open each batch for version 2 on Linux, whatever the stack. Version 1 asks for
// another webkit2gtk package.
const std::vector<std::string> shared_probes_v2 = {"rustc -V", "cargo -V", "pkg-config webkit2gtk-4.1",
                                                   "pkg-config librsvg-2.0"};

TEST(DependencyChecks, ListHasFourteenRowsInOrder) {
    auto machine = FakeMachine::everything();
    const auto checks =
        build_dependency_checks(Npm, ReactTs, FrameworkVersion::V2, machine.runner(), HostSystem::Linux);
    // All 14 rows are present for any stack. Those that do not apply are marked as skipped rather
    // than left out.
    std::vector<std::string> all;
    for (const auto& check : checks) all.push_back(check.name);
    EXPECT_EQ(
        all, (std::vector<std::string>{"Rust", "rustc", "Cargo", "Kavri CLI", "Trunk", "Dioxus CLI", "wasm32 target",
                                       "Node.js", "Deno", "Bun", "webkit2gtk & rsvg2", "webkit2gtk", "rsvg2", ".NET"}));
    // Everything the list reads runs in one batch, while it is built.
    auto expected_calls = shared_probes_v2;
    // With npm and React the sole probe of its own is Node.js, which makes 4 + 1 = 5 requests.
    expected_calls.push_back("node -v");
    EXPECT_EQ(machine.calls, expected_calls);
    EXPECT_EQ(machine.batches, (std::vector<std::size_t>{5}));
}

TEST(DependencyChecks, StackDecidesWhichRowsAreProbed) {
    struct Case {
        PackageManager manager;
        Template template_;
        std::vector<std::string> rows;    // not skipped, with every tool present
        std::vector<std::string> probes;  // run after the shared ones
    };
    // The combined rows "Rust" and "webkit2gtk & rsvg2" appear in no case, because they are
    // skipped while both of their parts are present.
    const Case cases[] = {
        {Npm, ReactTs, {"rustc", "Cargo", "Node.js", "webkit2gtk", "rsvg2"}, {"node -v"}},
        {Cargo,
         Yew,
         {"rustc", "Cargo", "Kavri CLI", "Trunk", "wasm32 target", "webkit2gtk", "rsvg2"},
         {"cargo kavri -V", "trunk -V", "rustup target list --installed"}},
        {Cargo,
         Dioxus,
         {"rustc", "Cargo", "Kavri CLI", "Dioxus CLI", "webkit2gtk", "rsvg2"},
         {"cargo kavri -V", "dx -V"}},
        {Dotnet,
         Blazor,
         {"rustc", "Cargo", "Kavri CLI", "webkit2gtk", "rsvg2", ".NET"},
         {"cargo kavri -V", "dotnet --info"}},
        // Only pnpm, yarn and npm rule out the framework CLI row.
        {Deno, Vanilla, {"rustc", "Cargo", "Kavri CLI", "Deno", "webkit2gtk", "rsvg2"}, {"cargo kavri -V", "deno -v"}},
        {Cargo, Vanilla, {"rustc", "Cargo", "Kavri CLI", "webkit2gtk", "rsvg2"}, {"cargo kavri -V"}},
        {Bun, VanillaTs, {"rustc", "Cargo", "Bun", "webkit2gtk", "rsvg2"}, {"bun -v"}},
        {Pnpm, Vanilla, {"rustc", "Cargo", "Node.js", "webkit2gtk", "rsvg2"}, {"node -v"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(package_manager_name(c.manager)) + "/" + std::string(template_name(c.template_)));
        auto machine = FakeMachine::everything();
        const auto checks =
            build_dependency_checks(c.manager, c.template_, FrameworkVersion::V2, machine.runner(), HostSystem::Linux);
        EXPECT_EQ(names_not_skipped(checks), c.rows);
        EXPECT_TRUE(find_missing_dependencies(checks).empty());
        // The shared probes come first, then those of the rows in list order. The comparison also
        // shows that no probe runs for a row that does not apply.
        auto expected_calls = shared_probes_v2;
        expected_calls.insert(expected_calls.end(), c.probes.begin(), c.probes.end());
        EXPECT_EQ(machine.calls, expected_calls);
        // One batch: the shared probes and the rows' own commands start together.
        EXPECT_EQ(machine.batches, (std::vector<std::size_t>{4 + c.probes.size()}));
    }
}

// The system libraries of the web view are Linux's; macOS and Windows bring
// their own, so nothing is asked of them there, even when pkg-config fails.
TEST(DependencyChecks, TheSystemLibraryRowsApplyOnLinuxOnly) {
    // The combined row and its two parts; all three must be skipped off Linux.
    const std::vector<std::string> libraries = {"webkit2gtk & rsvg2", "webkit2gtk", "rsvg2"};
    // The system is passed in, so the rules of all three are tested on whichever machine runs the
    // tests.
    for (const auto system : {HostSystem::Linux, HostSystem::MacOS, HostSystem::Windows}) {
        auto machine = FakeMachine::everything();
        machine.set("pkg-config webkit2gtk-4.1", exited(1));
        machine.set("pkg-config librsvg-2.0", exited(1));
        const auto checks = build_dependency_checks(Npm, ReactTs, FrameworkVersion::V2, machine.runner(), system);
        std::vector<std::string> missing;
        for (const auto& row : find_missing_dependencies(checks)) missing.push_back(row.name);
        if (system == HostSystem::Linux) {
            // Both libraries fail, so the combined row is reported alone in place of its parts.
            EXPECT_EQ(missing, std::vector<std::string>{"webkit2gtk & rsvg2"});
        } else {
            EXPECT_TRUE(missing.empty());
            for (const auto& check : checks) {
                if (std::find(libraries.begin(), libraries.end(), check.name) != libraries.end()) {
                    EXPECT_TRUE(check.skip) << check.name;
                }
            }
        }
    }
}

// A pair has three rows: one for both parts and one for each. If both parts fail, the combined row
// alone is reported; if one fails, its own row is. The user therefore never reads the same problem
// twice.
TEST(DependencyChecks, PairsReportThemselvesOnce) {
    struct Case {
        std::vector<std::string> absent;
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        {{}, {}},
        {{"rustc -V"}, {"rustc"}},
        {{"cargo -V"}, {"Cargo"}},
        {{"rustc -V", "cargo -V"}, {"Rust"}},
        {{"pkg-config webkit2gtk-4.1"}, {"webkit2gtk"}},
        {{"pkg-config librsvg-2.0"}, {"rsvg2"}},
        {{"pkg-config webkit2gtk-4.1", "pkg-config librsvg-2.0"}, {"webkit2gtk & rsvg2"}},
        {{"cargo -V", "node -v", "pkg-config webkit2gtk-4.1"}, {"Cargo", "Node.js", "webkit2gtk"}},
    };
    for (const auto& c : cases) {
        auto machine = FakeMachine::everything();
        // The tool runs but exits with 1. For the report this is the same as a tool that is
        // absent.
        for (const auto& command : c.absent) machine.set(command, exited(1));
        EXPECT_EQ(names(find_missing_dependencies(build_dependency_checks(Npm, Vanilla, FrameworkVersion::V2,
                                                                          machine.runner(), HostSystem::Linux))),
                  c.missing)
            << ::testing::PrintToString(c.absent);
    }
}

// A probe that could not be started, or gave no answer, says nothing of its
// tool: the row is named as unchecked, with why, and the pair rules hold
// for those rows as for the missing ones.
TEST(DependencyChecks, ProbesThatCouldNotTellLeaveTheirRowsUnchecked) {
    // A start that failed for lack of resources. The error's text must reach the user as the
    // reason.
    const ProcessOutcome no_room{ProcessEnd::SystemError, -1, {}, false,
                                 Error("Resource temporarily unavailable (os error 11)")};
    const ProcessOutcome hung = ended(ProcessEnd::TimedOut);
    const std::string busy = "Resource temporarily unavailable (os error 11)", late = "no answer within 15 s";
    struct Case {
        std::map<std::string, ProcessOutcome> changes;
        std::vector<std::string> missing;
        std::vector<UncheckedDependency> unchecked;
    };
    // A pair is merged only when both parts are in the same state: rustc hanging while cargo fails
    // gives one unchecked and one missing row. If both are unchecked for different reasons, the
    // combined row takes the reason of the first part, so rustc without room and cargo hanging
    // give "Rust" with the resource error.
    const Case cases[] = {
        {{{"rustc -V", hung}}, {}, {{"rustc", late}}},
        {{{"rustc -V", hung}, {"cargo -V", exited(1)}}, {"Cargo"}, {{"rustc", late}}},
        {{{"rustc -V", no_room}, {"cargo -V", no_room}}, {}, {{"Rust", busy}}},
        {{{"rustc -V", no_room}, {"cargo -V", hung}}, {}, {{"Rust", busy}}},
        {{{"trunk -V", hung}, {"pkg-config webkit2gtk-4.1", exited(1)}, {"pkg-config librsvg-2.0", no_room}},
         {"webkit2gtk"},
         {{"Trunk", late}, {"rsvg2", busy}}},
        // A cargo that has no room to start is not replaced by kavri.
        {{{"cargo kavri -V", no_room}, {"kavri -V", exited(0, "kavri 2.0.0")}}, {}, {{"Kavri CLI", busy}}},
        {{{"rustup target list --installed", hung}}, {}, {{"wasm32 target", late}}},
    };
    for (const auto& c : cases) {
        auto machine = FakeMachine::everything();
        for (const auto& [command, outcome] : c.changes) machine.set(command, outcome);
        const auto checks =
            build_dependency_checks(Cargo, Yew, FrameworkVersion::V2, machine.runner(), HostSystem::Linux);
        const auto label = ::testing::PrintToString(c.missing);
        EXPECT_EQ(names(find_missing_dependencies(checks)), c.missing) << label;
        std::vector<std::string> unchecked;
        // Name and reason are joined into one string, so both are compared and a failure shows
        // them in readable form.
        for (const auto& [name, reason] : find_unchecked_dependencies(checks))
            unchecked.push_back(name + ": " + reason);
        std::vector<std::string> expected;
        for (const auto& [name, reason] : c.unchecked) expected.push_back(name + ": " + reason);
        EXPECT_EQ(unchecked, expected) << label;
    }
}

// The version decides three things: which webkit2gtk package is probed, which range of the CLI is
// installed and which documentation page is named. The other instructions are the same for both.
TEST(DependencyChecks, InstructionsFollowTheFrameworkVersion) {
    struct Case {
        FrameworkVersion version;
        std::string webkit_package, cli_command, linux_page;
    };
    const Case cases[] = {
        {FrameworkVersion::V2, "webkit2gtk-4.1", "cargo install kavri-cli --version ^2.0.0 --locked",
         "https://v2.kavri.app/start/prerequisites/#linux"},
        {FrameworkVersion::V1, "webkit2gtk-4.0", "cargo install kavri-cli --version ^1.0.0 --locked",
         "https://v1.kavri.app/v1/guides/getting-started/prerequisites#setting-up-linux"},
    };
    for (const auto& c : cases) {
        // Nothing installed at all: every row that applies is reported.
        FakeMachine machine;
        const auto missing = find_missing_dependencies(
            build_dependency_checks(Cargo, Yew, c.version, machine.runner(), HostSystem::Linux));
        // The third call, after rustc and cargo. The index holds because each of these probes has
        // a single command, so even an absent tool logs just one call.
        EXPECT_EQ(machine.calls[2], "pkg-config " + c.webkit_package);
        // The combined rows stand for their parts here because nothing is installed. Rows for
        // tools this stack does not use, such as Node.js or .NET, are not reported although they
        // are absent too.
        EXPECT_EQ(missing, (std::vector<MissingDependency>{
                               {"Rust", "Visit " + B + "https://www.rust-lang.org/tools/install" + R},
                               {"Kavri CLI", "Run `" + B + c.cli_command + R + "`"},
                               {"Trunk", "Run `" + B + "cargo install trunk --locked" + R + "`"},
                               {"wasm32 target", "Run `" + B + "rustup target add wasm32-unknown-unknown" + R + "`"},
                               {"webkit2gtk & rsvg2", "Visit " + B + c.linux_page + R},
                           }));
    }
}

// Covers the texts that the test above does not reach. Skipped rows carry their instruction as
// well, so one stack is enough to read them all: Deno and Bun do not apply to Blazor, yet their
// texts can be compared.
TEST(DependencyChecks, RemainingInstructionTexts) {
    FakeMachine machine;
    const auto checks =
        build_dependency_checks(Dotnet, Blazor, FrameworkVersion::V2, machine.runner(), HostSystem::Linux);
    // The single rows for rustc and Cargo end in "to install Rust", unlike the combined row, whose
    // text stops at the address.
    const std::map<std::string, std::string> expected = {
        {"rustc", "Visit " + B + "https://www.rust-lang.org/tools/install" + R + " to install Rust"},
        {"Cargo", "Visit " + B + "https://www.rust-lang.org/tools/install" + R + " to install Rust"},
        {"Dioxus CLI", "Run `" + B + "cargo install dioxus-cli --locked" + R + "`"},
        {"Node.js", "Visit " + B + "https://nodejs.org/en/download" + R},
        {"Deno", "Visit " + B + "https://deno.com" + R},
        {"Bun", "Visit " + B + "https://bun.sh" + R},
        {".NET", "Visit " + B + "https://dotnet.microsoft.com/download" + R},
    };
    std::map<std::string, std::string> found;
    for (const auto& check : checks) found.emplace(check.name, check.instruction);
    for (const auto& [name, instruction] : expected) {
        const auto row = found.find(name);
        // Stops before the iterator is used if a row was renamed.
        ASSERT_NE(row, found.end()) << "no row named " << name;
        EXPECT_EQ(row->second, instruction) << name;
    }
}

// The character right after the first space of the output must be the wanted major version.
// "kavri-cli 2.1.0" therefore counts for version 2 and not for version 1, and output without a
// space never counts.
TEST(KavriCliInstalled, ReadsTheMajorVersionAfterTheFirstSpace) {
    struct Case {
        ProcessOutcome cargo, kavri;
        FrameworkVersion version;
        bool installed;
        std::vector<std::string> calls;
    };
    const std::vector<std::string> cargo_only = {"cargo kavri -V"};
    // The second command is an alternative within the same request. It is tried only when the
    // first could not be started.
    const std::vector<std::string> both = {"cargo kavri -V", "kavri -V"};
    // Two spaces in a row fail because a space, not a digit, follows the first one. The case with
    // a multi-byte character before the "2" fails likewise: its first byte is what gets compared,
    // and nothing is skipped to reach the digit.
    const Case cases[] = {
        {exited(0, "kavri-cli 2.1.0\n"), not_started, FrameworkVersion::V2, true, cargo_only},
        {exited(0, "kavri-cli 2.1.0\n"), not_started, FrameworkVersion::V1, false, cargo_only},
        {exited(0, "kavri-cli 1.6.3\n"), not_started, FrameworkVersion::V1, true, cargo_only},
        {exited(0, "kavri-cli12.0"), exited(0, "kavri 2.0.0"), FrameworkVersion::V2, false, cargo_only},
        {exited(0, "kavri-cli "), not_started, FrameworkVersion::V2, false, cargo_only},
        {exited(0, "kavri-cli  2.0.0"), not_started, FrameworkVersion::V2, false, cargo_only},
        // The first space counts wherever it comes, however much is printed before it.
        {exited(0, std::string(100000, 'x') + " 2.0.0"), not_started, FrameworkVersion::V2, true, cargo_only},
        {exited(0, "warning:\nkavri-cli 2.0.0 (x y)"), not_started, FrameworkVersion::V2, true, cargo_only},
        {exited(0,
                "kavri-cli \xe2\x82\xac"
                "2"),
         not_started, FrameworkVersion::V2, false, cargo_only},
        // cargo runs but lacks the subcommand: no second attempt.
        {exited(101, "kavri-cli 2.1.0"), exited(0, "kavri 2.0.0"), FrameworkVersion::V2, false, cargo_only},
        {ended(ProcessEnd::TimedOut, "kavri-cli 2.1.0"), exited(0, "kavri 2.0.0"), FrameworkVersion::V2, false,
         cargo_only},
        // Only a cargo that cannot be started sends the probe to kavri itself.
        {not_started, exited(0, "kavri 2.0.0"), FrameworkVersion::V2, true, both},
        {not_started, exited(1, "kavri 2.0.0"), FrameworkVersion::V2, false, both},
        {not_started, not_started, FrameworkVersion::V2, false, both},
    };
    for (const auto& c : cases) {
        FakeMachine machine({{"cargo kavri -V", c.cargo}, {"kavri -V", c.kavri}});
        EXPECT_EQ(kavri_cli_installed(c.version, machine.runner()), c.installed) << c.cargo.output;
        // The log proves which path was taken. With cargo exiting with 101, the result would be
        // wrong if kavri's valid answer were consulted, and the extra call would show here.
        EXPECT_EQ(machine.calls, c.calls) << c.cargo.output;
    }
}

// Searches the printed listing for the target's name and ignores the exit code, so a listing
// followed by exit code 1 still counts. The name may stand on any line and after bytes that are
// not valid UTF-8; another wasm32 target does not count.
TEST(Wasm32TargetInstalled, LooksOnlyAtTheListing) {
    struct Case {
        ProcessOutcome rustup;
        bool installed;
    };
    const Case cases[] = {
        {exited(0, "wasm32-unknown-unknown\nx86_64-unknown-linux-gnu\n"), true},
        {exited(1, "x86_64-unknown-linux-gnu\nwasm32-unknown-unknown\n"), true},
        {exited(0, "x86_64-unknown-linux-gnu\nwasm32-wasip1\n"), false},
        {exited(0, "\xff\xfewasm32-unknown-unknown"), true},
        {not_started, false},
    };
    for (const auto& c : cases) {
        FakeMachine machine({{"rustup target list --installed", c.rustup}});
        EXPECT_EQ(wasm32_target_installed(machine.runner()), c.installed) << c.rustup.output;
    }
}

// Exit code 0 is the sole success. A crash, a timeout and an absent program all give false, so
// this function cannot tell a missing tool from one that did not answer.
TEST(CommandSucceeds, OnlyAStartedProgramThatExitsWithZero) {
    const std::pair<ProcessOutcome, bool> cases[] = {
        {exited(0), true},
        {exited(1), false},
        {ended(ProcessEnd::Abnormal), false},
        {ended(ProcessEnd::TimedOut), false},
        {not_started, false},
    };
    for (const auto& [outcome, expected] : cases) {
        FakeMachine machine({{"tool --flag", outcome}});
        EXPECT_EQ(command_succeeds("tool", {"--flag"}, machine.runner()), expected);
    }
}

const std::string header =
    "\n\nYour system is " + Y + "missing dependencies" + R + " (or they do not exist in " + Y + "$PATH" + R + "):\n";

// The bar character takes three bytes in UTF-8, so the string constructor that repeats one char
// cannot build this. The count is in columns, not bytes.
std::string bars(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "─";
    return text;
}

// Without rows there is no header either, so a caller can print the result unconditionally.
TEST(MissingDependenciesReport, NothingMissingPrintsNothing) {
    EXPECT_EQ(missing_dependencies_report({}), "");
}

// A border is as wide as its cell plus a space on each side: "Trunk" gives 5 + 2 = 7, and the
// instruction without its color codes gives 34 + 2 = 36.
TEST(MissingDependenciesReport, OneRowHasNoSeparatorAndNoFiller) {
    const std::string trunk = "Run `" + B + "cargo install trunk --locked" + R + "`";
    EXPECT_EQ(missing_dependencies_report({{"Trunk", trunk}}),
              header +                                               //
                  "╭" + bars(7) + "┬" + bars(36) + "╮\n" +           //
                  "│ " + Y + "Trunk" + R + " │ " + trunk + " │\n" +  //
                  "╰" + bars(7) + "┴" + bars(36) + "╯\n" +           //
                  "\n");
}

// Widths are measured without color codes, which take bytes but no columns. The borders are 10 + 2
// = 12 and 53 + 2 = 55 wide. "Node.js" needs 10 - 7 = 3 spaces of filler and its hint, 36 columns
// wide, needs 53 - 36 = 17. The filler comes after the reset, so it is not colored.
TEST(MissingDependenciesReport, ColumnsFitTheWidestStrippedCell) {
    const std::string node = "Visit " + B + "https://nodejs.org/en/download" + R;
    const std::string webkit = "Visit " + B + "https://v2.kavri.app/start/prerequisites/#linux" + R;
    // W1 = 10 ("webkit2gtk"), W2 = 53 (the stripped Linux hint).
    EXPECT_EQ(missing_dependencies_report({{"Node.js", node}, {"webkit2gtk", webkit}}),
              header +                                                                          //
                  "╭" + bars(12) + "┬" + bars(55) + "╮\n" +                                     //
                  "│ " + Y + "Node.js" + R + "    │ " + node + std::string(17, ' ') + " │\n" +  //
                  "├" + bars(12) + "┼" + bars(55) + "┤\n" +                                     //
                  "│ " + Y + "webkit2gtk" + R + " │ " + webkit + " │\n" +                       //
                  "╰" + bars(12) + "┴" + bars(55) + "╯\n" +                                     //
                  "\n");
}

TEST(MissingDependenciesReport, UncheckedRowsFollowTheTableOneLinePerReason) {
    const std::string trunk = "Run `" + B + "cargo install trunk --locked" + R + "`";
    // The first and third rows share a reason with another row between them, to show that grouping
    // does not depend on neighbors.
    const std::vector<UncheckedDependency> unchecked = {
        {"Rust", "Resource temporarily unavailable (os error 11)"},
        {"Node.js", "no answer within 15 s"},
        {"webkit2gtk & rsvg2", "Resource temporarily unavailable (os error 11)"}};
    // Groups follow the first appearance of their reason, and names within a group keep their
    // order. "Rust" opens the first line, the third row joins it, and Node.js comes after them.
    const std::string lines =
        "could not check: Rust, webkit2gtk & rsvg2 (Resource temporarily unavailable (os error 11))\n"
        "could not check: Node.js (no answer within 15 s)\n";
    EXPECT_EQ(missing_dependencies_report({{"Trunk", trunk}}, unchecked),
              header +                                               //
                  "╭" + bars(7) + "┬" + bars(36) + "╮\n" +           //
                  "│ " + Y + "Trunk" + R + " │ " + trunk + " │\n" +  //
                  "╰" + bars(7) + "┴" + bars(36) + "╯\n" +           //
                  lines + "\n");
    // Without a table, the lines alone end the caller's first line and stand apart.
    EXPECT_EQ(missing_dependencies_report({}, unchecked), "\n\n" + lines + "\n");
}

// The return value and the printed text must agree: false with no output, or true with the full
// report. No system is named in these calls; each library probe succeeds, so the result is the
// same whichever one applies.
TEST(ReportMissingDependencies, PrintsExactlyWhenSomethingIsMissing) {
    auto everything = FakeMachine::everything();
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(report_missing_dependencies(Cargo, Yew, FrameworkVersion::V2, everything.runner()));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    auto without_trunk = FakeMachine::everything();
    // One failing tool is enough for a report. The others still succeed, so the table has a single
    // row.
    without_trunk.set("trunk -V", exited(127));
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(report_missing_dependencies(Cargo, Yew, FrameworkVersion::V2, without_trunk.runner()));
    // Compared with the report function's own result, whose layout the tests above pin, so this
    // checks that the text is printed unchanged.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              missing_dependencies_report({{"Trunk", "Run `" + B + "cargo install trunk --locked" + R + "`"}}));
}

}  // namespace
}  // namespace kavri
