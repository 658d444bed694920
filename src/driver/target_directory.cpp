#include "driver/target_directory.h"

#include <algorithm>
#include <string>

#include "style/style.h"
#include "sys/file_system.h"
#include "sys/output.h"
#include "utils/path_components.h"
#include "utils/quoted_value.h"
#include "utils/utf8.h"

namespace kavri {
namespace {

std::string display_name(const std::filesystem::path& target_dir, const std::filesystem::path& current_dir) {
    const auto parts = path_components(target_dir);
    if (parts == path_components(current_dir)) return "Current";
    // A path ending in ".." or at the root has no name of its own.
    if (parts.empty() || parts.back() == ".." || parts.back().has_root_directory())
        return escape_controls(path_text(target_dir));
    return escape_controls(path_text(parts.back()));
}

std::string shown_path(const std::filesystem::path& path) {
    std::string shown(1, '`');
    shown.append(escape_controls(path_text(path))).push_back('`');
    return shown;
}

// Emptying stops short of what would take more than the project's own
// directory: the root, the directory the user works in or one of its
// ancestors, and file systems mounted inside it.
Status check_may_be_emptied(const std::filesystem::path& target_dir, const std::filesystem::path& current_dir) {
    const auto target = resolve_target(target_dir);
    const auto current = resolve_target(current_dir);
    if (target == target.root_path())
        return Error("refusing to empty " + shown_path(target) + ": it is the root directory");
    const auto [end, rest] = std::mismatch(target.begin(), target.end(), current.begin(), current.end());
    if (end == target.end() && rest != current.end())
        return Error("refusing to empty " + shown_path(target) + ": it holds the current directory");
    if (const auto mount = mount_point_inside(target))
        return Error("refusing to empty " + shown_path(target) + ": another file system is mounted at " +
                     shown_path(*mount));
    return {};
}

Error cancel() {
    std::string line;
    line.append(style::BOLD).append(style::RED).append("✘").append(style::RESET);
    line.append(" Directory is not empty, Operation Cancelled\n");
    write_err(line);
    return Error::exit_with(1);
}

}  // namespace

Result<bool> prepare_target_directory(const std::filesystem::path& target_dir, const std::filesystem::path& current_dir,
                                      bool yes, bool force, Prompter& prompter) {
    if (!path_exists(target_dir)) return false;
    auto not_empty = has_entries(target_dir);
    if (!not_empty) return not_empty.error();
    if (!*not_empty) return false;
    if (force) return true;
    if (yes) return cancel();
    auto overwrite =
        prompter.confirm(display_name(target_dir, current_dir) + " directory is not empty, do you want to overwrite?");
    if (!overwrite) return overwrite.error();
    if (!*overwrite) return cancel();
    return true;
}

Result<DirectoryHandle> make_target_directory_ready(const std::filesystem::path& target_dir,
                                                    const std::filesystem::path& current_dir, bool may_empty) {
    KAVRI_TRY(make_directories(target_dir));
    auto target = DirectoryHandle::open(target_dir);
    if (!target) return target.error();
    if (!target->lock())
        return Error("another run is writing into " + shown_path(target_dir) + "; try again once it has finished");
    auto not_empty = target->has_entries();
    if (!not_empty) return not_empty.error();
    if (!*not_empty) return target;
    if (!may_empty)
        return Error(shown_path(target_dir) +
                     " is no longer empty; nothing was removed, run again to decide what to do");
    KAVRI_TRY(check_may_be_emptied(target_dir, current_dir));
    KAVRI_TRY(target->empty());
    return target;
}

}  // namespace kavri
