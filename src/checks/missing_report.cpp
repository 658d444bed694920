/*
 * Turns the outcome of the dependency probes into one block of text and hands it to a sink. The
 * checks are built once, which runs the probe batch, and then filtered into two lists, missing and
 * unchecked. The missing ones become a table measured in a first pass and drawn in a second, and
 * the unchecked ones become plain lines below it. An empty text means there is nothing to report,
 * and the sink is then not called.
 */
#include "checks/missing_report.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "style/style.h"
#include "sys/output.h"

namespace kavri {
namespace {

// The box-drawing pieces take several bytes in UTF-8, so the fill constructor of std::string,
// which repeats a single char, cannot draw them.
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

// The 2 added to each width covers the blank on either side of a cell in row().
std::string border(std::string_view left, std::string_view middle, std::string_view right, const Widths& widths) {
    return std::string(left) + repeat("─", widths.name + 2) + std::string(middle) +
           repeat("─", widths.instruction + 2) + std::string(right) + "\n";
}

// The widths must be maxima over a list holding this dependency: a smaller one would wrap the
// unsigned subtractions. With "Rust" beside "Node.js" the name width is 7, so "Rust" gets 3
// blanks.
std::string row(const MissingDependency& dependency, const Widths& widths) {
    // Colour sequences take bytes but no columns, so padding counts the stripped hint while the
    // coloured one is printed.
    const std::size_t visible = style::remove_colors(dependency.instruction).size();
    return "│ " + std::string(style::YELLOW) + dependency.name + std::string(style::RESET) +
           std::string(widths.name - dependency.name.size(), ' ') + " │ " + dependency.instruction +
           std::string(widths.instruction - visible, ' ') + " │\n";
}

// One line per reason, in the order the reasons first come, naming every
// row that could not be checked for it.
std::string unchecked_lines(const std::vector<UncheckedDependency>& unchecked) {
    // A vector searched linearly keeps first-come order, which a sorted map would lose: reasons A,
    // B, A for rows x, y, z give "x, z" under A, then "y" under B.
    std::vector<std::pair<std::string, std::string>> by_reason;  // reason, names
    for (const auto& dependency : unchecked) {
        auto group = std::find_if(by_reason.begin(), by_reason.end(),
                                  [&](const auto& entry) { return entry.first == dependency.reason; });
        if (group == by_reason.end()) {
            by_reason.emplace_back(dependency.reason, dependency.name);
        } else {
            group->second += ", " + dependency.name;
        }
    }
    std::string text;
    for (const auto& [reason, names] : by_reason) text += "could not check: " + names + " (" + reason + ")\n";
    return text;
}

std::string table(const std::vector<MissingDependency>& missing) {
    Widths widths;
    for (const auto& dependency : missing) {
        widths.name = std::max(widths.name, dependency.name.size());
        widths.instruction = std::max(widths.instruction, style::remove_colors(dependency.instruction).size());
    }
    const std::string yellow(style::YELLOW), reset(style::RESET);
    std::string text = "Your system is " + yellow + "missing dependencies" + reset + " (or they do not exist in " +
                       yellow + "$PATH" + reset + "):\n";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        // Each row draws the line above itself, so only the bottom border remains after the loop.
        text += i == 0 ? border("╭", "┬", "╮", widths) : border("├", "┼", "┤", widths);
        text += row(missing[i], widths);
    }
    return text + border("╰", "┴", "╯", widths);
}

}  // namespace

std::string missing_dependencies_report(const std::vector<MissingDependency>& missing,
                                        const std::vector<UncheckedDependency>& unchecked) {
    if (missing.empty() && unchecked.empty()) return {};
    // The two leading line ends finish the caller's "Template created!" line.
    std::string text = "\n\n";
    // Without this test an empty list would still print the header and a bottom border.
    if (!missing.empty()) text += table(missing);
    text += unchecked_lines(unchecked);
    text += "\n";
    return text;
}

bool report_missing_dependencies(PackageManager manager, Template template_, FrameworkVersion version,
                                 const CommandRunner& run, const TextSink& out) {
    const auto checks = build_dependency_checks(manager, template_, version, run);
    const auto report =
        missing_dependencies_report(find_missing_dependencies(checks), find_unchecked_dependencies(checks));
    if (report.empty()) return false;
    out(report);
    return true;
}

}  // namespace kavri
