// The package managers a project can use and the frontend languages that
// group them, with their names and commands (the templates each one offers
// are told by the template rows, catalog/template.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavri {

enum class PackageManager { Cargo, Pnpm, Yarn, Npm, Deno, Bun, Dotnet };

enum class FrontendLanguage { TypeScriptJavaScript, Rust, DotNet };

const std::vector<PackageManager>& all_package_managers();
std::string_view package_manager_name(PackageManager manager);

// Exact, case-sensitive match of a name.
std::optional<PackageManager> parse_package_manager(std::string_view text);

FrontendLanguage manager_language(PackageManager manager);
std::string_view run_command(PackageManager manager);
std::optional<std::string_view> install_command(PackageManager manager);

const std::vector<FrontendLanguage>& language_prompt_order();
const std::vector<PackageManager>& language_package_managers(FrontendLanguage language);
std::string language_label(FrontendLanguage language);

// The Node.js managers, pnpm, yarn and npm: those that run on Node.js
// itself. Deno and bun, the other TypeScript / JavaScript managers, bring
// their own runtimes.
bool is_node_manager(PackageManager manager);

}  // namespace kavri
