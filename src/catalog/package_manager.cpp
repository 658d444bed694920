/*
 * Answers questions about package managers and languages from two constant tables, one row per
 * enum value. Single facts are read by using the enum value as the row's index, while parsing a
 * name scans the rows. The lists are built from the same tables on their first call and then
 * returned by reference, so the tables alone decide content and order.
 */
#include "catalog/package_manager.h"

#include <array>

#include "catalog/name_lookup.h"

namespace kavri {
namespace {

// What a manager runs the frontend's JavaScript tools on.
enum class Runtime { None, NodeJs, OwnRuntime };

struct ManagerRow {
    PackageManager value;
    std::string_view name;
    FrontendLanguage language;
    Runtime runtime;
    std::string_view run_command;
    // Empty for cargo and dotnet, the two managers that have no separate install step to name.
    std::optional<std::string_view> install_command;
};

// In catalog order; every list of all managers follows it.
constexpr auto managers = std::to_array<ManagerRow>({
    {PackageManager::Cargo, "cargo", FrontendLanguage::Rust, Runtime::None, "cargo", std::nullopt},
    {PackageManager::Pnpm, "pnpm", FrontendLanguage::TypeScriptJavaScript, Runtime::NodeJs, "pnpm", "pnpm install"},
    {PackageManager::Yarn, "yarn", FrontendLanguage::TypeScriptJavaScript, Runtime::NodeJs, "yarn", "yarn"},
    {PackageManager::Npm, "npm", FrontendLanguage::TypeScriptJavaScript, Runtime::NodeJs, "npm run", "npm install"},
    {PackageManager::Deno, "deno", FrontendLanguage::TypeScriptJavaScript, Runtime::OwnRuntime, "deno task",
     "deno install"},
    {PackageManager::Bun, "bun", FrontendLanguage::TypeScriptJavaScript, Runtime::OwnRuntime, "bun run", "bun install"},
    // "cargo" on purpose: a .NET project runs the framework CLI as "cargo kavri dev".
    {PackageManager::Dotnet, "dotnet", FrontendLanguage::DotNet, Runtime::None, "cargo", std::nullopt},
});
// A row out of place would make row() return another manager's data, so it stops the build. Only
// rows that exist are compared: a manager added to the enum needs its row added here too.
static_assert(in_enum_order(managers, &ManagerRow::value));

struct LanguageRow {
    FrontendLanguage language;
    std::string_view title;
};

// In offering order; a language's managers are the rows of `managers` that
// name it, in catalog order.
constexpr auto languages = std::to_array<LanguageRow>({
    {FrontendLanguage::TypeScriptJavaScript, "TypeScript / JavaScript"},
    {FrontendLanguage::Rust, "Rust"},
    {FrontendLanguage::DotNet, ".NET"},
});
// This table's order is both what the user is offered and what row() indexes by, so changing the
// offering order means reordering the enum as well.
static_assert(in_enum_order(languages, &LanguageRow::language));

// The index is not range-checked; the value must be one of the enumerators.
const ManagerRow& row(PackageManager manager) {
    return managers[static_cast<std::size_t>(manager)];
}

const LanguageRow& row(FrontendLanguage language) {
    return languages[static_cast<std::size_t>(language)];
}

}  // namespace

const std::vector<PackageManager>& all_package_managers() {
    static const std::vector<PackageManager> all = [] {
        std::vector<PackageManager> values;
        for (const auto& entry : managers) values.push_back(entry.value);
        return values;
    }();
    return all;
}

std::string_view package_manager_name(PackageManager manager) {
    return row(manager).name;
}

std::optional<PackageManager> parse_package_manager(std::string_view text) {
    return find_by_name(managers, text);
}

FrontendLanguage manager_language(PackageManager manager) {
    return row(manager).language;
}

std::string_view run_command(PackageManager manager) {
    return row(manager).run_command;
}

std::optional<std::string_view> install_command(PackageManager manager) {
    return row(manager).install_command;
}

const std::vector<FrontendLanguage>& language_prompt_order() {
    static const std::vector<FrontendLanguage> order = [] {
        std::vector<FrontendLanguage> values;
        for (const auto& entry : languages) values.push_back(entry.language);
        return values;
    }();
    return order;
}

const std::vector<PackageManager>& language_package_managers(FrontendLanguage language) {
    static const auto by_language = [] {
        std::array<std::vector<PackageManager>, languages.size()> lists;
        // One pass over the managers fills every language's list, which keeps catalog order within
        // each: Rust gets cargo alone, TypeScript / JavaScript gets pnpm, yarn, npm, deno and bun.
        for (const auto& entry : managers) lists[static_cast<std::size_t>(entry.language)].push_back(entry.value);
        return lists;
    }();
    return by_language[static_cast<std::size_t>(language)];
}

// Joins the title and the manager names, for example "Rust - (cargo)" or "TypeScript / JavaScript
// - (pnpm, yarn, npm, deno, bun)".
std::string language_label(FrontendLanguage language) {
    std::string names;
    for (const auto manager : language_package_managers(language)) {
        if (!names.empty()) names += ", ";
        names += package_manager_name(manager);
    }
    return std::string(row(language).title) + " - (" + names + ")";
}

bool is_node_manager(PackageManager manager) {
    return row(manager).runtime == Runtime::NodeJs;
}

}  // namespace kavri
