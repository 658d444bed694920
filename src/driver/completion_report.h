// The closing block of a successful run: what is still missing on the
// machine, and the commands that start development.
#pragma once

#include <filesystem>
#include <string_view>

#include "catalog/framework_version.h"
#include "catalog/package_manager.h"
#include "catalog/template.h"

namespace kavri {

void print_completion_report(std::string_view project_name, const std::filesystem::path& target_dir,
                             const std::filesystem::path& current_dir, PackageManager manager,
                             Template template_, FrameworkVersion version);

}  // namespace kavri
