// The UI templates and their TypeScript / JavaScript flavors: names, prompt
// labels, base templates, the toolchain that builds each one and, from it,
// which package managers accept it.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kavri {

enum class PackageManager;

enum class Template {
    Vanilla,
    VanillaTs,
    Vue,
    VueTs,
    Svelte,
    SvelteTs,
    React,
    ReactTs,
    Solid,
    SolidTs,
    Yew,
    Leptos,
    Sycamore,
    Angular,
    Preact,
    PreactTs,
    Blazor,
    Dioxus,
};

enum class Flavor { TypeScript, JavaScript };

// What builds a template's frontend. It decides which package managers offer
// the template, which tools a project needs and what the writer checks.
enum class Toolchain {
    PlainPage,  // a page served as it is, with no build step
    Bundler,    // a JavaScript build tool: Vite or the Angular CLI
    Trunk,      // Rust compiled to WebAssembly by Trunk
    Dioxus,     // Rust compiled to WebAssembly by the Dioxus CLI
    DotNet,     // .NET Blazor
};

const std::vector<Template>& all_templates();
std::string_view template_name(Template value);
// The template named exactly `text`, if any.
std::optional<Template> parse_template(std::string_view text);

// The prompt label of a base template.
std::string_view template_display_name(Template base);
Template base_template(Template value);
Toolchain template_toolchain(Template value);

bool offers_flavors(Template base, PackageManager manager);
Template with_flavor(Template base, Flavor flavor);
std::string_view flavor_name(Flavor flavor);

// Which package managers offer which templates, both ways round, in catalog
// order. A manager's templates without TypeScript variants, and with them:
const std::vector<Template>& manager_templates(PackageManager manager);
const std::vector<Template>& manager_templates_all(PackageManager manager);
// The package managers whose full template list holds the template.
std::vector<PackageManager> template_package_managers(Template value);

}  // namespace kavri
