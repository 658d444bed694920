// How an embedded file name becomes the name of a project file ("_gitignore",
// ".manifest", "%(flags)%" conditions, ".lte"), and the checks that keep every
// written path inside the project directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "catalog/framework_version.h"
#include "catalog/package_manager.h"
#include "utils/error.h"
#include "utils/lte/lte.h"

namespace kavri {

struct PlannedName {
    std::string_view name;  // still to be rendered as a template
    bool render_contents;   // the embedded name ended in ".lte"
};

// The name rules before rendering; nothing when the file is not written.
std::optional<PlannedName> plan_file_name(std::string_view file_name, FrameworkVersion version, PackageManager manager);

// Whether the flags of a "%(flags)%" name, such as "v2" or "pnpm-npm", hold.
bool condition_holds(std::string_view flags, FrameworkVersion version, PackageManager manager);

// "v1" or "v2": the template flag of a version.
std::string version_flag_name(FrameworkVersion version);

// The planned name rendered with the file context; refused unless it names
// one entry of its own directory, since a name built from user input must
// not reach outside the project.
Result<std::string> render_file_name(std::string_view planned_name, std::string_view embedded_path,
                                     const lte::TemplateContext& context);

// A refusal unless the relative path, joined to the project directory,
// stays inside it (not absolute, no ".." component, no NUL byte).
Status check_relative_path(std::string_view path, std::string_view source);

}  // namespace kavri
