#include "utils/lte/lte.h"

namespace kavri::lte {

std::string TemplateParseError::display() const { return "Failed to parse template: " + message; }

Result<std::string> render(std::string_view, const TemplateContext&) {
    return Error("rendering is not available yet");
}

}  // namespace kavri::lte
