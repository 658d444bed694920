#include "driver/completion_report.h"

#include "checks/missing_report.h"
#include "style/style.h"
#include "sys/output.h"
#include "utils/path_components.h"

namespace kavri {
namespace {

constexpr std::string_view prerequisites_v2 = "https://v2.kavri.app/start/prerequisites/";
constexpr std::string_view prerequisites_v1 = "https://v1.kavri.app/v1/guides/getting-started/prerequisites";

// As a shell reads it back: plain, in double quotes when it holds spaces,
// and in single quotes when double quotes would still let the shell expand
// or escape something, or the name would read as an option or a home path.
std::string shell_word(std::string_view name) {
    const bool needs_single =
        name.find_first_of("\"$`\\") != std::string_view::npos || name.starts_with('-') || name.starts_with('~');
    if (needs_single) {
        std::string word = "'";
        for (const char c : name) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return word + "'";
    }
    if (name.find(' ') == std::string_view::npos) return std::string(name);
    return std::string("\"").append(name).append("\"");
}

std::string prerequisites_line(FrameworkVersion version) {
    const auto page = version == FrameworkVersion::V2 ? prerequisites_v2 : prerequisites_v1;
    return "Make sure you have installed the prerequisites for your OS: " + std::string(style::BLUE) +
           std::string(style::BOLD) + std::string(page) + std::string(style::RESET) + ", then run:\n";
}

std::string development_commands(PackageManager manager, FrameworkVersion version) {
    const std::string run = "  " + std::string(run_command(manager)) + " kavri ";
    if (version == FrameworkVersion::V1) return run + "dev\n";
    return run +
           "android init\n"
           "\n"
           "For Desktop development, run:\n" +
           run +
           "dev\n"
           "\n"
           "For Android development, run:\n" +
           run + "android dev\n";
}

}  // namespace

std::string completion_report_closing(std::string_view project_name, const std::filesystem::path& target_dir,
                                      const std::filesystem::path& current_dir, PackageManager manager,
                                      FrameworkVersion version, bool dependencies_missing) {
    std::string text = dependencies_missing ? prerequisites_line(version) : " To get started run:\n";
    if (!same_written_path(target_dir, current_dir)) text += "  cd " + shell_word(project_name) + "\n";
    if (const auto install = install_command(manager)) text += "  " + std::string(*install) + "\n";
    text += development_commands(manager, version);
    text += "\n";
    return text;
}

void print_completion_report(const CompletionFacts& facts, const CommandRunner& run, const TextSink& out) {
    // Written before the probes run, so the user sees progress while they do.
    out(completion_report_opening);
    const bool missing = report_missing_dependencies(facts.manager, facts.template_, facts.version, run, out);
    out(completion_report_closing(facts.project_name, facts.target_dir, facts.current_dir, facts.manager, facts.version,
                                  missing));
}

}  // namespace kavri
