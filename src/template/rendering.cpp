/*
 * Renders through lte::render and rewraps any failure so that its message carries the prefix users
 * see.
 */
#include "template/rendering.h"

namespace kavri {

Result<std::string> render_template(std::string_view text, const lte::TemplateContext& context) {
    auto rendered = lte::render(text, context);
    if (!rendered) return Error(lte::TemplateParseError{rendered.error().message()}.display());
    return rendered;
}

}  // namespace kavri
