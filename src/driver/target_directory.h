// Protecting what is already in the target directory, and making it ready
// for the project writer.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "prompt/prompter.h"
#include "sys/file_system.h"
#include "utils/error.h"

namespace kavri {

// What the run saw of the target when it asked, which is all that a yes
// (or --force) agrees to lose.
struct TargetCheck {
    std::optional<FileIdentity> existing;  // the directory, when there was one
    bool may_empty = false;                // it held entries the user agreed to lose
    // Every entry below it then, at any depth; nothing when the tree was too
    // large to note and --force lets it go unchecked.
    std::optional<std::vector<TreeEntry>> tree;
};

// The most entries a tree may hold for a yes to cover it: noting them all,
// and walking them again before the emptying, must stay quick.
inline constexpr std::size_t checked_entries_limit = 100'000;

// Asks before a non-empty directory is overwritten (unless `force`); a "no",
// or `yes` without `force`, fails with the cancellation line as a refusal
// of status 1. A `.git` directory, or a directory inside one, is refused
// before any question; a directory that may never be emptied (see
// make_target_directory_ready) right after the yes. The tree is noted then;
// one of more than `limit` entries is refused, or under `force` left to be
// emptied unchecked, with a warning.
Result<TargetCheck> prepare_target_directory(const std::filesystem::path& target_dir,
                                             const std::filesystem::path& current_dir, bool yes, bool force,
                                             Prompter& prompter, std::size_t limit = checked_entries_limit);

// Refuses a target whose path is longer than a shell can change into
// (PATH_MAX): the cd line of the report would fail.
Status check_path_length(const std::filesystem::path& target_dir);

// Refuses, before anything on disk changes, a run that the descriptors
// left free could not carry to its end: the target, the emptying, the
// writer's `writer_descriptors` and one probe.
Status check_descriptor_budget(std::size_t writer_descriptors);

// Creates a missing target directory, or empties an existing one when the
// user agreed to, and returns it open and locked against a second run. A
// directory that is not the one checked, or holds entries nobody agreed to
// lose (added, swapped or changed since the check, at any depth), is left
// alone with an error, and so are the root and any directory that holds the
// current one.
Result<DirectoryHandle> make_target_directory_ready(const std::filesystem::path& target_dir,
                                                    const std::filesystem::path& current_dir, const TargetCheck& seen);

}  // namespace kavri
