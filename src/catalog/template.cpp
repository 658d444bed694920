#include "catalog/template.h"

#include <algorithm>
#include <array>
#include <optional>

#include "catalog/name_lookup.h"
#include "catalog/package_manager.h"

namespace kavri {
namespace {

struct TemplateRow {
    Template value;
    std::string_view name;
    Template base;
    // The prompt label; empty for the TypeScript variants, which are never listed.
    std::string_view label;
    // The TypeScript variant that the flavor question leads to, if any.
    std::optional<Template> typescript;
};

// In catalog order; a TypeScript variant always follows its plain template.
const std::array<TemplateRow, 18> templates = {{
    {Template::Vanilla, "vanilla", Template::Vanilla, "Vanilla", Template::VanillaTs},
    {Template::VanillaTs, "vanilla-ts", Template::Vanilla, "", std::nullopt},
    {Template::Vue, "vue", Template::Vue, "Vue - (https://vuejs.org/)", Template::VueTs},
    {Template::VueTs, "vue-ts", Template::Vue, "", std::nullopt},
    {Template::Svelte, "svelte", Template::Svelte, "Svelte - (https://svelte.dev/)", Template::SvelteTs},
    {Template::SvelteTs, "svelte-ts", Template::Svelte, "", std::nullopt},
    {Template::React, "react", Template::React, "React - (https://react.dev/)", Template::ReactTs},
    {Template::ReactTs, "react-ts", Template::React, "", std::nullopt},
    {Template::Solid, "solid", Template::Solid, "Solid - (https://solidjs.com/)", Template::SolidTs},
    {Template::SolidTs, "solid-ts", Template::Solid, "", std::nullopt},
    {Template::Yew, "yew", Template::Yew, "Yew - (https://yew.rs/)", std::nullopt},
    {Template::Leptos, "leptos", Template::Leptos, "Leptos - (https://leptos.dev/)", std::nullopt},
    {Template::Sycamore, "sycamore", Template::Sycamore, "Sycamore - (https://sycamore.dev/)", std::nullopt},
    {Template::Angular, "angular", Template::Angular, "Angular - (https://angular.dev/)", std::nullopt},
    {Template::Preact, "preact", Template::Preact, "Preact - (https://preactjs.com/)", Template::PreactTs},
    {Template::PreactTs, "preact-ts", Template::Preact, "", std::nullopt},
    {Template::Blazor, "blazor", Template::Blazor,
     "Blazor - (https://dotnet.microsoft.com/apps/aspnet/web-apps/blazor/)", std::nullopt},
    {Template::Dioxus, "dioxus", Template::Dioxus, "Dioxus - (https://dioxuslabs.com/)", std::nullopt},
}};

const TemplateRow& row(Template value) {
    return templates[static_cast<std::size_t>(value)];
}

}  // namespace

const std::vector<Template>& all_templates() {
    static const std::vector<Template> all = [] {
        std::vector<Template> values;
        for (const auto& entry : templates) values.push_back(entry.value);
        return values;
    }();
    return all;
}

std::string_view template_name(Template value) {
    return row(value).name;
}

Result<Template> parse_template(std::string_view text) {
    return find_by_name(templates, text, " is not a valid template. Valid templates are [");
}

std::string_view template_display_name(Template base) {
    return row(base).label;
}

Template base_template(Template value) {
    return row(value).base;
}

bool offers_flavors(Template base, PackageManager manager) {
    if (!row(base).typescript) return false;
    // A cargo project has no JavaScript tool chain to compile TypeScript with.
    return !(base == Template::Vanilla && manager == PackageManager::Cargo);
}

Template with_flavor(Template base, Flavor flavor) {
    if (flavor == Flavor::JavaScript) return base;
    return row(base).typescript.value_or(base);
}

std::string_view flavor_name(Flavor flavor) {
    return flavor == Flavor::TypeScript ? "TypeScript" : "JavaScript";
}

std::vector<PackageManager> template_package_managers(Template value) {
    std::vector<PackageManager> accepting;
    for (const auto manager : all_package_managers()) {
        const auto& accepted = manager_templates_all(manager);
        if (std::find(accepted.begin(), accepted.end(), value) != accepted.end()) accepting.push_back(manager);
    }
    return accepting;
}

}  // namespace kavri
