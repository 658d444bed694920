// Writes a new project from the template tree: the native shell, the chosen
// template's files and the shared assets that its manifest lists.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assets/asset_store.h"
#include "catalog/framework_version.h"
#include "catalog/package_manager.h"
#include "catalog/template.h"
#include "sys/file_system.h"
#include "utils/error.h"

namespace kavri {

struct ProjectSettings {
    std::filesystem::path target_dir;
    Template template_;
    PackageManager package_manager;
    std::string project_name;
    std::string package_name;
    std::string identifier;
    FrameworkVersion framework_version;
};

// One file of a project, rendered and named, ready to be written.
struct PlannedFile {
    std::string dir;  // relative to the project, "/"-separated, empty for the root
    std::string name;
    // Embedded contents are written as they are; rendered ones are kept here.
    std::variant<std::string_view, std::string> contents;
    WriteMode mode;

    std::string_view bytes() const {
        return std::visit([](const auto& text) { return std::string_view(text); }, contents);
    }

    // Its "/"-separated path in the project.
    std::string path() const { return dir.empty() ? name : dir + "/" + name; }
};

struct ProjectPlan {
    std::vector<PlannedFile> files;  // in writing order

    // For each file, whether no later file of the plan goes to its path.
    std::vector<bool> last_writes() const;

    // The writer keeps every directory of the project open, and each file
    // from its first write to its last; one more for the file or listing
    // at hand.
    std::size_t descriptors_needed() const;
};

// Renders every file, name and value of the project without touching the
// disk, so that whatever a value could make the writer refuse is refused
// before anything changes.
Result<ProjectPlan> plan_project(const ProjectSettings& settings, const AssetStore& store = embedded_assets());

// Writes the plan below the open target directory. If that fails, what the
// run made is removed again (the target too, when opening it made it), and
// the error names the file and says so; `emptied` says that the target's
// old content had been removed before.
Status write_plan(const ProjectPlan& plan, const DirectoryHandle& target, bool emptied = false);

// Both, into settings.target_dir, made first when missing.
Status write_project(const ProjectSettings& settings, const AssetStore& store = embedded_assets());

// The Rust library name of the shell: "my-app" gives "my_app_lib".
std::string library_name(std::string_view package_name);

// What follows the last path separator of a project name: "apps/Demo"
// gives "Demo"; a name without one is its own last part.
std::string_view last_name_part(std::string_view project_name);

// Separators "-" and "_" dropped, the letter after each and the first one
// capitalised: "my-app" gives "MyApp", "a--b" gives "A-b".
std::string pascal_case_name(std::string_view project_name);

}  // namespace kavri
