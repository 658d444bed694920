#include "checks/dependency_checks.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>

#include "style/style.h"
#include "utils/utf8.h"

namespace kavri {
namespace {

using enum Template;

constexpr std::string_view rust_install_page = "https://www.rust-lang.org/tools/install";
constexpr std::string_view node_download_page = "https://nodejs.org/en/download";
constexpr std::string_view deno_home_page = "https://deno.com";
constexpr std::string_view bun_home_page = "https://bun.sh";
constexpr std::string_view dotnet_download_page = "https://dotnet.microsoft.com/download";
constexpr std::string_view linux_prerequisites_v2 = "https://v2.kavri.app/start/prerequisites/#linux";
constexpr std::string_view linux_prerequisites_v1 =
    "https://v1.kavri.app/v1/guides/getting-started/prerequisites#setting-up-linux";

struct SharedProbes {
    bool rustc, cargo, webkit2gtk, rsvg2;
};

// What a skip rule may look at: fixed before any row is probed.
struct StackFacts {
    PackageManager manager;
    Template template_;
    SharedProbes shared;
};

// What a row's probe may look at.
struct ProbeContext {
    CommandRunner run;
    FrameworkVersion version;
    SharedProbes shared;
};

struct CheckRow {
    std::string_view name;
    std::string (*instruction)(FrameworkVersion);
    bool (*present)(const ProbeContext&);
    bool (*skipped)(const StackFacts&);
};

std::string styled(std::string_view text) {
    return std::string(style::BLUE) + std::string(style::BOLD) + std::string(text) + std::string(style::RESET);
}

std::string visit(std::string_view address) { return "Visit " + styled(address); }
std::string run_hint(std::string_view command) { return "Run `" + styled(command) + "`"; }

std::string install_rust(FrameworkVersion) { return visit(rust_install_page) + " to install Rust"; }

std::string linux_prerequisites(FrameworkVersion version) {
    return visit(version == FrameworkVersion::V2 ? linux_prerequisites_v2 : linux_prerequisites_v1);
}

// The framework CLI and the Rust and .NET frontend tools: only for these
// templates, and never in pnpm, yarn or npm projects.
bool skipped_unless(const StackFacts& stack, std::initializer_list<Template> templates) {
    return is_node_manager(stack.manager) || std::ranges::find(templates, stack.template_) == templates.end();
}

bool succeeds(const ProbeContext& context, std::string_view program, std::string_view arg) {
    return command_succeeds(program, {std::string(arg)}, context.run);
}

// The pairs rustc/cargo and webkit2gtk/rsvg2 each report once: the combined
// row when both are absent, otherwise the one that is absent.
const std::array<CheckRow, 14> check_rows = {{
    {"Rust", [](FrameworkVersion) { return visit(rust_install_page); },
     [](const ProbeContext& c) { return c.shared.rustc && c.shared.cargo; },
     [](const StackFacts& s) { return s.shared.rustc || s.shared.cargo; }},
    {"rustc", install_rust, [](const ProbeContext& c) { return c.shared.rustc; },
     [](const StackFacts& s) { return !s.shared.rustc && !s.shared.cargo; }},
    {"Cargo", install_rust, [](const ProbeContext& c) { return c.shared.cargo; },
     [](const StackFacts& s) { return !s.shared.rustc && !s.shared.cargo; }},
    {"Kavri CLI",
     [](FrameworkVersion v) {
         return run_hint(v == FrameworkVersion::V2 ? "cargo install kavri-cli --version ^2.0.0 --locked"
                                                   : "cargo install kavri-cli --version ^1.0.0 --locked");
     },
     [](const ProbeContext& c) { return kavri_cli_installed(c.version, c.run); },
     [](const StackFacts& s) { return skipped_unless(s, {Vanilla, Yew, Leptos, Sycamore, Blazor, Dioxus}); }},
    {"Trunk", [](FrameworkVersion) { return run_hint("cargo install trunk --locked"); },
     [](const ProbeContext& c) { return succeeds(c, "trunk", "-V"); },
     [](const StackFacts& s) { return skipped_unless(s, {Yew, Leptos, Sycamore}); }},
    {"Dioxus CLI", [](FrameworkVersion) { return run_hint("cargo install dioxus-cli --locked"); },
     [](const ProbeContext& c) { return succeeds(c, "dx", "-V"); },
     [](const StackFacts& s) { return skipped_unless(s, {Dioxus}); }},
    {"wasm32 target", [](FrameworkVersion) { return run_hint("rustup target add wasm32-unknown-unknown"); },
     [](const ProbeContext& c) { return wasm32_target_installed(c.run); },
     [](const StackFacts& s) { return skipped_unless(s, {Yew, Leptos, Sycamore}); }},
    {"Node.js", [](FrameworkVersion) { return visit(node_download_page); },
     [](const ProbeContext& c) { return succeeds(c, "node", "-v"); },
     [](const StackFacts& s) { return !is_node_manager(s.manager); }},
    {"Deno", [](FrameworkVersion) { return visit(deno_home_page); },
     [](const ProbeContext& c) { return succeeds(c, "deno", "-v"); },
     [](const StackFacts& s) { return s.manager != PackageManager::Deno; }},
    {"Bun", [](FrameworkVersion) { return visit(bun_home_page); },
     [](const ProbeContext& c) { return succeeds(c, "bun", "-v"); },
     [](const StackFacts& s) { return s.manager != PackageManager::Bun; }},
    {"webkit2gtk & rsvg2", linux_prerequisites,
     [](const ProbeContext& c) { return c.shared.webkit2gtk && c.shared.rsvg2; },
     [](const StackFacts& s) { return s.shared.webkit2gtk || s.shared.rsvg2; }},
    {"webkit2gtk", linux_prerequisites, [](const ProbeContext& c) { return c.shared.webkit2gtk; },
     [](const StackFacts& s) { return !s.shared.webkit2gtk && !s.shared.rsvg2; }},
    {"rsvg2", linux_prerequisites, [](const ProbeContext& c) { return c.shared.rsvg2; },
     [](const StackFacts& s) { return !s.shared.webkit2gtk && !s.shared.rsvg2; }},
    {".NET", [](FrameworkVersion) { return visit(dotnet_download_page); },
     [](const ProbeContext& c) { return succeeds(c, "dotnet", "--info"); },
     [](const StackFacts& s) { return skipped_unless(s, {Blazor}); }},
}};

SharedProbes run_shared_probes(FrameworkVersion version, const CommandRunner& run) {
    SharedProbes shared{};
    shared.rustc = command_succeeds("rustc", {"-V"}, run);
    shared.cargo = command_succeeds("cargo", {"-V"}, run);
    shared.webkit2gtk =
        command_succeeds("pkg-config", {version == FrameworkVersion::V2 ? "webkit2gtk-4.1" : "webkit2gtk-4.0"}, run);
    shared.rsvg2 = command_succeeds("pkg-config", {"librsvg-2.0"}, run);
    return shared;
}

// The text after the first space must start with the major version's digit,
// as in "kavri-cli 2.1.0".
bool reports_major_version(const std::string& output, FrameworkVersion version) {
    const std::string text = utf8::lossy(output);
    const auto space = text.find(' ');
    return space != std::string::npos && space + 1 < text.size() &&
           text[space + 1] == framework_version_digit(version);
}

}  // namespace

const CommandRunner& system_command_runner() {
    static const CommandRunner runner = [](std::string_view program, const std::vector<std::string>& args) {
        return run_process(program, args);
    };
    return runner;
}

bool command_succeeds(std::string_view program, const std::vector<std::string>& args, const CommandRunner& run) {
    return run(program, args).succeeded();
}

bool kavri_cli_installed(FrameworkVersion version, const CommandRunner& run) {
    auto outcome = run("cargo", {"kavri", "-V"});
    if (!outcome.started()) outcome = run("kavri", {"-V"});
    return outcome.succeeded() && reports_major_version(outcome.output, version);
}

bool wasm32_target_installed(const CommandRunner& run) {
    const auto outcome = run("rustup", {"target", "list", "--installed"});
    return outcome.started() && utf8::lossy(outcome.output).find("wasm32-unknown-unknown") != std::string::npos;
}

std::vector<DependencyCheck> build_dependency_checks(PackageManager manager, Template template_,
                                                     FrameworkVersion version, const CommandRunner& run) {
    const SharedProbes shared = run_shared_probes(version, run);
    const StackFacts stack{manager, template_, shared};
    // One copy of the runner for all rows: the rows may outlive the caller's.
    const auto context = std::make_shared<const ProbeContext>(ProbeContext{run, version, shared});
    std::vector<DependencyCheck> checks;
    checks.reserve(check_rows.size());
    for (const CheckRow& row : check_rows)
        checks.push_back({std::string(row.name), row.instruction(version),
                          [context, present = row.present] { return present(*context); }, row.skipped(stack)});
    return checks;
}

std::vector<MissingDependency> find_missing_dependencies(const std::vector<DependencyCheck>& checks) {
    std::vector<MissingDependency> missing;
    for (const auto& check : checks)
        if (!check.skip && !check.probe()) missing.push_back({check.name, check.instruction});
    return missing;
}

}  // namespace kavri
