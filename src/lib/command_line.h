// The command line of a run: options taken out of the argument list one by
// one, in a fixed order, from one table that also gives the help text, and
// the project name from what is left over.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/framework_version.h"
#include "catalog/package_manager.h"
#include "catalog/template.h"
#include "utils/error.h"

namespace kavri {

struct CommandLineOptions {
    bool help = false;
    bool version = false;
    std::optional<FrameworkVersion> kavri_version;
    std::optional<PackageManager> manager;
    std::optional<Template> template_;
    bool yes = false;
    bool force = false;
    std::optional<std::string> identifier;
    std::optional<std::string> project_name;
};

// Stops looking at further options as soon as --help or --version is found.
// Options are looked for only before "--". What is left must be one name:
// a leftover that starts with "-" before "--" (a mistyped or repeated
// option) or with a dash pasted in its place ("—force"), or a second name,
// is refused with a hint where one fits.
Result<CommandLineOptions> parse_command_line(std::vector<std::string> args);

std::string help_text(std::string_view bin_name);

}  // namespace kavri
