// The boxed table of the dependencies that a new project still lacks, with a
// hint for installing each one.
#pragma once

#include <string>
#include <vector>

#include "checks/dependency_checks.h"
#include "sys/output.h"

namespace kavri {

// The header and the table, or the empty text when nothing is missing.
std::string missing_dependencies_report(const std::vector<MissingDependency>& missing);

// Probes the stack, prints the report on standard output and returns whether
// anything was missing (and so printed).
bool report_missing_dependencies(PackageManager manager, Template template_, FrameworkVersion version,
                                 const CommandRunner& run = system_command_runner(), const TextSink& out = write_out);

}  // namespace kavri
