#include "driver/target_directory.h"

namespace kavri {

Status prepare_target_directory(const std::filesystem::path&, const std::filesystem::path&, bool, bool, Prompter&) {
    return Error("checking the target directory is not available yet");
}
Status make_target_directory_ready(const std::filesystem::path&) {
    return Error("preparing the target directory is not available yet");
}
Status clean_directory(const std::filesystem::path&) { return Error("not available yet"); }

}  // namespace kavri
