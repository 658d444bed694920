/*
 * Turns the settings and an asset store into a list of files in memory, then writes that list to
 * disk. plan_project reads the template's manifest, renders its values with one context, and adds
 * the results to a second context that renders file names and contents. The base tree, the
 * template's tree and the manifest's assets are planned in that order, which decides what replaces
 * or extends what. write_plan follows the list and, at the first failure, has ProjectDirectory
 * undo the run.
 */
#include "template/project_writer.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "sys/host_system.h"
#include "template/dotnet_name.h"
#include "template/file_name_rules.h"
#include "template/file_output.h"
#include "template/manifest.h"
#include "template/rendering.h"
#include "utils/quoted_value.h"
#include "utils/utf8.h"

namespace kavri {
namespace {

using lte::TemplateContext;

constexpr std::string_view base_tree = "_base_";
constexpr std::string_view assets_dir = "_assets_/";

// The manifest values that are rendered, in rendering order, and the file
// context variables that receive them.
constexpr std::pair<std::string_view, std::optional<std::string> Manifest::*> rendered_manifest_values[] = {
    {"before_dev_command", &Manifest::before_dev_command},
    {"before_build_command", &Manifest::before_build_command},
    {"dev_url", &Manifest::dev_url},
    {"frontend_dist", &Manifest::frontend_dist},
};

// What the two passes of the planner need for every file they visit.
struct FilePlanner {
    // The planner borrows the store, plan and context, so they must outlive it; through the
    // reference even a const planner appends to the plan.
    const AssetStore& store;
    ProjectPlan& plan;
    const TemplateContext& context;
    FrameworkVersion version;
    PackageManager manager;
};

// Changes ASCII letters only, whatever the locale, so the bytes of a multi-byte UTF-8 character
// pass through intact.
char ascii_upper(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// An absent value becomes empty text, so its variable is still defined when a template asks for
// it.
Result<std::string> render_optional(const std::optional<std::string>& text, const TemplateContext& context) {
    if (!text) return std::string();
    return render_template(*text, context);
}

// The caller supplies the error for a missing asset, since only it knows how the file should be
// named to the user.
Result<std::string_view> get_text(const AssetStore& store, std::string_view path, Error missing) {
    const auto bytes = store.asset_get(path);
    if (!bytes) return missing;
    KAVRI_TRY(utf8::validate(*bytes));
    return *bytes;
}

// Each version gets a flag, as text: when v2 is chosen, "v1" is "false" and "v2" is "true".
void add_version_flags(TemplateContext& context, FrameworkVersion chosen) {
    for (const auto version : all_framework_versions)
        context.emplace(version_flag_name(version), version == chosen ? "true" : "false");
}

// Splits a relative path at its last "/" into directory and file name.
std::pair<std::string_view, std::string_view> split_file_name(std::string_view path) {
    const auto slash = path.find_last_of('/');
    // A bare file name gets an empty directory, which stands for the project root.
    if (slash == std::string_view::npos) return {{}, path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// Plans one embedded file at its path in the project, which is the embedded
// path without the tree's own directory.
Status plan_template_file(const FilePlanner& writer, std::string_view embedded_path, std::string_view relative) {
    const auto [dir, file_name] = split_file_name(relative);
    const auto planned = plan_file_name(file_name, writer.version, writer.manager);
    // A file that the name rules leave out is no error; it just never enters the plan.
    if (!planned) return {};

    const auto bytes = writer.store.asset_get(embedded_path);
    if (!bytes) return Error("Failed to get asset file bytes: " + std::string(embedded_path));
    PlannedFile file{std::string(dir), {}, *bytes, WriteMode::Replace};
    if (planned->render_contents) {
        auto contents = render_template(*bytes, writer.context);
        if (!contents) return contents.error();
        // The variant switches from a view of the embedded bytes to a string that the plan owns.
        file.contents = std::move(*contents);
    }
    auto name = render_file_name(planned->name, embedded_path, writer.context);
    if (!name) return name.error();
    // Only the directory is left to check here: render_file_name has already refused a name that
    // reaches outside its own directory.
    KAVRI_TRY(check_relative_path(dir, embedded_path));
    file.name = std::move(*name);
    writer.plan.files.push_back(std::move(file));
    return {};
}

// Every file under the tree, in listing order.
Status plan_tree(const FilePlanner& writer, std::string_view tree) {
    // The "/" keeps a tree from taking in another whose name merely begins the same way: "a/" does
    // not match "ab/x".
    const std::string prefix = std::string(tree) + '/';
    for (const auto path : writer.store.asset_paths()) {
        if (!path.starts_with(prefix)) continue;
        KAVRI_TRY(plan_template_file(writer, path, path.substr(prefix.size())));
    }
    return {};
}

// A .NET template names its project, its project file and the namespace of
// its code after the pascal-case project name.
bool names_dotnet_project(Template value) {
    return template_toolchain(value) == Toolchain::DotNet;
}

// Whatever cannot name the project would break its commands or its code.
Status check_dotnet_name(const ProjectSettings& settings, std::string_view pascal_case) {
    // Other toolchains accept any name here; the pascal-case form is checked only where it names
    // the project.
    if (!names_dotnet_project(settings.template_) || is_valid_dotnet_name(pascal_case)) return {};
    return Error("the project name `" + escape_controls(settings.project_name) + "` gives the .NET project name `" +
                 escape_controls(pascal_case) +
                 "`, which is not a C# namespace: it may hold only letters, digits, \"_\" and \".\", and each "
                 "part between dots starts with a letter or \"_\" and is not a C# keyword; choose another project "
                 "name");
}

// Assets are copied unrendered and appended, so two with one target end up one after the other, in
// the order of their names because the manifest keeps them in a map. The target must already have
// passed check_relative_path, as plan_project sees to.
Status plan_asset(const AssetStore& store, ProjectPlan& plan, const std::string& asset, std::string_view target) {
    const auto bytes = store.asset_get(std::string(assets_dir) + asset);
    if (!bytes) return Error("Failed to get asset file bytes: " + asset);
    const auto [dir, name] = split_file_name(target);
    plan.files.push_back({std::string(dir), std::string(name), *bytes, WriteMode::Append});
    return {};
}

}  // namespace

std::string library_name(std::string_view package_name) {
    std::string name(package_name);
    std::replace(name.begin(), name.end(), '-', '_');
    return name + "_lib";
}

std::string_view last_name_part(std::string_view project_name) {
    const auto last = std::find_if(project_name.rbegin(), project_name.rend(), is_path_separator);
    // The distance from the match to rend is the length up to and including the separator: 5 for
    // "apps/Demo", which leaves "Demo". With no separator it is 0 and the whole name stays; after
    // a trailing one nothing is left.
    return project_name.substr(static_cast<std::size_t>(project_name.rend() - last));
}

std::string pascal_case_name(std::string_view project_name) {
    std::string name;
    bool capitalise_next = false;
    for (std::size_t i = 0; i < project_name.size(); ++i) {
        const char ch = project_name[i];
        // Tested before the separators, so a character at the start or right after a separator is
        // kept even if it is one itself: "_app" stays "_app", and in "a--b" the second "-" uses up
        // the pending capital.
        if (i == 0 || capitalise_next) {
            name += ascii_upper(ch);
            capitalise_next = false;
        } else if (ch == '-' || ch == '_') {
            capitalise_next = true;
        } else {
            name += ch;
        }
    }
    return name;
}

Result<ProjectPlan> plan_project(const ProjectSettings& settings, const AssetStore& store) {
    const std::string tree = "template-" + std::string(template_name(settings.template_));
    const auto manifest_text = get_text(store, tree + "/.manifest", Error("Failed to get manifest bytes"));
    if (!manifest_text) return manifest_text.error();
    const auto manifest = parse_manifest(*manifest_text);
    if (!manifest) return manifest.error();
    // Checked before any file is planned, because plan_asset takes the targets as they are.
    for (const auto& [asset, target] : manifest->files) KAVRI_TRY(check_relative_path(target, asset));

    // Required for every template, whether or not its files use the "styles" variable.
    const auto styles =
        get_text(store, std::string(assets_dir) + "styles.css", Error("Failed to get asset file bytes: styles.css"));
    if (!styles) return styles.error();
    const std::string lib_name = library_name(settings.package_name);
    // A project name that is a path names its project after its last part.
    const std::string pascal_case = pascal_case_name(last_name_part(settings.project_name));
    // Before anything is rendered from it, so that a name that cannot be a
    // namespace is told as that, not as a file name or command it breaks.
    KAVRI_TRY(check_dotnet_name(settings, pascal_case));

    // Manifest values see only these variables and the version flags, not the styles or one
    // another.
    TemplateContext manifest_context = {
        {"pkg_manager_run_command", std::string(run_command(settings.package_manager))},
        {"lib_name", lib_name},
        {"package_name", settings.package_name},
        {"project_name", settings.project_name},
        {"identifier", settings.identifier},
        {"project_name_pascal_case", pascal_case},
    };
    add_version_flags(manifest_context, settings.framework_version);

    TemplateContext file_context = {
        {"project_name", settings.project_name},
        {"project_name_pascal_case", pascal_case},
        {"package_name", settings.package_name},
        {"identifier", settings.identifier},
        {"with_global_kavri", manifest->with_global_kavri.value_or(false) ? "true" : "false"},
        {"lib_name", lib_name},
        {"styles", std::string(*styles)},
    };
    // Must finish before the trees are planned, since their files may use these values.
    for (const auto& [variable, field] : rendered_manifest_values) {
        auto value = render_optional((*manifest).*field, manifest_context);
        if (!value) return value.error();
        // These values land in quoted strings of the configuration; a project
        // name (Blazor names its project file after it) could break them.
        if (!fits_in_quoted_string(*value))
            return Error(unquotable_value_message(variable, *value, "choose another project name"));
        file_context.emplace(variable, std::move(*value));
    }
    add_version_flags(file_context, settings.framework_version);

    ProjectPlan plan;
    const FilePlanner planner{store, plan, file_context, settings.framework_version, settings.package_manager};
    // Tree files are written with Replace, so where both trees hold the same path the template's
    // file, coming later, wins over the base one.
    KAVRI_TRY(plan_tree(planner, base_tree));
    KAVRI_TRY(plan_tree(planner, tree));
    // Last, so that an asset aimed at a file from either tree extends it instead of being
    // overwritten.
    for (const auto& [asset, target] : manifest->files) KAVRI_TRY(plan_asset(store, plan, asset, target));
    return plan;
}

std::vector<bool> ProjectPlan::last_writes() const {
    std::vector<bool> last(files.size(), true);
    std::set<std::string> later;
    // Going backwards, insert succeeds only the first time a path is met, which is its last write:
    // paths x, y, x give false, true, true. Testing before the decrement keeps the unsigned index
    // from wrapping, also for an empty plan.
    for (std::size_t i = files.size(); i-- > 0;) last[i] = later.insert(files[i].path()).second;
    return last;
}

// Replays the plan without the disk to find the largest number of handles held at once. It must
// keep step with ProjectDirectory, which holds directories open throughout and a file until its
// last write.
std::size_t ProjectPlan::descriptors_needed() const {
    std::set<std::string_view> dirs;
    for (const auto& file : files) {
        // The directory and its ancestors; an ancestor already counted has
        // had its own ancestors counted too.
        for (std::string_view dir = file.dir; !dir.empty() && dirs.insert(dir).second;)
            dir = split_file_name(dir).first;
    }
    const auto last = last_writes();
    std::set<std::string> open;
    std::size_t most_files = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto path = files[i].path();
        // Measured while the file at hand is open, before a last write closes it. For root files
        // x, y, x the counts are 1, 2 and 1, so the peak is 2.
        most_files = std::max(most_files, open.size() + (open.contains(path) ? 0 : 1));
        if (last[i])
            open.erase(path);
        else
            open.insert(std::move(path));
    }
    // At least one is added even when the plan has no files.
    return dirs.size() + std::max<std::size_t>(most_files, 1);
}

Status write_plan(const ProjectPlan& plan, const DirectoryHandle& target, bool emptied) {
    ProjectDirectory project(target);
    const auto last = plan.last_writes();
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        const auto& file = plan.files[i];
        auto written = project.write(file.dir, file.name, file.bytes(), file.mode, last[i]);
        if (written) continue;
        const Error failed = written.error().context("could not write `" + escape_controls(file.path()) + "`");
        // The written entries go first, since the directories made for the target can be removed
        // only once they are empty. If taking back fails, those directories are left alone and the
        // message says that something remains.
        Status taken_back = project.take_back();
        if (taken_back) taken_back = target.remove_made_directories();
        if (!taken_back)
            return failed.leaving("the project was not created, and not all that this run wrote could be removed: " +
                                  taken_back.error().display());
        return failed.leaving(std::string("the project was not created, and what this run wrote was removed") +
                              (emptied ? "; the old content had already been removed before writing began" : ""));
    }
    return {};
}

Status write_project(const ProjectSettings& settings, const AssetStore& store) {
    // Planned before the target is opened or made, so a refused setting leaves the disk untouched.
    auto plan = plan_project(settings, store);
    if (!plan) return plan.error();
    auto target = DirectoryHandle::open_or_make(settings.target_dir);
    if (!target) return target.error();
    return write_plan(*plan, *target);
}

}  // namespace kavri
