// The boxed table of the dependencies that a new project still lacks, with a
// hint for installing each one, and those that could not be checked.
#pragma once

#include <string>
#include <vector>

#include "checks/dependency_checks.h"
#include "sys/output.h"

namespace kavri {

// The header and the table of what is missing, then a "could not check"
// line for each reason that left rows unchecked; the empty text when
// there is neither.
std::string missing_dependencies_report(const std::vector<MissingDependency>& missing,
                                        const std::vector<UncheckedDependency>& unchecked = {});

// Probes the stack, prints the report on standard output and returns whether
// anything was missing or could not be checked (and so printed).
bool report_missing_dependencies(PackageManager manager, Template template_, FrameworkVersion version,
                                 const CommandRunner& run = system_command_runner(), const TextSink& out = write_out);

}  // namespace kavri
