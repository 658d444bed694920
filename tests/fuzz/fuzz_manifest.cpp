// Parses arbitrary bytes as a manifest and checks what every successful
// parse must satisfy.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "template/manifest.h"

namespace {

// Stored texts come from one line, after the comment is cut and the value
// trimmed, so they are never empty and hold no line feed, "#" or "=".
bool plausible(std::string_view text) {
    return !text.empty() && text.find_first_of("\n#=") == std::string_view::npos;
}

bool plausible_field(const std::optional<std::string>& text) {
    return !text || plausible(*text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto result = kavri::parse_manifest(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!result) return 0;
    const kavri::Manifest& manifest = *result;
    bool ok = plausible_field(manifest.before_dev_command) && plausible_field(manifest.before_build_command) &&
              plausible_field(manifest.dev_url) && plausible_field(manifest.frontend_dist);
    for (const auto& [name, target] : manifest.files) ok = ok && plausible(name) && plausible(target);
    if (!ok) __builtin_trap();
    return 0;
}
