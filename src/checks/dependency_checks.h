// The tools and system libraries that a new project needs: how each one is
// probed, which of them apply to a stack, and the hint for installing it.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/framework_version.h"
#include "catalog/package_manager.h"
#include "catalog/template.h"
#include "sys/host_system.h"
#include "sys/process.h"

namespace kavri {

// Runs a batch of probe commands side by side and returns one outcome per
// request, in request order; tests hand in a fake in place of real processes.
using CommandRunner = std::function<std::vector<ProcessOutcome>(std::span<const ProcessRequest> requests)>;

// Real child processes, with the default limits of ProcessLimits.
const CommandRunner& system_command_runner();

struct DependencyCheck {
    std::string name;
    std::string instruction;  // carries its own colour sequences
    // True when the dependency is present, or when a probe it reads could
    // not tell (see `unchecked`); reads the batch's results.
    std::function<bool()> probe;
    bool skip = false;  // a skipped row is neither probed nor reported missing
    // Why the row could not be checked, when a probe it reads could not be
    // started or gave no answer; the pair rules apply to these rows as to
    // the missing ones.
    std::optional<std::string> unchecked;
};

struct MissingDependency {
    std::string name;
    std::string instruction;

    bool operator==(const MissingDependency&) const = default;
};

struct UncheckedDependency {
    std::string name;
    std::string reason;

    bool operator==(const UncheckedDependency&) const = default;
};

// True iff the program could be started and exited with status 0.
bool command_succeeds(std::string_view program, const std::vector<std::string>& args,
                      const CommandRunner& run = system_command_runner());

// True iff `cargo kavri -V` (or, when cargo cannot be started, `kavri -V`)
// reports a version of this major version.
bool kavri_cli_installed(FrameworkVersion version, const CommandRunner& run = system_command_runner());

// True iff `rustup target list --installed` names wasm32-unknown-unknown,
// whatever its exit status.
bool wasm32_target_installed(const CommandRunner& run = system_command_runner());

// One row per dependency, in the table's fixed order. Every command that the rows read
// runs here, in one batch and once each: the rustc, cargo, webkit2gtk and
// rsvg2 probes, then the own command of each row that is not skipped, in
// list order; the rows' probes then only read the outcomes.
// The webkit2gtk and rsvg2 rows apply on Linux only.
std::vector<DependencyCheck> build_dependency_checks(PackageManager manager, Template template_,
                                                     FrameworkVersion version,
                                                     const CommandRunner& run = system_command_runner(),
                                                     HostSystem system = host_system());

// The rows that are not skipped and whose probe says absent, in list order.
std::vector<MissingDependency> find_missing_dependencies(const std::vector<DependencyCheck>& checks);

// The rows that could not be checked, in list order.
std::vector<UncheckedDependency> find_unchecked_dependencies(const std::vector<DependencyCheck>& checks);

}  // namespace kavri
