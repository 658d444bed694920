// Who the new project is: its project name, target directory, package name
// and application identifier, taken from the command line, defaulted or asked.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

// What is already known before anything is asked.
struct IdentityAnswers {
    std::optional<std::string> project_name;  // given on the command line
    std::optional<std::string> identifier;    // given on the command line
    bool yes = false;                         // take the defaults
    bool force = false;                       // a non-empty target is emptied without a question
};

Result<ProjectIdentity> settle_identity(const IdentityAnswers& given, const std::filesystem::path& current_dir,
                                        Prompter& prompter);

}  // namespace kavri
