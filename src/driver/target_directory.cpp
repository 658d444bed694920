#include "driver/target_directory.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "style/style.h"
#include "sys/file_system.h"
#include "sys/output.h"
#include "sys/tree_rules.h"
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

// The system's own failure of `step` on the target names nothing: it is
// told as that step of the target, with what it left (nothing changed,
// unless it says otherwise). Every other failure already names what it
// concerns, and stays as it is.
Error on_target(const Error& error, std::string_view step, const std::filesystem::path& target_dir) {
    if (!error.is_bare_system_error()) return error;
    return error.context(std::string(step) + " " + shown_path(target_dir))
        .leaving(error.outcome().empty() ? "nothing was changed" : error.outcome());
}

// Emptying stops short of what would take more than the project's own
// directory: the root, the directory the user works in or one of its
// ancestors, and file systems mounted inside it. Directories are compared
// as what they are, so an alias (a link, a bind mount) of an ancestor is
// that ancestor.
Status check_may_be_emptied(const DirectoryHandle& target, const std::filesystem::path& target_dir,
                            const std::filesystem::path& current_dir) {
    const auto shown = shown_path(resolve_target(target_dir));
    auto self = target.identity();
    if (!self) return on_target(self.error(), "could not read", target_dir);
    const auto current = resolve_target(current_dir);
    if (identity_of(current.root_path()) == *self)
        return Error("refusing to empty " + shown + ": it is the root directory");
    for (auto ancestor = current.parent_path(); ancestor != current.root_path(); ancestor = ancestor.parent_path())
        if (identity_of(ancestor) == *self)
            return Error("refusing to empty " + shown + ": it holds the current directory");
    if (const auto mount = mount_point_inside(target_dir))
        return Error("refusing to empty " + shown + ": another file system is mounted at " + shown_path(*mount));
    return {};
}

// Git's own store is never a project directory, at any depth.
Status check_not_in_git_store(const std::filesystem::path& target_dir) {
    for (const auto& part : path_components(resolve_target(target_dir)))
        if (is_git_store(path_text(part)))
            return Error("refusing to write into " + shown_path(target_dir) +
                         ": it is a `.git` directory or lies inside one");
    return {};
}

Error no_longer_empty(const std::filesystem::path& target_dir) {
    return Error(shown_path(target_dir) + " is no longer empty; nothing was removed, run again to decide what to do");
}

Error changed_after_answer(const std::filesystem::path& target_dir) {
    return Error(shown_path(target_dir) + " changed after you answered; nothing was removed");
}

std::string too_large(const std::filesystem::path& target_dir, std::size_t limit) {
    return shown_path(target_dir) + " holds more than " + std::to_string(limit) +
           " entries, too many to check for changes before it is emptied";
}

// Notes the tree a yes covers. One too large to note is refused, unless
// --force agreed to it beforehand.
Result<std::optional<std::vector<TreeEntry>>> note_tree(const DirectoryHandle& target,
                                                        const std::filesystem::path& target_dir, bool force,
                                                        std::size_t limit) {
    auto tree = target.tree_entries(limit);
    if (!tree) return on_target(tree.error(), "could not read", target_dir);
    if (*tree) return tree;
    if (!force) return Error(too_large(target_dir, limit) + "; nothing was removed, empty it yourself or use --force");
    write_err(style::warning_line(too_large(target_dir, limit) + "; --force empties it unchecked"));
    return tree;
}

// The tree now holds nothing that was not noted, as it was noted: no entry
// added, none swapped for another, no file changed. Entries removed since
// are not missed.
Status check_unchanged(const DirectoryHandle& target, const std::filesystem::path& target_dir,
                       const std::vector<TreeEntry>& seen) {
    // More entries than were noted cannot all have been noted.
    auto now = target.tree_entries(seen.size());
    if (!now) return on_target(now.error(), "could not read", target_dir);
    if (!*now || !std::includes(seen.begin(), seen.end(), (*now)->begin(), (*now)->end()))
        return changed_after_answer(target_dir);
    return {};
}

// The directory as the check saw it: opened as named when it was there
// then (and still the same one), made from its parent's handle otherwise,
// so that nothing put in its place since is followed.
Result<DirectoryHandle> open_checked(const std::filesystem::path& target_dir, const TargetCheck& seen) {
    if (!seen.existing) {
        auto made = DirectoryHandle::open_or_make(target_dir);
        if (!made) return on_target(made.error(), "could not create", target_dir);
        return made;
    }
    auto target = DirectoryHandle::open(target_dir);
    if (!target) return on_target(target.error(), "could not open", target_dir);
    auto now = target->identity();
    if (!now) return on_target(now.error(), "could not read", target_dir);
    if (*now != *seen.existing)
        return Error(shown_path(target_dir) +
                     " is no longer the directory that was checked; nothing was written, run again to decide "
                     "what to do");
    return target;
}

// A directory that another run locked is that run's now, even one that
// this run made: it is left to it. A lock that fails takes back what
// opening the target made.
Status take_lock(const DirectoryHandle& target, const std::filesystem::path& target_dir) {
    auto lock = target.lock();
    if (!lock) return target.take_back_made(on_target(lock.error(), "could not lock", target_dir));
    switch (*lock) {
        case LockState::Held: return {};
        case LockState::Taken:
            return Error("another run is writing into " + shown_path(target_dir) + "; try again once it has finished");
        case LockState::Unsupported:
            write_err(style::warning_line("the file system of " + shown_path(target_dir) +
                                          " has no locks; a second run started now could write into it too"));
            return {};
    }
    return {};
}

// The locked target holds nothing but what may stay: it is empty, or
// emptied as the user agreed.
Status clear_for_writing(const DirectoryHandle& target, const std::filesystem::path& target_dir,
                         const std::filesystem::path& current_dir, const TargetCheck& seen) {
    auto not_empty = target.has_entries();
    if (!not_empty) return on_target(not_empty.error(), "could not list", target_dir);
    if (!*not_empty) return {};
    if (!seen.may_empty) return no_longer_empty(target_dir);
    if (seen.tree) KAVRI_TRY(check_unchanged(target, target_dir, *seen.tree));
    KAVRI_TRY(check_may_be_emptied(target, target_dir, current_dir));
    if (auto emptied = target.empty(shown_path(target_dir)); !emptied)
        return on_target(emptied.error(), "could not empty", target_dir);
    return {};
}

Error cancel() {
    std::string line;
    line.append(style::BOLD).append(style::RED).append("✘").append(style::RESET);
    line.append(" Directory is not empty, Operation Cancelled\n");
    return Error::refusal(line, 1);
}

}  // namespace

Result<TargetCheck> prepare_target_directory(const std::filesystem::path& target_dir,
                                             const std::filesystem::path& current_dir, bool yes, bool force,
                                             Prompter& prompter, std::size_t limit) {
    KAVRI_TRY(check_not_in_git_store(target_dir));
    TargetCheck seen;
    if (!path_exists(target_dir)) return seen;
    auto target = DirectoryHandle::open(target_dir);
    if (!target) return on_target(target.error(), "could not open", target_dir);
    auto identity = target->identity();
    if (!identity) return on_target(identity.error(), "could not read", target_dir);
    seen.existing = *identity;
    auto not_empty = target->has_entries();
    if (!not_empty) return on_target(not_empty.error(), "could not list", target_dir);
    if (!*not_empty) return seen;
    if (!force) {
        if (yes) return cancel();
        auto overwrite = prompter.confirm(display_name(target_dir, current_dir) +
                                          " directory is not empty, do you want to overwrite?");
        if (!overwrite) return overwrite.error();
        if (!*overwrite) return cancel();
    }
    // Noted once answered: entries made while the question waited were seen
    // by nobody either, but cannot be told from the others. A directory that
    // may not be emptied at all is refused first, and its tree never read.
    KAVRI_TRY(check_may_be_emptied(*target, target_dir, current_dir));
    auto tree = note_tree(*target, target_dir, force, limit);
    if (!tree) return tree.error();
    seen.may_empty = true;
    seen.tree = std::move(*tree);
    return seen;
}

Status check_path_length(const std::filesystem::path& target_dir) {
    const auto limit = shell_path_limit();
    const std::size_t size = path_text(target_dir).size();
    if (!limit || size < *limit) return {};
    return Error("the project's path is " + std::to_string(size) +
                 " bytes long, longer than a shell can change into (PATH_MAX, " + std::to_string(*limit) +
                 " bytes with its ending NUL); nothing was changed, choose a shorter project name");
}

Status check_descriptor_budget(std::size_t writer_descriptors) {
    // The target, then the larger of the emptying (two directories at
    // least), the writer and one probe (two pipes and a process handle),
    // and two for the host.
    const std::size_t needed = 1 + std::max<std::size_t>({2, writer_descriptors, 5}) + 2;
    const std::size_t free = free_descriptors(needed);
    if (free >= needed) return {};
    return Error("only " + std::to_string(free) + " file descriptors are free and the run needs " +
                 std::to_string(needed) + "; nothing was changed, raise the limit (ulimit -n) and run again");
}

Result<DirectoryHandle> make_target_directory_ready(const std::filesystem::path& target_dir,
                                                    const std::filesystem::path& current_dir, const TargetCheck& seen) {
    auto target = open_checked(target_dir, seen);
    if (!target) return target.error();
    KAVRI_TRY(take_lock(*target, target_dir));
    // What stops the run from here on takes back the directories that
    // opening the target made, the target among them.
    if (auto cleared = clear_for_writing(*target, target_dir, current_dir, seen); !cleared)
        return target->take_back_made(cleared.error());
    return target;
}

}  // namespace kavri
