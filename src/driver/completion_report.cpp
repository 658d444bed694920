#include "driver/completion_report.h"

#include "checks/missing_report.h"
#include "style/style.h"
#include "sys/output.h"
#include "utils/path_components.h"
#include "utils/unicode.h"
#include "utils/utf8.h"

namespace kavri {
namespace {

constexpr std::string_view prerequisites_v2 = "https://v2.kavri.app/start/prerequisites/";
constexpr std::string_view prerequisites_v1 = "https://v1.kavri.app/v1/guides/getting-started/prerequisites";

// Characters that every shell takes as part of a plain word, wherever they stand in it.
constexpr std::string_view plain_punctuation = "@%+=:,./_-";

bool is_plain_in_shell(char32_t c) {
    if (c >= 0x80) return unicode::is_alphabetic(c) || unicode::is_numeric(c);
    const auto ascii = static_cast<char>(c);
    return (ascii >= 'a' && ascii <= 'z') || (ascii >= 'A' && ascii <= 'Z') || (ascii >= '0' && ascii <= '9') ||
           plain_punctuation.find(ascii) != std::string_view::npos;
}

// The project name as one shell word that leads there and does nothing else:
// bare when it is plain, in double quotes when spaces are all that is not
// plain, in single quotes otherwise. A leading "-" would be read as an
// option, so the word starts with "./"; a leading "=" is quoted, since zsh
// reads "=name" as the path of a command.
std::string shell_word(std::string_view name) {
    const std::string path = name.starts_with('-') ? "./" + std::string(name) : std::string(name);
    bool plain = !path.starts_with('=');
    bool spaced = false;
    for (std::size_t at = 0; at < path.size() && plain;) {
        const auto c = utf8::decode(path, at);
        if (c == U' ')
            spaced = true;
        else
            plain = c && is_plain_in_shell(*c);
    }
    if (plain) return spaced ? "\"" + path + "\"" : path;
    std::string word = "'";
    for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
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
