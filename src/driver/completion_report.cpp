#include "driver/completion_report.h"

namespace kavri {

void print_completion_report(std::string_view, const std::filesystem::path&, const std::filesystem::path&,
                             PackageManager, Template, FrameworkVersion) {}

}  // namespace kavri
