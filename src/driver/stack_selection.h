// The stack of the new project: frontend language, package manager,
// template and flavor, asked in that order unless the command line says.
#pragma once

#include <optional>

#include "catalog/package_manager.h"
#include "catalog/template.h"
#include "prompt/prompter.h"
#include "utils/error.h"

namespace kavri {

// What is already known before anything is asked.
struct StackAnswers {
    std::optional<PackageManager> manager;           // given on the command line
    std::optional<Template> template_;               // given on the command line, flavor applied
    bool yes = false;                                // take the defaults
    std::optional<PackageManager> detected_manager;  // offered first
};

struct ProjectStack {
    PackageManager package_manager;
    Template template_;
};

// Fails with a refusal of status 1, which names what each side offers, when
// the template is not available for the package manager.
Result<ProjectStack> select_stack(const StackAnswers& given, Prompter& prompter);

}  // namespace kavri
