#include "lib/command_line.h"

#include <algorithm>
#include <functional>

#include "style/style.h"
#include "utils/quoted_value.h"

namespace kavri {
namespace {

struct OptionForms {
    std::optional<std::string_view> short_form;
    std::string_view long_form;
};

struct Found {
    std::vector<std::string>::iterator at;
    std::string_view form;
};

// The first occurrence of the option, the short form looked for first.
std::optional<Found> find_option(std::vector<std::string>& args, const OptionForms& forms) {
    for (const auto form : {forms.short_form, std::optional(forms.long_form)}) {
        if (!form) continue;
        if (const auto at = std::find(args.begin(), args.end(), *form); at != args.end()) return Found{at, *form};
    }
    return std::nullopt;
}

bool take_flag(std::vector<std::string>& args, const OptionForms& forms) {
    const auto found = find_option(args, forms);
    if (found) args.erase(found->at);
    return found.has_value();
}

// An option with a value: the argument right after it is the value,
// whatever it looks like.
template <class T>
Result<std::optional<T>> take_value(std::vector<std::string>& args, const OptionForms& forms,
                                    const std::function<Result<T>(std::string_view)>& parse) {
    const auto found = find_option(args, forms);
    if (!found) return std::optional<T>();
    if (found->at + 1 == args.end())
        return Error("the '" + std::string(found->form) + "' option doesn't have an associated value");
    const std::string value = *(found->at + 1);
    auto parsed = parse(value);
    // Shown escaped: a value is echoed back, and must not drive the terminal.
    if (!parsed) return parsed.error().context("failed to parse '" + escape_controls(value) + "'");
    args.erase(found->at, found->at + 2);
    return std::optional<T>(std::move(parsed).value());
}

Result<std::string> any_text(std::string_view text) {
    return std::string(text);
}

template <class T>
std::vector<std::string_view> names_of(const std::vector<T>& values, std::string_view (*name)(T)) {
    std::vector<std::string_view> names;
    for (const T value : values) names.push_back(name(value));
    return names;
}

// What the catalog found under a name, or the failure that shows the text as
// given (escaped: it is the user's, echoed back) and every valid name; the
// complaint ends with the opening "[".
template <class T>
Result<T> known_name(std::optional<T> found, std::string_view text, std::string_view complaint,
                     const std::vector<std::string_view>& names) {
    if (found) return *found;
    std::string message;
    message.append(style::YELLOW).append(escape_controls(text)).append(style::RESET).append(complaint);
    return Error(message + style::colored_list(names) + "]");
}

Result<PackageManager> package_manager_named(std::string_view text) {
    return known_name(parse_package_manager(text), text, " is not a valid package manager. Valid package mangers are [",
                      names_of(all_package_managers(), package_manager_name));
}

Result<Template> template_named(std::string_view text) {
    return known_name(parse_template(text), text, " is not a valid template. Valid templates are [",
                      names_of(all_templates(), template_name));
}

}  // namespace

Result<CommandLineOptions> parse_command_line(std::vector<std::string> args) {
    CommandLineOptions options;
    if (take_flag(args, {"-h", "--help"})) {
        options.help = true;
        return options;
    }
    if (take_flag(args, {"-v", "--version"})) {
        options.version = true;
        return options;
    }
    auto version = take_value<FrameworkVersion>(args, {std::nullopt, "--kavri-version"}, parse_framework_version);
    if (!version) return version.error();
    options.kavri_version = *version;
    auto manager = take_value<PackageManager>(args, {"-m", "--manager"}, package_manager_named);
    if (!manager) return manager.error();
    options.manager = *manager;
    auto template_ = take_value<Template>(args, {"-t", "--template"}, template_named);
    if (!template_) return template_.error();
    options.template_ = *template_;
    options.yes = take_flag(args, {"-y", "--yes"});
    options.force = take_flag(args, {"-f", "--force"});
    auto identifier = take_value<std::string>(args, {std::nullopt, "--identifier"}, any_text);
    if (!identifier) return identifier.error();
    options.identifier = *identifier;
    if (!args.empty()) options.project_name = args.front();
    return options;
}

std::string help_text(std::string_view bin) {
    using namespace style;
    const auto managers = names_of(all_package_managers(), package_manager_name);
    const auto templates = names_of(all_templates(), template_name);
    const std::string g(GREEN), y(YELLOW), r(RESET), b(bin);
    return "\n" + g + b + r +
           " " KAVRI_VERSION
           "\n"
           "Rapidly scaffold out a new kavri app project.\n"
           "\n" +
           y + "USAGE:" + r +
           "\n"
           "  " +
           b +
           " [OPTIONS] [PROJECTNAME]\n"
           "\n" +
           y + "ARGS:" + r +
           "\n"
           "  " +
           g + "<PROJECTNAME>" + r +
           "                 Specify project name which is used for the directory, package.json and Cargo.toml\n"
           "\n" +
           y + "OPTIONS:" + r +
           "\n"
           "  " +
           g + "-m" + r + ", " + g + "--manager <MANAGER>" + r + "       Specify preferred package manager [" +
           colored_list(managers) +
           "]\n"
           "  " +
           g + "-t" + r + ", " + g + "--template <TEMPLATE>" + r + "     Specify the UI template to use [" +
           colored_list(templates) +
           "]\n"
           "                    " +
           g + "--identifier <identifier>" + r +
           " Specify a unique identifier for your application\n"
           "  " +
           g + "-y" + r + ", " + g + "--yes" + r +
           "                     Skip prompts and use defaults where applicable\n"
           "  " +
           g + "-f" + r + ", " + g + "--force" + r +
           "                   Force create the directory even if it is not empty.\n"
           "                    " +
           g + "--kavri-version [1 | 2]" + r +
           "   Bootstrap a project using the provided Kavri version. Defaults to the latest stable release.\n"
           "  " +
           g + "-h" + r + ", " + g + "--help" + r +
           "                    Prints help information\n"
           "  " +
           g + "-v" + r + ", " + g + "--version" + r + "                 Prints version information\n";
}

}  // namespace kavri
