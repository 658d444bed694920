// The closing block of a successful run: what is still missing on the
// machine, and the commands that start development.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "catalog/framework_version.h"
#include "catalog/package_manager.h"
#include "catalog/template.h"
#include "checks/dependency_checks.h"
#include "sys/output.h"

namespace kavri {

struct CompletionFacts {
    std::string_view project_name;
    const std::filesystem::path& target_dir;   // the working directory joined with the name
    const std::filesystem::path& written_dir;  // where the project was written: links and ".." resolved
    const std::filesystem::path& current_dir;
    PackageManager manager;
    Template template_;
    FrameworkVersion version;
    // CDPATH is set, and not empty: cd would look for a bare name in its
    // directories first.
    bool cdpath_set = false;
};

// Prints the report through `out`, probing the machine with `run` meanwhile.
void print_completion_report(const CompletionFacts& facts, const CommandRunner& run = system_command_runner(),
                             const TextSink& out = write_out);

// The first words of the report, left unfinished: what follows them depends
// on whether the missing-dependency report prints anything.
inline constexpr std::string_view completion_report_opening = "\nTemplate created!";

// Everything after the missing-dependency report: the end of the first line
// or the prerequisites line, then the cd, install and development commands.
std::string completion_report_closing(const CompletionFacts& facts, bool dependencies_missing);

}  // namespace kavri
