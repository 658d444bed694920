#include "template/file_name_rules.h"

#include <algorithm>
#include <vector>

#include "template/rendering.h"
#include "utils/contains.h"

namespace kavri {
namespace {

constexpr std::string_view condition_open = "%(";
constexpr std::string_view condition_close = ")%";
constexpr std::string_view render_suffix = ".lte";

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return parts;
        text.remove_prefix(end + 1);
    }
}

bool is_version_flag(std::string_view flag) {
    return std::any_of(all_framework_versions.begin(), all_framework_versions.end(),
                       [&](FrameworkVersion version) { return flag == version_flag_name(version); });
}

// Not the directory itself, its parent, or a path through other directories;
// a NUL byte would cut the name short at the system call.
bool names_one_entry(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

std::string version_flag_name(FrameworkVersion version) {
    return std::string("v") + framework_version_digit(version);
}

bool condition_holds(std::string_view condition, FrameworkVersion version, PackageManager manager) {
    auto flags = split(condition, '-');
    // Only the first version named counts: "v1-v2" holds for version 1 alone.
    for (const auto candidate : all_framework_versions) {
        if (!contains(flags, version_flag_name(candidate))) continue;
        if (candidate != version) return false;
        break;
    }
    std::erase_if(flags, is_version_flag);
    return flags.empty() || contains(flags, package_manager_name(manager));
}

std::optional<PlannedName> plan_file_name(std::string_view name, FrameworkVersion version, PackageManager manager) {
    if (name == ".manifest") return std::nullopt;
    if (name == "_gitignore") {
        name = ".gitignore";
    } else if (name.starts_with(condition_open)) {
        const auto close = name.find(condition_close, condition_open.size());
        if (close != std::string_view::npos) {
            const auto flags = name.substr(condition_open.size(), close - condition_open.size());
            if (!condition_holds(flags, version, manager)) return std::nullopt;
            name.remove_prefix(close + condition_close.size());
            name = name.substr(0, name.find(condition_close));
        }
    }
    const bool render_contents = name.ends_with(render_suffix);
    if (render_contents) name.remove_suffix(render_suffix.size());
    return PlannedName{name, render_contents};
}

Result<std::string> render_file_name(std::string_view planned_name, std::string_view embedded_path,
                                     const lte::TemplateContext& context) {
    auto name = render_template(planned_name, context);
    if (!name || names_one_entry(*name)) return name;
    return Error("refusing to write `" + *name + "` (from `" + std::string(embedded_path) +
                 "`): a file name may not be empty, \".\" or \"..\", nor hold \"/\" or a NUL byte");
}

Status check_relative_path(std::string_view path, std::string_view source) {
    const auto components = split(path, '/');
    if (!path.starts_with('/') && !contains(components, "..") && path.find('\0') == std::string_view::npos) return {};
    return Error("refusing to write `" + std::string(path) + "` (from `" + std::string(source) +
                 "`): a path in the project must be relative, without \"..\" or a NUL byte");
}

}  // namespace kavri
