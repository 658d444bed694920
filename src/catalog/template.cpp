#include "catalog/template.h"

#include <algorithm>
#include <array>
#include <optional>

#include "catalog/name_lookup.h"
#include "catalog/package_manager.h"

namespace kavri {
namespace {

using enum Template;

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
    {Vanilla, "vanilla", Vanilla, "Vanilla", VanillaTs},
    {VanillaTs, "vanilla-ts", Vanilla, "", std::nullopt},
    {Vue, "vue", Vue, "Vue - (https://vuejs.org/)", VueTs},
    {VueTs, "vue-ts", Vue, "", std::nullopt},
    {Svelte, "svelte", Svelte, "Svelte - (https://svelte.dev/)", SvelteTs},
    {SvelteTs, "svelte-ts", Svelte, "", std::nullopt},
    {React, "react", React, "React - (https://react.dev/)", ReactTs},
    {ReactTs, "react-ts", React, "", std::nullopt},
    {Solid, "solid", Solid, "Solid - (https://solidjs.com/)", SolidTs},
    {SolidTs, "solid-ts", Solid, "", std::nullopt},
    {Yew, "yew", Yew, "Yew - (https://yew.rs/)", std::nullopt},
    {Leptos, "leptos", Leptos, "Leptos - (https://leptos.dev/)", std::nullopt},
    {Sycamore, "sycamore", Sycamore, "Sycamore - (https://sycamore.dev/)", std::nullopt},
    {Angular, "angular", Angular, "Angular - (https://angular.dev/)", std::nullopt},
    {Preact, "preact", Preact, "Preact - (https://preactjs.com/)", PreactTs},
    {PreactTs, "preact-ts", Preact, "", std::nullopt},
    {Blazor, "blazor", Blazor, "Blazor - (https://dotnet.microsoft.com/apps/aspnet/web-apps/blazor/)", std::nullopt},
    {Dioxus, "dioxus", Dioxus, "Dioxus - (https://dioxuslabs.com/)", std::nullopt},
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
    return !(base == Vanilla && manager == PackageManager::Cargo);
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
