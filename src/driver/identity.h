// Who the new project is: its project name, target directory, package name
// and application identifier, taken from the command line, defaulted or asked.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/command_line.h"
#include "prompt/prompter.h"
#include "utils/error.h"

namespace kavri {

struct ProjectIdentity {
    std::string project_name;
    std::filesystem::path target_dir;
    std::string package_name;
    std::string identifier;
};

bool is_valid_package_name(std::string_view text);
std::string to_valid_package_name(std::string_view text);

// The effective user's login name, or "unknown".
std::string current_user_name();

Result<ProjectIdentity> settle_identity(const CommandLineOptions& options,
                                        const std::filesystem::path& current_dir, Prompter& prompter);

}  // namespace kavri
