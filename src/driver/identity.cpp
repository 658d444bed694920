#include "driver/identity.h"

namespace kavri {

bool is_valid_package_name(std::string_view) { return false; }
std::string to_valid_package_name(std::string_view text) { return std::string(text); }
std::string current_user_name() { return "unknown"; }

Result<ProjectIdentity> settle_identity(const CommandLineOptions&, const std::filesystem::path&, Prompter&) {
    return Error("settling the project identity is not available yet");
}

}  // namespace kavri
