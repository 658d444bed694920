#include "lib/command_line.h"

#include <algorithm>
#include <array>

#include "style/style.h"
#include "utils/edit_distance.h"
#include "utils/quoted_value.h"
#include "utils/small_sort.h"
#include "utils/utf8.h"

namespace kavri {
namespace {

// Stores what an option gave; a flag is given no value.
using Store = Status (*)(CommandLineOptions& options, std::string_view value);

template <bool CommandLineOptions::*field>
Status set_flag(CommandLineOptions& options, std::string_view) {
    options.*field = true;
    return {};
}

template <auto field, auto parse>
Status store_value(CommandLineOptions& options, std::string_view value) {
    auto parsed = parse(value);
    if (!parsed) return parsed.error();
    options.*field = std::move(parsed).value();
    return {};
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
    // "mangers" as the tool has always spelled it here: scripts may match the message.
    return known_name(parse_package_manager(text), text, " is not a valid package manager. Valid package mangers are [",
                      names_of(all_package_managers(), package_manager_name));
}

Result<Template> template_named(std::string_view text) {
    return known_name(parse_template(text), text, " is not a valid template. Valid templates are [",
                      names_of(all_templates(), template_name));
}

std::string manager_names() {
    return style::colored_list(names_of(all_package_managers(), package_manager_name));
}

std::string template_names() {
    return style::colored_list(names_of(all_templates(), template_name));
}

// An option's line in the help text.
struct HelpRow {
    std::size_t place;                 // its line among the options, from 1
    std::string_view value_name = "";  // after the long form, when a value follows
    std::string_view text;
    std::string (*choices)() = nullptr;  // the valid values, listed after the text in brackets
};

struct OptionRow {
    std::string_view short_form = "";  // empty when there is none
    std::string_view long_form;
    bool takes_value = false;
    Store store;
    bool ends_parse = false;  // acts at once, before any later option is looked at
    HelpRow help;
};

// In the order the options are taken out of the argument list; the help
// text lists them by `place`.
constexpr std::array option_rows = {
    OptionRow{.short_form = "-h",
              .long_form = "--help",
              .store = set_flag<&CommandLineOptions::help>,
              .ends_parse = true,
              .help = {.place = 7, .text = "Prints help information"}},
    OptionRow{.short_form = "-v",
              .long_form = "--version",
              .store = set_flag<&CommandLineOptions::version>,
              .ends_parse = true,
              .help = {.place = 8, .text = "Prints version information"}},
    OptionRow{.long_form = "--kavri-version",
              .takes_value = true,
              .store = store_value<&CommandLineOptions::kavri_version, parse_framework_version>,
              .help = {.place = 6,
                       .value_name = "[1 | 2]",
                       .text = "Bootstrap a project using the provided Kavri version. Defaults to the latest "
                               "stable release."}},
    OptionRow{.short_form = "-m",
              .long_form = "--manager",
              .takes_value = true,
              .store = store_value<&CommandLineOptions::manager, package_manager_named>,
              .help = {.place = 1,
                       .value_name = "<MANAGER>",
                       .text = "Specify preferred package manager",
                       .choices = manager_names}},
    OptionRow{.short_form = "-t",
              .long_form = "--template",
              .takes_value = true,
              .store = store_value<&CommandLineOptions::template_, template_named>,
              .help = {.place = 2,
                       .value_name = "<TEMPLATE>",
                       .text = "Specify the UI template to use",
                       .choices = template_names}},
    OptionRow{.short_form = "-y",
              .long_form = "--yes",
              .store = set_flag<&CommandLineOptions::yes>,
              .help = {.place = 4, .text = "Skip prompts and use defaults where applicable"}},
    OptionRow{.short_form = "-f",
              .long_form = "--force",
              .store = set_flag<&CommandLineOptions::force>,
              .help = {.place = 5, .text = "Force create the directory even if it is not empty."}},
    // "<identifier>" in lowercase, unlike the other value names, as the tool has always shown it.
    OptionRow{
        .long_form = "--identifier",
        .takes_value = true,
        .store = store_value<&CommandLineOptions::identifier, any_text>,
        .help = {.place = 3, .value_name = "<identifier>", .text = "Specify a unique identifier for your application"}},
};

// Each help line has its own place, and the places run from 1 without a gap.
constexpr bool places_are_numbered_once() {
    for (std::size_t place = 1; place <= option_rows.size(); ++place)
        if (std::count_if(option_rows.begin(), option_rows.end(),
                          [&](const OptionRow& row) { return row.help.place == place; }) != 1)
            return false;
    return true;
}
static_assert(places_are_numbered_once());

constexpr std::string_view options_end = "--";

struct Found {
    std::vector<std::string>::iterator at;
    std::string_view form;
};

// The first occurrence of the option, the short form looked for first.
std::optional<Found> find_option(std::vector<std::string>& args, const OptionRow& row) {
    for (const auto form : {row.short_form, row.long_form}) {
        if (form.empty()) continue;
        if (const auto at = std::find(args.begin(), args.end(), form); at != args.end()) return Found{at, form};
    }
    return std::nullopt;
}

// Takes the option and, for one with a value, the argument right after it,
// whatever it looks like.
Result<bool> take_option(std::vector<std::string>& args, const OptionRow& row, CommandLineOptions& options) {
    const auto found = find_option(args, row);
    if (!found) return false;
    std::string value;
    if (row.takes_value) {
        if (found->at + 1 == args.end())
            return Error("the '" + std::string(found->form) + "' option doesn't have an associated value");
        value = *(found->at + 1);
    }
    // Shown escaped: a value is echoed back, and must not drive the terminal.
    if (auto stored = row.store(options, value); !stored)
        return stored.error().context("failed to parse '" + escape_controls(value) + "'");
    args.erase(found->at, found->at + (row.takes_value ? 2 : 1));
    return true;
}

// Options are ASCII, so ASCII case is all there is to ignore.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The option a mistyped argument was most likely meant to be: the one that
// differs only in case, in however many letters (Caps Lock gives
// "--FORCE"; a second "--force" is no mistyping), else the only one a
// single edit away. "-x" is one edit from every short form, and gets no guess.
std::optional<std::string_view> near_option(std::string_view arg) {
    std::vector<std::string_view> near;
    for (const auto& row : option_rows)
        for (const auto form : {row.short_form, row.long_form}) {
            if (!form.empty() && arg != form && equal_ignoring_case(arg, form)) return form;
            if (!form.empty() && one_edit_apart(arg, form)) near.push_back(form);
        }
    if (near.size() == 1) return near.front();
    return std::nullopt;
}

// "; use '--name value'" for the "--name=value" form of an option with a
// value (and that the value is empty for "--name="), "; did you mean
// '{option}'?" for a near miss.
std::string option_hint(std::string_view arg) {
    if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos)
        for (const auto& row : option_rows)
            if (row.takes_value && arg.substr(0, equals) == row.long_form) {
                const auto value = arg.substr(equals + 1);
                if (value.empty()) return "; the value after '=' is empty";
                return "; use '" + std::string(row.long_form) + " " + escape_controls(value) + "'";
            }
    if (const auto option = near_option(arg)) return "; did you mean '" + std::string(*option) + "'?";
    return "";
}

std::string unexpected_argument(std::string_view arg) {
    return "unexpected argument '" + escape_controls(arg) + "'";
}

// The dashes that a web page or a word processor puts where "-" was typed:
// the hyphens and dashes of Unicode, the minus sign and their small and
// full-width forms.
constexpr std::array<char32_t, 10> pasted_dashes = {
    U'\u2010', U'\u2011', U'\u2012', U'\u2013', U'\u2014', U'\u2015', U'\u2212', U'\uFE58', U'\uFE63', U'\uFF0D',
};

// The length in bytes of the pasted dash that `arg` starts with, or 0.
std::size_t pasted_dash_at(std::string_view arg) {
    std::size_t size = 0;
    const auto first = utf8::decode(arg, size);
    if (!first || std::find(pasted_dashes.begin(), pasted_dashes.end(), *first) == pasted_dashes.end()) return 0;
    return size;
}

bool is_option_form(std::string_view text) {
    return std::any_of(option_rows.begin(), option_rows.end(),
                       [&](const OptionRow& row) { return text == row.short_form || text == row.long_form; });
}

// An argument that starts with a pasted dash is an option that lost its
// "-" on the way: "—force" is "--force", "–y" is "-y", "–-yes" is "--yes".
// Each leading dash, pasted or not, is read as one "-"; a lone one may also
// have stood for two, as an em dash for "--".
std::optional<std::string> pasted_option(std::string_view arg) {
    if (pasted_dash_at(arg) == 0) return std::nullopt;
    std::size_t dashes = 0;
    while (!arg.empty()) {
        std::size_t size = pasted_dash_at(arg);
        if (size == 0 && arg.front() == '-') size = 1;
        if (size == 0) break;
        arg.remove_prefix(size);
        ++dashes;
    }
    const std::string rest(arg);
    const std::string once = std::string(dashes, '-') + rest;
    if (is_option_form(once)) return "; did you mean '" + once + "'?";
    if (dashes == 1 && is_option_form("--" + rest)) return "; did you mean '--" + rest + "'?";
    return "";
}

// An argument before "--" that was meant as an option: one that starts
// with "-" (mistyped, repeated, or in a form not taken), or with a dash
// pasted in its place.
std::optional<Error> leftover_option(std::string_view arg) {
    if (arg.starts_with('-')) return Error(unexpected_argument(arg) + option_hint(arg));
    if (auto hint = pasted_option(arg)) return Error(unexpected_argument(arg) + *hint);
    return std::nullopt;
}

// What is left: one project name. An argument before "--" that starts with
// a dash was meant as an option, and a second name before "--" is most
// often a name with spaces that lost its quotes; either would otherwise
// name a directory. After "--" a second name is just a second name.
Status take_project_name(const std::vector<std::string>& before_end, const std::vector<std::string>& after_end,
                         CommandLineOptions& options) {
    for (const auto& arg : before_end)
        if (auto refused = leftover_option(arg)) return *refused;
    for (const auto* names : {&before_end, &after_end})
        for (const auto& arg : *names) {
            if (options.project_name)
                return Error(unexpected_argument(arg) + (names == &before_end
                                                             ? "; a project name with spaces needs quotes"
                                                             : "; only one project name is taken"));
            options.project_name = arg;
        }
    return {};
}

constexpr std::string_view long_only_indent = "                    ";
constexpr std::size_t forms_width = 26;

std::string help_line(const OptionRow& row) {
    using namespace style;
    std::string forms(row.long_form);
    if (!row.help.value_name.empty()) forms.append(" ").append(row.help.value_name);
    std::string line(long_only_indent);
    if (!row.short_form.empty()) line.assign("  ").append(GREEN).append(row.short_form).append(RESET).append(", ");
    line.append(GREEN).append(forms).append(RESET);
    line.append(forms.size() < forms_width ? forms_width - forms.size() : 1, ' ').append(row.help.text);
    if (row.help.choices) line.append(" [").append(row.help.choices()).append("]");
    return line + "\n";
}

}  // namespace

Result<CommandLineOptions> parse_command_line(std::vector<std::string> args) {
    // Options are looked for only before "--"; what follows it is a name.
    const auto end = std::find(args.begin(), args.end(), options_end);
    const std::vector<std::string> after_end(end == args.end() ? end : end + 1, args.end());
    args.erase(end, args.end());
    CommandLineOptions options;
    for (const auto& row : option_rows) {
        auto found = take_option(args, row, options);
        if (!found) return found.error();
        if (*found && row.ends_parse) return options;
    }
    KAVRI_TRY(take_project_name(args, after_end, options));
    return options;
}

std::string help_text(std::string_view bin) {
    using namespace style;
    const std::string g(GREEN), y(YELLOW), r(RESET), b(bin);
    std::string text = "\n" + g + b + r + " " KAVRI_VERSION "\nRapidly scaffold out a new kavri app project.\n\n" + y +
                       "USAGE:" + r + "\n  " + b + " [OPTIONS] [PROJECTNAME]\n\n" + y + "ARGS:" + r + "\n  " + g +
                       "<PROJECTNAME>" + r +
                       "                 Specify project name which is used for the directory, package.json and "
                       "Cargo.toml\n\n" +
                       y + "OPTIONS:" + r + "\n";
    auto rows = option_rows;
    small_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.help.place < b.help.place; });
    for (const auto& row : rows) text += help_line(row);
    return text;
}

}  // namespace kavri
