#include "driver/completion_report.h"

#include <optional>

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

// What cd takes for something else than a directory's name: an option
// ("-x", and "-" for the previous directory), or in zsh an entry of the
// directory stack ("+1", "-2", "+").
bool read_as_other_than_a_name(std::string_view path) {
    return path.starts_with('-') ||
           (path.starts_with('+') && path.find_first_not_of("0123456789", 1) == std::string_view::npos);
}

// A path as one shell word that leads there and does nothing else: bare
// when it is plain, in double quotes when spaces are all that is not plain,
// in single quotes otherwise. What cd would read otherwise than as a name
// starts with "./"; a leading "=" is quoted, since zsh reads "=name" as the
// path of a command.
std::string shell_word(std::string_view name) {
    const std::string path = read_as_other_than_a_name(name) ? "./" + std::string(name) : std::string(name);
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

bool holds_parent_step(const std::filesystem::path& path) {
    for (const auto& component : path)
        if (component == "..") return true;
    return false;
}

// Where the cd line leads, or nothing when that is the working directory:
// the project name as settled, unless it holds "..". Shells take ".." by
// the names typed (bash, dash and zsh by default) or by the directories
// reached (`set -P`, zsh's chase_links), which part ways across a symbolic
// link and when the shell's own working directory was reached through one.
// Such a name is shown as the directory written, which has neither links
// nor "..": relative to the working directory when it lies inside it,
// otherwise in full.
std::optional<std::string> leading_path(const CompletionFacts& facts) {
    if (!holds_parent_step(path_from_text(facts.project_name))) {
        if (same_written_path(facts.target_dir, facts.current_dir)) return std::nullopt;
        return std::string(facts.project_name);
    }
    if (same_written_path(facts.written_dir, facts.current_dir)) return std::nullopt;
    const auto inside = facts.written_dir.lexically_relative(facts.current_dir);
    return generic_path_text(inside.empty() || holds_parent_step(inside) ? facts.written_dir : inside);
}

// With CDPATH set, cd looks for a relative path in its directories before
// the working one, unless the path starts with "." or "..": the path is
// then written from "./", which leads only here.
std::optional<std::string> cd_path(const CompletionFacts& facts) {
    auto path = leading_path(facts);
    if (!path || !facts.cdpath_set) return path;
    const auto first = path_from_text(*path);
    if (first.has_root_path() || (!first.empty() && (*first.begin() == "." || *first.begin() == ".."))) return path;
    return "./" + *path;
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

std::string completion_report_closing(const CompletionFacts& facts, bool dependencies_missing) {
    std::string text = dependencies_missing ? prerequisites_line(facts.version) : " To get started run:\n";
    if (const auto path = cd_path(facts)) text += "  cd " + shell_word(*path) + "\n";
    if (const auto install = install_command(facts.manager)) text += "  " + std::string(*install) + "\n";
    text += development_commands(facts.manager, facts.version);
    text += "\n";
    return text;
}

void print_completion_report(const CompletionFacts& facts, const CommandRunner& run, const TextSink& out) {
    // Written before the probes run, so the user sees progress while they do.
    out(completion_report_opening);
    const bool missing = report_missing_dependencies(facts.manager, facts.template_, facts.version, run, out);
    out(completion_report_closing(facts, missing));
}

}  // namespace kavri
