/*
 * Derives which package managers offer which templates instead of listing the pairs. A template
 * row names its toolchain, the toolchain's row holds a set of languages, and a manager offers the
 * template when its own language is in that set. The lists per manager and the reverse lookup per
 * template use this same test, so they cannot disagree. The remaining functions read single
 * columns of the template table or move from a base template to its TypeScript variant.
 */
#include "catalog/template.h"

#include <array>
#include <initializer_list>
#include <optional>

#include "catalog/name_lookup.h"
#include "catalog/package_manager.h"

namespace kavri {
namespace {

// The languages whose package managers offer the templates of a toolchain.
// The plain page needs no JavaScript tool, so cargo offers it as well.
using LanguageSet = unsigned;  // one bit per language

// The enumerator's position is the bit's position: TypeScriptJavaScript is 1, Rust 2 and DotNet 4,
// so the plain page's set of the first two is 3.
constexpr LanguageSet bit(FrontendLanguage language) {
    return 1u << static_cast<unsigned>(language);
}

constexpr LanguageSet languages_of(std::initializer_list<FrontendLanguage> languages) {
    LanguageSet set = 0;
    for (const auto language : languages) set |= bit(language);
    return set;
}

struct ToolchainRow {
    Toolchain value;
    LanguageSet languages;
};

constexpr auto toolchains = std::to_array<ToolchainRow>({
    {Toolchain::PlainPage, languages_of({FrontendLanguage::Rust, FrontendLanguage::TypeScriptJavaScript})},
    {Toolchain::Bundler, languages_of({FrontendLanguage::TypeScriptJavaScript})},
    {Toolchain::Trunk, languages_of({FrontendLanguage::Rust})},
    {Toolchain::Dioxus, languages_of({FrontendLanguage::Rust})},
    {Toolchain::DotNet, languages_of({FrontendLanguage::DotNet})},
});
// offered_by() indexes this table by the toolchain's value, so a misplaced row would hand a
// template to the wrong managers.
static_assert(in_enum_order(toolchains, &ToolchainRow::value));

struct TemplateRow {
    Template value;
    std::string_view name;
    // Equal to `value` for a base template; offered() tells base templates from TypeScript
    // variants by this.
    Template base;
    // The prompt label; empty for the TypeScript variants, which are never listed.
    std::string_view label;
    // The TypeScript variant that the flavor question leads to, if any.
    std::optional<Template> typescript;
    // What builds it; every list of a manager's templates is taken from here.
    Toolchain toolchain;
};

// In catalog order; a TypeScript variant always follows its plain template.
constexpr auto templates = std::to_array<TemplateRow>({
    {Template::Vanilla, "vanilla", Template::Vanilla, "Vanilla", Template::VanillaTs, Toolchain::PlainPage},
    {Template::VanillaTs, "vanilla-ts", Template::Vanilla, "", std::nullopt, Toolchain::Bundler},
    {Template::Vue, "vue", Template::Vue, "Vue - (https://vuejs.org/)", Template::VueTs, Toolchain::Bundler},
    {Template::VueTs, "vue-ts", Template::Vue, "", std::nullopt, Toolchain::Bundler},
    {Template::Svelte, "svelte", Template::Svelte, "Svelte - (https://svelte.dev/)", Template::SvelteTs,
     Toolchain::Bundler},
    {Template::SvelteTs, "svelte-ts", Template::Svelte, "", std::nullopt, Toolchain::Bundler},
    {Template::React, "react", Template::React, "React - (https://react.dev/)", Template::ReactTs, Toolchain::Bundler},
    {Template::ReactTs, "react-ts", Template::React, "", std::nullopt, Toolchain::Bundler},
    {Template::Solid, "solid", Template::Solid, "Solid - (https://solidjs.com/)", Template::SolidTs,
     Toolchain::Bundler},
    {Template::SolidTs, "solid-ts", Template::Solid, "", std::nullopt, Toolchain::Bundler},
    {Template::Yew, "yew", Template::Yew, "Yew - (https://yew.rs/)", std::nullopt, Toolchain::Trunk},
    {Template::Leptos, "leptos", Template::Leptos, "Leptos - (https://leptos.dev/)", std::nullopt, Toolchain::Trunk},
    {Template::Sycamore, "sycamore", Template::Sycamore, "Sycamore - (https://sycamore.dev/)", std::nullopt,
     Toolchain::Trunk},
    {Template::Angular, "angular", Template::Angular, "Angular - (https://angular.dev/)", std::nullopt,
     Toolchain::Bundler},
    {Template::Preact, "preact", Template::Preact, "Preact - (https://preactjs.com/)", Template::PreactTs,
     Toolchain::Bundler},
    {Template::PreactTs, "preact-ts", Template::Preact, "", std::nullopt, Toolchain::Bundler},
    {Template::Blazor, "blazor", Template::Blazor,
     "Blazor - (https://dotnet.microsoft.com/apps/aspnet/web-apps/blazor/)", std::nullopt, Toolchain::DotNet},
    {Template::Dioxus, "dioxus", Template::Dioxus, "Dioxus - (https://dioxuslabs.com/)", std::nullopt,
     Toolchain::Dioxus},
});
// row() relies on this order. A new template goes at the same position in the enum and in this
// table.
static_assert(in_enum_order(templates, &TemplateRow::value));

const TemplateRow& row(Template value) {
    return templates[static_cast<std::size_t>(value)];
}

// For cargo the manager's bit is 2: the plain page's set 3 contains it, the bundler's set 1 does
// not. So cargo offers vanilla but not vanilla-ts, whose toolchain is the bundler.
bool offered_by(const TemplateRow& entry, PackageManager manager) {
    return (toolchains[static_cast<std::size_t>(entry.toolchain)].languages & bit(manager_language(manager))) != 0;
}

// A manager's templates, full and base, in catalog order.
struct OfferedTemplates {
    std::vector<Template> all;
    std::vector<Template> base;
};

const OfferedTemplates& offered(PackageManager manager) {
    static const auto lists = [] {
        // One slot per manager, indexed below by enum value; this fits because
        // all_package_managers() holds every manager in enum order.
        std::vector<OfferedTemplates> by_manager(all_package_managers().size());
        for (const auto& entry : templates)
            for (const auto each : all_package_managers()) {
                if (!offered_by(entry, each)) continue;
                auto& list = by_manager[static_cast<std::size_t>(each)];
                list.all.push_back(entry.value);
                // A variant's base is another template, so it enters only the full list. npm ends
                // up with 13 templates in full and 7 base ones; for cargo the two lists are equal.
                if (entry.base == entry.value) list.base.push_back(entry.value);
            }
        return by_manager;
    }();
    return lists[static_cast<std::size_t>(manager)];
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

std::optional<Template> parse_template(std::string_view text) {
    return find_by_name(templates, text);
}

// Meant for base templates: a TypeScript variant yields an empty label.
std::string_view template_display_name(Template base) {
    return row(base).label;
}

Template base_template(Template value) {
    return row(value).base;
}

Toolchain template_toolchain(Template value) {
    return row(value).toolchain;
}

// Presumes that the manager offers the template and does not check it: Vue with cargo would give
// true. Templates without a variant, such as Yew, and the variants themselves give false. Vanilla
// is the only template with a variant that cargo offers, so it is the only exception needed.
bool offers_flavors(Template base, PackageManager manager) {
    if (!row(base).typescript) return false;
    // A cargo project has no JavaScript tool chain to compile TypeScript with.
    return !(base == Template::Vanilla && manager == PackageManager::Cargo);
}

// A template without a TypeScript variant comes back unchanged, so Yew stays Yew while Vue becomes
// VueTs. JavaScript returns the argument as it is and does not lead from a variant back to its
// base. No manager is considered here: Vanilla with TypeScript gives VanillaTs even for a cargo
// project, so offers_flavors() has to be asked first.
Template with_flavor(Template base, Flavor flavor) {
    if (flavor == Flavor::JavaScript) return base;
    return row(base).typescript.value_or(base);
}

std::string_view flavor_name(Flavor flavor) {
    return flavor == Flavor::TypeScript ? "TypeScript" : "JavaScript";
}

const std::vector<Template>& manager_templates(PackageManager manager) {
    return offered(manager).base;
}

const std::vector<Template>& manager_templates_all(PackageManager manager) {
    return offered(manager).all;
}

// Builds a new list on each call, in catalog order. Vanilla gives every manager but dotnet,
// VanillaTs drops cargo as well, and Blazor gives dotnet alone.
std::vector<PackageManager> template_package_managers(Template value) {
    std::vector<PackageManager> accepting;
    for (const auto manager : all_package_managers())
        if (offered_by(row(value), manager)) accepting.push_back(manager);
    return accepting;
}

}  // namespace kavri
