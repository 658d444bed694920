// Protecting what is already in the target directory, and making it ready
// for the project writer.
#pragma once

#include <filesystem>

#include "prompt/prompter.h"
#include "sys/file_system.h"
#include "utils/error.h"

namespace kavri {

// Asks before a non-empty directory is overwritten (unless `force`); a "no",
// or `yes` without `force`, writes the cancellation line and fails with
// Error::exit_with(1). True when the directory holds entries that the user
// agreed to lose.
Result<bool> prepare_target_directory(const std::filesystem::path& target_dir, const std::filesystem::path& current_dir,
                                      bool yes, bool force, Prompter& prompter);

// Creates a missing target directory, or empties an existing one when the
// user agreed to, and returns it open and locked against a second run. A
// directory that holds entries nobody agreed to lose (they appeared since
// the check) is left alone with an error, and so are the root and any
// directory that holds the current one.
Result<DirectoryHandle> make_target_directory_ready(const std::filesystem::path& target_dir,
                                                    const std::filesystem::path& current_dir, bool may_empty);

}  // namespace kavri
