#include "driver/target_directory.h"

#include <string>

#include "style/style.h"
#include "sys/file_system.h"
#include "sys/output.h"
#include "utils/path_components.h"
#include "utils/utf8.h"

namespace kavri {
namespace {

std::string display_name(const std::filesystem::path& target_dir, const std::filesystem::path& current_dir) {
    const auto parts = path_components(target_dir);
    if (parts == path_components(current_dir)) return "Current";
    // A path ending in ".." or at the root has no name of its own.
    if (parts.empty() || parts.back() == ".." || parts.back().has_root_directory())
        return utf8::lossy(target_dir.native());
    return utf8::lossy(parts.back().native());
}

Status cancel() {
    std::string line;
    line.append(style::BOLD).append(style::RED).append("✘").append(style::RESET);
    line.append(" Directory is not empty, Operation Cancelled\n");
    write_err(line);
    return Error::exit_with(1);
}

}  // namespace

Status prepare_target_directory(const std::filesystem::path& target_dir, const std::filesystem::path& current_dir,
                                bool yes, bool force, Prompter& prompter) {
    if (!path_exists(target_dir)) return {};
    auto not_empty = has_entries(target_dir);
    if (!not_empty) return not_empty.error();
    if (!*not_empty || force) return {};
    if (yes) return cancel();
    auto overwrite = prompter.confirm(display_name(target_dir, current_dir) +
                                      " directory is not empty, do you want to overwrite?");
    if (!overwrite) return overwrite.error();
    return *overwrite ? Status{} : cancel();
}

Status make_target_directory_ready(const std::filesystem::path& target_dir) {
    if (path_exists(target_dir)) return clean_directory(target_dir);
    // A directory that cannot be made here is met, and reported, by the writer.
    std::error_code ignored;
    std::filesystem::create_directories(target_dir, ignored);
    return {};
}

}  // namespace kavri
