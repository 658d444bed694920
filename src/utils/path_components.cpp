#include "utils/path_components.h"

namespace kavri {

std::vector<std::filesystem::path> path_components(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> parts;
    for (const auto& part : path) {
        if (part.empty() || (part == "." && !parts.empty())) continue;
        parts.push_back(part);
    }
    return parts;
}

}  // namespace kavri
