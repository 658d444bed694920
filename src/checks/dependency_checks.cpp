#include "checks/dependency_checks.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <span>

#include "style/style.h"
#include "utils/utf8.h"

namespace kavri {
namespace {

constexpr std::string_view rust_install_page = "https://www.rust-lang.org/tools/install";
constexpr std::string_view node_download_page = "https://nodejs.org/en/download";
constexpr std::string_view deno_home_page = "https://deno.com";
constexpr std::string_view bun_home_page = "https://bun.sh";
constexpr std::string_view dotnet_download_page = "https://dotnet.microsoft.com/download";
constexpr std::string_view linux_prerequisites_v2 = "https://v2.kavri.app/start/prerequisites/#linux";
constexpr std::string_view linux_prerequisites_v1 =
    "https://v1.kavri.app/v1/guides/getting-started/prerequisites#setting-up-linux";

// The four probes that several rows read, in the order they run.
enum SharedProbe : unsigned { rustc, cargo, webkit2gtk, rsvg2, shared_probe_count };
using SharedProbes = std::array<bool, shared_probe_count>;

constexpr unsigned mask_of(std::initializer_list<SharedProbe> probes) {
    unsigned mask = 0;
    for (const auto probe : probes) mask |= 1u << probe;
    return mask;
}

// What decides whether a row applies: fixed before anything is probed, so
// that the commands of all rows that apply can start together.
struct StackFacts {
    PackageManager manager;
    Template template_;
    HostSystem system;
};

std::string styled(std::string_view text) {
    return std::string(style::BLUE) + std::string(style::BOLD) + std::string(text) + std::string(style::RESET);
}

std::string visit(std::string_view address) {
    return "Visit " + styled(address);
}
std::string run_hint(std::string_view command) {
    return "Run `" + styled(command) + "`";
}

std::string install_rust(FrameworkVersion) {
    return visit(rust_install_page) + " to install Rust";
}

std::string linux_prerequisites(FrameworkVersion version) {
    return visit(version == FrameworkVersion::V2 ? linux_prerequisites_v2 : linux_prerequisites_v1);
}

ProcessRequest request(std::string_view program, std::initializer_list<std::string_view> args) {
    CommandLine command{std::string(program), {}};
    for (const auto arg : args) command.args.emplace_back(arg);
    return {{std::move(command)}, {}};
}

// Only the byte after the first space matters: the version's major digit, as
// in "kavri-cli 2.1.0". The tool may print any amount before it.
ProcessRequest kavri_cli_request() {
    ProcessRequest cli = request("cargo", {"kavri", "-V"});
    cli.commands.push_back({"kavri", {"-V"}});
    cli.scan = keep_bytes(1, ' ');
    return cli;
}

constexpr std::string_view wasm32_target = "wasm32-unknown-unknown";

ProcessRequest wasm32_request() {
    ProcessRequest rustup = request("rustup", {"target", "list", "--installed"});
    rustup.scan = find_text(std::string(wasm32_target));
    return rustup;
}

// The scan kept the byte after the first space. A space is never part of an
// invalid UTF-8 sequence, so it is also the first space of the text with
// invalid sequences replaced; a kept byte that is not ASCII reads as U+FFFD
// there, never as a digit.
bool reports_major_version(const ProcessOutcome& outcome, FrameworkVersion version) {
    const std::string after_space = utf8::lossy(outcome.output);
    return outcome.succeeded() && !after_space.empty() && after_space[0] == framework_version_digit(version);
}

// The target's name is ASCII, which replacing invalid UTF-8 never changes.
bool lists_wasm32_target(const ProcessOutcome& outcome) {
    return outcome.started() && outcome.found;
}

bool always(const StackFacts&) {
    return true;
}

// The system web view needs these libraries on Linux only; macOS and
// Windows bring theirs.
bool on_linux(const StackFacts& stack) {
    return stack.system == HostSystem::Linux;
}
bool never(const SharedProbes&) {
    return false;
}

// The framework CLI and the Rust and .NET frontend tools: only for the
// templates of these toolchains, and never in projects of the Node.js
// managers, whose packages bring the framework CLI.
template <Toolchain... toolchains>
bool for_toolchains(const StackFacts& stack) {
    return !is_node_manager(stack.manager) && ((template_toolchain(stack.template_) == toolchains) || ...);
}

bool succeeds(const ProcessOutcome& outcome, FrameworkVersion) {
    return outcome.succeeded();
}

bool both_absent(const SharedProbes& s, SharedProbe a, SharedProbe b) {
    return !s[a] && !s[b];
}

// The pairs rustc/cargo and webkit2gtk/rsvg2 each report once: the combined
// row when both are absent, otherwise the one that is absent.
template <SharedProbe a, SharedProbe b>
bool unless_both_absent(const SharedProbes& s) {
    return !both_absent(s, a, b);
}
template <SharedProbe a, SharedProbe b>
bool when_both_absent(const SharedProbes& s) {
    return both_absent(s, a, b);
}

struct CheckRow {
    std::string_view name;
    std::string (*instruction)(FrameworkVersion);
    ProcessRequest (*command)(FrameworkVersion) = nullptr;  // null: the row reads the shared probes in `reads`
    // With a command of its own: whether its outcome shows the tool.
    bool (*present)(const ProcessOutcome&, FrameworkVersion) = nullptr;
    unsigned reads = 0;  // without one: present when each of these shared probes is
    bool (*applies)(const StackFacts&) = always;
    bool (*redundant)(const SharedProbes&) = never;
};

// The table's size is the number of rows; nothing else counts them.
const std::array check_rows = {
    // Without " to install Rust", unlike the rustc and Cargo rows: the name says it already.
    CheckRow{.name = "Rust",
             .instruction = [](FrameworkVersion) { return visit(rust_install_page); },
             .reads = mask_of({rustc, cargo}),
             .redundant = unless_both_absent<rustc, cargo>},
    CheckRow{.name = "rustc",
             .instruction = install_rust,
             .reads = mask_of({rustc}),
             .redundant = when_both_absent<rustc, cargo>},
    CheckRow{.name = "Cargo",
             .instruction = install_rust,
             .reads = mask_of({cargo}),
             .redundant = when_both_absent<rustc, cargo>},
    CheckRow{.name = "Kavri CLI",
             .instruction =
                 [](FrameworkVersion v) {
                     return run_hint(v == FrameworkVersion::V2 ? "cargo install kavri-cli --version ^2.0.0 --locked"
                                                               : "cargo install kavri-cli --version ^1.0.0 --locked");
                 },
             .command = [](FrameworkVersion) { return kavri_cli_request(); },
             .present = reports_major_version,
             // Every toolchain but the JavaScript build tools, which bring it.
             .applies = for_toolchains<Toolchain::PlainPage, Toolchain::Trunk, Toolchain::Dioxus, Toolchain::DotNet>},
    CheckRow{.name = "Trunk",
             .instruction = [](FrameworkVersion) { return run_hint("cargo install trunk --locked"); },
             .command = [](FrameworkVersion) { return request("trunk", {"-V"}); },
             .present = succeeds,
             .applies = for_toolchains<Toolchain::Trunk>},
    CheckRow{.name = "Dioxus CLI",
             .instruction = [](FrameworkVersion) { return run_hint("cargo install dioxus-cli --locked"); },
             .command = [](FrameworkVersion) { return request("dx", {"-V"}); },
             .present = succeeds,
             .applies = for_toolchains<Toolchain::Dioxus>},
    CheckRow{.name = "wasm32 target",
             .instruction = [](FrameworkVersion) { return run_hint("rustup target add wasm32-unknown-unknown"); },
             .command = [](FrameworkVersion) { return wasm32_request(); },
             .present = [](const ProcessOutcome& outcome, FrameworkVersion) { return lists_wasm32_target(outcome); },
             .applies = for_toolchains<Toolchain::Trunk>},
    CheckRow{.name = "Node.js",
             .instruction = [](FrameworkVersion) { return visit(node_download_page); },
             .command = [](FrameworkVersion) { return request("node", {"-v"}); },
             .present = succeeds,
             .applies = [](const StackFacts& s) { return is_node_manager(s.manager); }},
    CheckRow{.name = "Deno",
             .instruction = [](FrameworkVersion) { return visit(deno_home_page); },
             .command = [](FrameworkVersion) { return request("deno", {"-v"}); },
             .present = succeeds,
             .applies = [](const StackFacts& s) { return s.manager == PackageManager::Deno; }},
    CheckRow{.name = "Bun",
             .instruction = [](FrameworkVersion) { return visit(bun_home_page); },
             .command = [](FrameworkVersion) { return request("bun", {"-v"}); },
             .present = succeeds,
             .applies = [](const StackFacts& s) { return s.manager == PackageManager::Bun; }},
    CheckRow{.name = "webkit2gtk & rsvg2",
             .instruction = linux_prerequisites,
             .reads = mask_of({webkit2gtk, rsvg2}),
             .applies = on_linux,
             .redundant = unless_both_absent<webkit2gtk, rsvg2>},
    CheckRow{.name = "webkit2gtk",
             .instruction = linux_prerequisites,
             .reads = mask_of({webkit2gtk}),
             .applies = on_linux,
             .redundant = when_both_absent<webkit2gtk, rsvg2>},
    CheckRow{.name = "rsvg2",
             .instruction = linux_prerequisites,
             .reads = mask_of({rsvg2}),
             .applies = on_linux,
             .redundant = when_both_absent<webkit2gtk, rsvg2>},
    CheckRow{.name = ".NET",
             .instruction = [](FrameworkVersion) { return visit(dotnet_download_page); },
             .command = [](FrameworkVersion) { return request("dotnet", {"--info"}); },
             .present = succeeds,
             .applies = for_toolchains<Toolchain::DotNet>},
};

// rustc, cargo, webkit2gtk, rsvg2: the first four requests of every batch.
std::vector<ProcessRequest> shared_requests(FrameworkVersion version) {
    return {request("rustc", {"-V"}), request("cargo", {"-V"}),
            request("pkg-config", {version == FrameworkVersion::V2 ? "webkit2gtk-4.1" : "webkit2gtk-4.0"}),
            request("pkg-config", {"librsvg-2.0"})};
}

// A runner that answers fewer requests than it was given leaves the rest
// not started.
std::vector<ProcessOutcome> run_all(const CommandRunner& run, std::span<const ProcessRequest> requests) {
    auto outcomes = run(requests);
    outcomes.resize(requests.size());
    return outcomes;
}

ProcessOutcome run_one(const CommandRunner& run, const ProcessRequest& one) {
    return std::move(run_all(run, {&one, 1}).front());
}

// A probe command that could not tell whether its tool is there: there was
// no room to start it, or it gave no answer in time.
bool unanswered(const ProcessOutcome& outcome) {
    return outcome.end == ProcessEnd::SystemError || outcome.end == ProcessEnd::TimedOut;
}

std::string unanswered_reason(const ProcessOutcome& outcome) {
    if (outcome.error) return outcome.error->display();
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(ProcessLimits{}.time_limit);
    return "no answer within " + std::to_string(limit.count()) + " s";
}

// The rows are read twice. For the table, a probe that could not tell
// counts as finding its tool, so that only what is known to be absent is
// reported; for the "could not check" line it counts as not finding it, and
// every probe that did tell counts as finding its tool. The pair rules hold
// in both readings alike.
enum class Reading { Table, Unchecked };

bool as_read(Reading reading, const ProcessOutcome& outcome, bool shows_tool) {
    if (unanswered(outcome)) return reading == Reading::Table;
    return reading == Reading::Unchecked || shows_tool;
}

// Everything a list's probes read, shared by its rows: the rows may outlive
// the caller's runner. The outcomes of the shared probes come first; the
// last one stands for the rows that ran no command of their own.
struct BatchResults {
    FrameworkVersion version;
    std::vector<ProcessOutcome> outcomes;

    SharedProbes shared(Reading reading) const {
        SharedProbes probes{};
        for (unsigned i = 0; i < shared_probe_count; ++i)
            probes[i] = as_read(reading, outcomes[i], outcomes[i].succeeded());
        return probes;
    }
};

bool reads(const CheckRow& row, unsigned probe) {
    return (row.reads >> probe & 1u) != 0;
}

bool row_present(const CheckRow& row, const ProcessOutcome& own, const BatchResults& results, Reading reading) {
    if (row.command) return as_read(reading, own, row.present(own, results.version));
    const auto shared = results.shared(reading);
    for (unsigned i = 0; i < shared_probe_count; ++i)
        if (reads(row, i) && !shared[i]) return false;
    return true;
}

// Why a row could not be checked: the first command it reads that did not answer.
std::string unchecked_reason(const CheckRow& row, const ProcessOutcome& own, const BatchResults& results) {
    if (row.command) return unanswered_reason(own);
    for (unsigned i = 0; i < shared_probe_count; ++i)
        if (reads(row, i) && unanswered(results.outcomes[i])) return unanswered_reason(results.outcomes[i]);
    return {};
}

}  // namespace

const CommandRunner& system_command_runner() {
    static const CommandRunner runner = [](std::span<const ProcessRequest> requests) {
        return run_processes(requests);
    };
    return runner;
}

bool command_succeeds(std::string_view program, const std::vector<std::string>& args, const CommandRunner& run) {
    return run_one(run, {{{std::string(program), args}}, {}}).succeeded();
}

bool kavri_cli_installed(FrameworkVersion version, const CommandRunner& run) {
    return reports_major_version(run_one(run, kavri_cli_request()), version);
}

bool wasm32_target_installed(const CommandRunner& run) {
    return lists_wasm32_target(run_one(run, wasm32_request()));
}

std::vector<DependencyCheck> build_dependency_checks(PackageManager manager, Template template_,
                                                     FrameworkVersion version, const CommandRunner& run,
                                                     HostSystem system) {
    const StackFacts stack{manager, template_, system};
    auto requests = shared_requests(version);
    std::array<std::size_t, check_rows.size()> own_request{};  // 0: no command of its own
    for (std::size_t i = 0; i < check_rows.size(); ++i) {
        if (!check_rows[i].command || !check_rows[i].applies(stack)) continue;
        own_request[i] = requests.size();
        requests.push_back(check_rows[i].command(version));
    }
    auto outcomes = run_all(run, requests);
    outcomes.emplace_back();
    const auto results = std::make_shared<const BatchResults>(BatchResults{version, std::move(outcomes)});

    std::vector<DependencyCheck> checks;
    checks.reserve(check_rows.size());
    for (std::size_t i = 0; i < check_rows.size(); ++i) {
        const CheckRow* row = &check_rows[i];
        const ProcessOutcome* own = &results->outcomes[own_request[i] ? own_request[i] : requests.size()];
        const auto skipped = [&](Reading reading) {
            return !row->applies(stack) || row->redundant(results->shared(reading));
        };
        DependencyCheck check{std::string(row->name), row->instruction(version),
                              [results, own, row] { return row_present(*row, *own, *results, Reading::Table); },
                              skipped(Reading::Table), std::nullopt};
        if (!skipped(Reading::Unchecked) && !row_present(*row, *own, *results, Reading::Unchecked))
            check.unchecked = unchecked_reason(*row, *own, *results);
        checks.push_back(std::move(check));
    }
    return checks;
}

std::vector<MissingDependency> find_missing_dependencies(const std::vector<DependencyCheck>& checks) {
    std::vector<MissingDependency> missing;
    for (const auto& check : checks)
        if (!check.skip && !check.probe()) missing.push_back({check.name, check.instruction});
    return missing;
}

std::vector<UncheckedDependency> find_unchecked_dependencies(const std::vector<DependencyCheck>& checks) {
    std::vector<UncheckedDependency> unchecked;
    for (const auto& check : checks)
        if (check.unchecked) unchecked.push_back({check.name, *check.unchecked});
    return unchecked;
}

}  // namespace kavri
