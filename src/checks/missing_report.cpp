#include "checks/missing_report.h"

#include <algorithm>
#include <string_view>

#include "style/style.h"
#include "sys/output.h"

namespace kavri {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// Widths are byte counts: names and stripped hints are plain ASCII.
struct Widths {
    std::size_t name = 0, instruction = 0;
};

std::string border(std::string_view left, std::string_view middle, std::string_view right, const Widths& widths) {
    return std::string(left) + repeat("─", widths.name + 2) + std::string(middle) +
           repeat("─", widths.instruction + 2) + std::string(right) + "\n";
}

std::string row(const MissingDependency& dependency, const Widths& widths) {
    const std::size_t visible = style::remove_colors(dependency.instruction).size();
    return "│ " + std::string(style::YELLOW) + dependency.name + std::string(style::RESET) +
           std::string(widths.name - dependency.name.size(), ' ') + " │ " + dependency.instruction +
           std::string(widths.instruction - visible, ' ') + " │\n";
}

}  // namespace

std::string missing_dependencies_report(const std::vector<MissingDependency>& missing) {
    if (missing.empty()) return {};
    Widths widths;
    for (const auto& dependency : missing) {
        widths.name = std::max(widths.name, dependency.name.size());
        widths.instruction = std::max(widths.instruction, style::remove_colors(dependency.instruction).size());
    }
    const std::string yellow(style::YELLOW), reset(style::RESET);
    // The two leading line ends finish the caller's "Template created!" line.
    std::string text = "\n\nYour system is " + yellow + "missing dependencies" + reset + " (or they do not exist in " +
                       yellow + "$PATH" + reset + "):\n";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        text += i == 0 ? border("╭", "┬", "╮", widths) : border("├", "┼", "┤", widths);
        text += row(missing[i], widths);
    }
    text += border("╰", "┴", "╯", widths);
    text += "\n";
    return text;
}

bool report_missing_dependencies(PackageManager manager, Template template_, FrameworkVersion version,
                                 const CommandRunner& run, const TextSink& out) {
    const auto checks = build_dependency_checks(manager, template_, version, run);
    const auto report = missing_dependencies_report(find_missing_dependencies(checks));
    if (report.empty()) return false;
    out(report);
    return true;
}

}  // namespace kavri
