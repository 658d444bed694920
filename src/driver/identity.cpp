#include "driver/identity.h"

#include "sys/host_system.h"
#include "sys/own_arguments.h"
#include "sys/user_name.h"
#include "utils/path_components.h"
#include "utils/quoted_value.h"
#include "utils/unicode.h"
#include "utils/utf8.h"
#include "utils/windows_names.h"

namespace kavri {
namespace {

constexpr std::string_view default_project_name = "kavri-app";

constexpr std::string_view package_name_rule =
    "Package name should only include lowercase alphanumeric character and hyphens \"-\" and doesn't start "
    "with numbers";

// Separators that become hyphens, and characters that are dropped; all are
// ASCII, so the bytes of multi-byte characters never match them.
constexpr std::string_view to_hyphen = ":; ~";
constexpr std::string_view dropped = ".\\/";

constexpr std::string_view project_name_remedy = "choose another one";
constexpr std::string_view identifier_remedy = "pass another one with --identifier";
constexpr std::string_view package_name_remedy =
    "choose another project name, or leave out --yes and answer the package-name prompt";

bool is_ascii_digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

bool is_package_name_char(char32_t c) {
    return c == U'-' || c == U'_' || unicode::is_alphabetic(c) || unicode::is_numeric(c);
}

std::filesystem::path join_target(const std::filesystem::path& current_dir, const std::string& project_name) {
    if (project_name.empty() || project_name == ".") return current_dir;
    return current_dir / path_from_text(project_name);
}

Status check_quotable(std::string_view what, std::string_view value, std::string_view remedy) {
    if (fits_in_quoted_string(value)) return {};
    return Error(unquotable_value_message(what, value, remedy));
}

// Node has already replaced invalid UTF-8 in an argument by U+FFFD, so a
// value that holds it is not the one the user gave, unless the process's
// own arguments hold it just so: then it was typed as that character.
bool arrived_invalid(std::string_view value) {
    if (!utf8::validate(value)) return true;
    return value.find(utf8::replacement_character) != std::string_view::npos && !is_own_argument(value);
}

// The identifier is echoed and written into the configuration as it stands,
// so it is held to the project name's rule as well.
std::string identifier_not_utf8(std::string_view remedy) {
    return "the identifier is not valid UTF-8; " + std::string(remedy);
}

std::optional<std::string> identifier_problem(std::string_view value, std::string_view remedy) {
    if (!utf8::validate(value)) return identifier_not_utf8(remedy);
    if (!fits_in_quoted_string(value)) return unquotable_value_message("identifier", value, remedy);
    if (has_control_character(value)) return control_character_message("identifier", value, remedy);
    return std::nullopt;
}

// The longest name a directory can have on the systems we run on.
constexpr std::size_t max_component_bytes = 255;

std::optional<std::string> too_long_component(std::string_view name) {
    for (const auto& component : path_components(path_from_text(name)))
        if (const auto size = path_text(component).size(); size > max_component_bytes)
            return "the project name has a part of " + std::to_string(size) +
                   " bytes, more than a directory name can hold (" + std::to_string(max_component_bytes) + "); " +
                   std::string(project_name_remedy);
    return std::nullopt;
}

// Why a project name cannot be used, or nothing. It names a directory and is
// echoed in messages and generated files. Empty is refused: on the command
// line it is what an unset variable gives, and "." says the current
// directory on purpose. A name that arrived as invalid UTF-8 is not the one
// the user gave.
std::optional<std::string> project_name_problem(std::string_view name) {
    if (name.empty()) return "the project name is empty; use . for the current directory";
    if (arrived_invalid(name)) return "the project name is not valid UTF-8";
    if (has_control_character(name)) return control_character_message("project name", name, project_name_remedy);
    if (auto problem = too_long_component(name)) return problem;
    if (host_system() == HostSystem::Windows) return windows_path_problem(name);
    return std::nullopt;
}

// A trailing separator (what tab completion leaves) names the same
// directory: the name is taken without it. The root stays the root, and so
// does a Windows drive's ("C:\", where "C:" would be another directory).
std::string without_trailing_separators(std::string_view name) {
    const auto still_names = [](std::string_view rest) {
        return !rest.empty() && !(host_system() == HostSystem::Windows && rest.back() == ':');
    };
    while (!name.empty() && is_path_separator(name.back()) && still_names(name.substr(0, name.size() - 1)))
        name.remove_suffix(1);
    return std::string(name);
}

Result<std::string> settle_project_name(const IdentityAnswers& given, Prompter& prompter) {
    if (given.project_name) {
        if (auto problem = project_name_problem(*given.project_name)) return Error(*problem);
        return without_trailing_separators(*given.project_name);
    }
    if (given.yes) return std::string(default_project_name);
    // Blanks stand for the current directory, which the overwrite question
    // still guards; under --force nothing would.
    const Validator usable = [force = given.force](std::string_view answer) -> std::optional<std::string> {
        const auto name = unicode::trim(answer);
        if (name.empty() && !force) return std::nullopt;
        return project_name_problem(name);
    };
    auto answer = prompter.text("Project name", default_project_name, usable);
    if (!answer) return answer.error();
    return without_trailing_separators(unicode::trim(*answer));
}

Result<std::string> settle_package_name(const IdentityAnswers& given, const std::string& project_name,
                                        Prompter& prompter) {
    if (is_valid_package_name(project_name)) return project_name;
    std::string candidate = to_valid_package_name(project_name);
    if (given.yes) return candidate;
    const Validator rule = [](std::string_view answer) -> std::optional<std::string> {
        if (is_valid_package_name(answer)) return std::nullopt;
        return std::string(package_name_rule);
    };
    auto answer = prompter.text("Package name", candidate, rule);
    if (!answer) return answer.error();
    return std::string(unicode::trim(*answer));
}

Result<std::string> settle_identifier(const IdentityAnswers& given, const std::string& package_name,
                                      Prompter& prompter) {
    if (given.identifier) {
        if (arrived_invalid(*given.identifier))
            return Error(identifier_not_utf8(identifier_remedy));
        return *given.identifier;
    }
    const std::string fallback = "com." + to_valid_package_name(current_user_name()) + "." + package_name;
    if (given.yes) return fallback;
    // The answer is trimmed once accepted, so it is the trimmed text that has to fit.
    const Validator quotable = [](std::string_view answer) {
        return identifier_problem(unicode::trim(answer), "enter another one");
    };
    auto answer = prompter.text("Identifier", fallback, quotable);
    if (!answer) return answer.error();
    return std::string(unicode::trim(*answer));
}

}  // namespace

bool is_valid_package_name(std::string_view text) {
    if (text.empty() || is_ascii_digit(static_cast<unsigned char>(text.front()))) return false;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = utf8::decode(text, pos);
        if (!c || !is_package_name_char(*c) || unicode::is_uppercase(*c)) return false;
    }
    return true;
}

std::string to_valid_package_name(std::string_view text) {
    std::string name;
    for (const char c : unicode::to_lowercase(unicode::trim(text))) {
        if (to_hyphen.find(c) != std::string_view::npos)
            name += '-';
        else if (dropped.find(c) == std::string_view::npos)
            name += c;
    }
    const auto start = name.find_first_not_of("0123456789-");
    if (start == std::string::npos) return std::string(default_project_name);
    return name.substr(start);
}

Result<ProjectIdentity> settle_identity(const IdentityAnswers& given, const std::filesystem::path& current_dir,
                                        Prompter& prompter) {
    ProjectIdentity identity;
    auto project_name = settle_project_name(given, prompter);
    if (!project_name) return project_name.error();
    identity.project_name = std::move(*project_name);
    identity.target_dir = join_target(current_dir, identity.project_name);

    auto package_name = settle_package_name(given, identity.project_name, prompter);
    if (!package_name) return package_name.error();
    identity.package_name = std::move(*package_name);
    KAVRI_TRY(check_quotable("package name", identity.package_name, package_name_remedy));

    auto identifier = settle_identifier(given, identity.package_name, prompter);
    if (!identifier) return identifier.error();
    identity.identifier = std::move(*identifier);
    if (auto problem = identifier_problem(identity.identifier, identifier_remedy)) return Error(*problem);
    return identity;
}

}  // namespace kavri
