/*
 * Parses "key = value" lines into a Manifest, stopping at the first error. Each line is cut at its
 * comment and trimmed; it then opens the files section, is skipped for lack of "=", or goes to
 * apply. There known keys are matched first, and other keys become asset entries once the section
 * is open.
 */
#include "template/manifest.h"

#include "utils/unicode.h"

namespace kavri {
namespace {

struct TextField {
    std::string_view key;
    std::optional<std::string> Manifest::*field;
};

constexpr TextField TEXT_FIELDS[] = {
    {"beforeDevCommand", &Manifest::before_dev_command},
    {"beforeBuildCommand", &Manifest::before_build_command},
    {"devUrl", &Manifest::dev_url},
    {"frontendDist", &Manifest::frontend_dist},
};

constexpr std::string_view WITH_GLOBAL_KAVRI = "withGlobalKavri";
constexpr std::string_view FILES_SECTION = "[files]";

Result<bool> parse_bool(std::string_view value) {
    if (value == "true") return true;
    if (value == "false") return false;
    return Error("provided string was not `true` or `false`");
}

// Known keys set their field wherever they stand, also inside [files].
Status apply(Manifest& manifest, std::string_view key, std::string_view value, bool in_files) {
    for (const auto& text_field : TEXT_FIELDS) {
        if (key == text_field.key) {
            manifest.*text_field.field = std::string(value);
            return {};
        }
    }
    if (key == WITH_GLOBAL_KAVRI) {
        auto flag = parse_bool(value);
        if (!flag) return flag.error();
        manifest.with_global_kavri = *flag;
    } else if (in_files) {
        // A repeated asset keeps its last target; outside the section an unknown key is ignored.
        manifest.files.insert_or_assign(std::string(key), std::string(value));
    }
    return {};
}

Error empty_part(std::string_view part, std::size_t line_number) {
    return Error("parsing manifest: " + std::string(part) + " is empty in line " + std::to_string(line_number));
}

// The cut knows no quoting: "a = b#c" leaves "a = b". Without a "#", find gives npos and the whole
// line stays.
std::string_view without_comment(std::string_view line) {
    return line.substr(0, line.find('#'));
}

}  // namespace

Result<Manifest> parse_manifest(std::string_view text) {
    Manifest manifest;
    bool in_files = false;
    std::size_t line_number = 1;
    // When start equals the size, an empty last line is still read; end + 1 then exceeds the size
    // and ends the loop.
    for (std::size_t start = 0; start <= text.size(); ++line_number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = unicode::trim(without_comment(text.substr(start, end - start)));
        start = end + 1;
        if (line == FILES_SECTION) {
            // Nothing resets this, so the section runs to the end of the text.
            in_files = true;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = unicode::trim(line.substr(0, equals));
        const std::string_view rest = line.substr(equals + 1);
        // The value ends at a second "=": "a = b = c" gives "b".
        const std::string_view value = unicode::trim(rest.substr(0, rest.find('=')));
        if (key.empty()) return empty_part("key", line_number);
        if (value.empty()) return empty_part("value", line_number);
        KAVRI_TRY(apply(manifest, key, value, in_files));
    }
    return manifest;
}

}  // namespace kavri
