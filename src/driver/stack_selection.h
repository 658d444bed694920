// The stack of the new project: frontend language, package manager,
// template and flavor, asked in that order unless the command line says.
#pragma once

#include <optional>

#include "catalog/package_manager.h"
#include "catalog/template.h"
#include "lib/command_line.h"
#include "prompt/prompter.h"
#include "utils/error.h"

namespace kavri {

struct Stack {
    PackageManager package_manager;
    Template template_;
};

// Fails with Error::exit_with(1) after writing the refusal to standard error
// when the template is not available for the package manager.
Result<Stack> select_stack(const CommandLineOptions& options, std::optional<PackageManager> detected_manager,
                           Prompter& prompter);

}  // namespace kavri
