// Protecting what is already in the target directory, and making it ready
// for the project writer.
#pragma once

#include <filesystem>

#include "prompt/prompter.h"
#include "utils/error.h"

namespace kavri {

// Asks before a non-empty directory is overwritten (unless `force`); a "no",
// or `yes` without `force`, writes the cancellation line and fails with
// Error::exit_with(1).
Status prepare_target_directory(const std::filesystem::path& target_dir,
                                const std::filesystem::path& current_dir, bool yes, bool force,
                                Prompter& prompter);

// Empties an existing target directory, or creates a missing one.
Status make_target_directory_ready(const std::filesystem::path& target_dir);

}  // namespace kavri
