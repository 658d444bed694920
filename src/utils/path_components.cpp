/*
 * Splits paths into comparable components and converts them to and from UTF-8 text, all by their
 * spelling alone.
 */
#include "utils/path_components.h"

namespace kavri {

std::vector<std::filesystem::path> path_components(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> parts;
    for (const auto& part : path) {
        // Iterating a path yields an empty part after a trailing separator. "a/./b/" gives "a" and
        // "b", while "./a" keeps its leading ".".
        if (part.empty() || (part == "." && !parts.empty())) continue;
        parts.push_back(part);
    }
    return parts;
}

std::string path_text(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string generic_path_text(const std::filesystem::path& path) {
    const auto text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path path_from_text(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace kavri
