// Rendering of template text for a project, with render errors in the form
// the user sees them ("Failed to parse template: ...").
#pragma once

#include <string>
#include <string_view>

#include "utils/error.h"
#include "utils/lte/lte.h"

namespace kavri {

Result<std::string> render_template(std::string_view text, const lte::TemplateContext& context);

}  // namespace kavri
