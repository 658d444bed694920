/*
 * Explains why a name or path cannot be used on Windows, or returns nothing when no rule here is
 * broken. windows_path_problem strips the prefixes that may hold otherwise forbidden characters,
 * cuts the rest at either kind of slash and passes each piece to windows_name_problem, stopping at
 * the first complaint. It works on the text alone, without asking the system.
 */
#include "utils/windows_names.h"

#include <array>

#include "utils/quoted_value.h"

namespace kavri {
namespace {

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

// Windows maps these to devices in every directory, whatever follows the
// first dot, and it ignores spaces before that dot: "nul .txt" is NUL too.
// The superscript digits count as digits for COM and LPT.
bool is_device_name(std::string_view name) {
    // Without a dot, find gives npos and the whole name is the base.
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"})
        if (equals_ignoring_case(base, device)) return true;
    if (base.size() < 4) return false;
    const std::string_view prefix = base.substr(0, 3);
    if (!equals_ignoring_case(prefix, "COM") && !equals_ignoring_case(prefix, "LPT")) return false;
    // The rest is compared as a string because a superscript digit takes two bytes in UTF-8.
    // "COM10" also leaves two bytes, but matches none of them, so it is no device.
    const std::string_view digit = base.substr(3);
    if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
    return digit == "\u00B9" || digit == "\u00B2" || digit == "\u00B3";
}

constexpr std::string_view forbidden_characters = "<>:\"|?*";

}  // namespace

std::optional<std::string> windows_name_problem(std::string_view name) {
    // Doubled, leading and trailing separators produce empty names, and "." and ".." are ordinary
    // path steps. They must leave before the final-dot test, which would reject the dots, and
    // before back(), which needs a character.
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    for (const char c : name) {
        if (forbidden_characters.find(c) != std::string_view::npos)
            return std::string("it holds `") + c + "`, which Windows does not allow in a name";
        if (static_cast<unsigned char>(c) < 0x20) return "it holds a control character";
    }
    if (name.back() == '.' || name.back() == ' ') return "it ends in a dot or a space, which Windows drops";
    if (is_device_name(name))
        return "it names a device (CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, with any extension)";
    return std::nullopt;
}

std::optional<std::string> windows_path_problem(std::string_view path) {
    // This prefix goes first, since a drive may follow it. Left in place, its "?" or the drive's
    // ":" would be reported as a forbidden character.
    if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) path.remove_prefix(4);
    if (path.size() >= 2 && path[1] == ':' && ascii_upper(path[0]) >= 'A' && ascii_upper(path[0]) <= 'Z')
        path.remove_prefix(2);
    while (!path.empty()) {
        const auto end = path.find_first_of("/\\");
        const std::string_view name = path.substr(0, end);
        // For "C:\a\nul.txt" the names tested are "", "a" and "nul.txt", and the last one is
        // reported. The name is escaped because it may itself hold the control character
        // complained about.
        if (auto problem = windows_name_problem(name)) {
            std::string message(1, '`');
            message.append(escape_controls(name)).append("` cannot be a file or directory name on Windows: ");
            return message.append(*problem);
        }
        if (end == std::string_view::npos) break;
        path.remove_prefix(end + 1);
    }
    return std::nullopt;
}

}  // namespace kavri
