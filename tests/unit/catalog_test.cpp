#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/framework_version.h"
#include "catalog/package_manager.h"
#include "catalog/template.h"
#include "style/style.h"
#include "utils/contains.h"

namespace kavri {
namespace {

using enum PackageManager;
using enum Template;

TEST(PackageManagerCatalog, EveryManagerInCatalogOrder) {
    struct Row {
        PackageManager manager;
        const char* name;
        const char* run;
        std::optional<std::string_view> install;
        FrontendLanguage language;
    };
    const Row rows[] = {
        {Cargo, "cargo", "cargo", std::nullopt, FrontendLanguage::Rust},
        {Pnpm, "pnpm", "pnpm", "pnpm install", FrontendLanguage::TypeScriptJavaScript},
        {Yarn, "yarn", "yarn", "yarn", FrontendLanguage::TypeScriptJavaScript},
        {Npm, "npm", "npm run", "npm install", FrontendLanguage::TypeScriptJavaScript},
        {Deno, "deno", "deno task", "deno install", FrontendLanguage::TypeScriptJavaScript},
        {Bun, "bun", "bun run", "bun install", FrontendLanguage::TypeScriptJavaScript},
        {Dotnet, "dotnet", "cargo", std::nullopt, FrontendLanguage::DotNet},
    };
    ASSERT_EQ(all_package_managers().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        EXPECT_EQ(all_package_managers()[i], row.manager);
        EXPECT_EQ(package_manager_name(row.manager), row.name);
        EXPECT_EQ(run_command(row.manager), row.run);
        EXPECT_EQ(install_command(row.manager), row.install);
        EXPECT_TRUE(contains(language_package_managers(row.language), row.manager));
        auto parsed = parse_package_manager(row.name);
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(*parsed, row.manager);
        for (const auto base : manager_templates(row.manager))
            EXPECT_TRUE(contains(manager_templates_all(row.manager), base));
    }
    EXPECT_EQ(manager_templates(Cargo), manager_templates_all(Cargo));
    EXPECT_EQ(manager_templates(Dotnet), (std::vector<Template>{Blazor}));
}

TEST(PackageManagerCatalog, ParseFailureNamesTheTextAndEveryManager) {
    const std::string list = style::colored_list({"cargo", "pnpm", "yarn", "npm", "deno", "bun", "dotnet"});
    for (const std::string text : {"Npm", " npm", "npm ", ""}) {
        auto parsed = parse_package_manager(text);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().message(), "\x1b[33m" + text + "\x1b[0m is not a valid package manager. " +
                                                "Valid package mangers are [" + list + "]");
    }
}

TEST(PackageManagerCatalog, LanguagesAndLabels) {
    EXPECT_EQ(language_prompt_order(),
              (std::vector<FrontendLanguage>{FrontendLanguage::TypeScriptJavaScript, FrontendLanguage::Rust,
                                             FrontendLanguage::DotNet}));
    EXPECT_EQ(language_package_managers(FrontendLanguage::TypeScriptJavaScript),
              (std::vector<PackageManager>{Pnpm, Yarn, Npm, Deno, Bun}));
    EXPECT_EQ(language_package_managers(FrontendLanguage::Rust), (std::vector<PackageManager>{Cargo}));
    EXPECT_EQ(language_package_managers(FrontendLanguage::DotNet), (std::vector<PackageManager>{Dotnet}));
    EXPECT_EQ(language_label(FrontendLanguage::TypeScriptJavaScript),
              "TypeScript / JavaScript - (pnpm, yarn, npm, deno, bun)");
    EXPECT_EQ(language_label(FrontendLanguage::Rust), "Rust - (cargo)");
    EXPECT_EQ(language_label(FrontendLanguage::DotNet), ".NET - (dotnet)");
}

const std::vector<PackageManager> all_managers = {Cargo, Pnpm, Yarn, Npm, Deno, Bun, Dotnet};
const std::vector<PackageManager> node_managers = {Pnpm, Yarn, Npm, Deno, Bun};
const std::vector<PackageManager> cargo_and_node = {Cargo, Pnpm, Yarn, Npm, Deno, Bun};
const std::vector<PackageManager> all_but_cargo = {Pnpm, Yarn, Npm, Deno, Bun, Dotnet};
const std::vector<PackageManager> cargo_only = {Cargo};
const std::vector<PackageManager> dotnet_only = {Dotnet};
const std::vector<PackageManager> none = {};

// The whole template catalog, one row per template in catalog order.
struct TemplateRow {
    Template value;
    const char* name;
    Template base;
    std::optional<Template> typescript;  // the flavor twin of a base template
    const char* label;                   // base templates only
    std::vector<PackageManager> managers;
    std::vector<PackageManager> flavors_with;  // where a base template asks for the flavor
};

const TemplateRow template_rows[] = {
    {Vanilla, "vanilla", Vanilla, VanillaTs, "Vanilla", cargo_and_node, all_but_cargo},
    {VanillaTs, "vanilla-ts", Vanilla, std::nullopt, "", node_managers, none},
    {Vue, "vue", Vue, VueTs, "Vue - (https://vuejs.org/)", node_managers, all_managers},
    {VueTs, "vue-ts", Vue, std::nullopt, "", node_managers, none},
    {Svelte, "svelte", Svelte, SvelteTs, "Svelte - (https://svelte.dev/)", node_managers, all_managers},
    {SvelteTs, "svelte-ts", Svelte, std::nullopt, "", node_managers, none},
    {React, "react", React, ReactTs, "React - (https://react.dev/)", node_managers, all_managers},
    {ReactTs, "react-ts", React, std::nullopt, "", node_managers, none},
    {Solid, "solid", Solid, SolidTs, "Solid - (https://solidjs.com/)", node_managers, all_managers},
    {SolidTs, "solid-ts", Solid, std::nullopt, "", node_managers, none},
    {Yew, "yew", Yew, std::nullopt, "Yew - (https://yew.rs/)", cargo_only, none},
    {Leptos, "leptos", Leptos, std::nullopt, "Leptos - (https://leptos.dev/)", cargo_only, none},
    {Sycamore, "sycamore", Sycamore, std::nullopt, "Sycamore - (https://sycamore.dev/)", cargo_only, none},
    {Angular, "angular", Angular, std::nullopt, "Angular - (https://angular.dev/)", node_managers, none},
    {Preact, "preact", Preact, PreactTs, "Preact - (https://preactjs.com/)", node_managers, all_managers},
    {PreactTs, "preact-ts", Preact, std::nullopt, "", node_managers, none},
    {Blazor, "blazor", Blazor, std::nullopt, "Blazor - (https://dotnet.microsoft.com/apps/aspnet/web-apps/blazor/)",
     dotnet_only, none},
    {Dioxus, "dioxus", Dioxus, std::nullopt, "Dioxus - (https://dioxuslabs.com/)", cargo_only, none},
};

TEST(TemplateCatalog, EveryTemplateInCatalogOrder) {
    ASSERT_EQ(all_templates().size(), std::size(template_rows));
    for (std::size_t i = 0; i < std::size(template_rows); ++i) {
        const auto& row = template_rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(all_templates()[i], row.value);
        EXPECT_EQ(template_name(row.value), row.name);
        auto parsed = parse_template(row.name);
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(*parsed, row.value);
        EXPECT_EQ(base_template(row.value), row.base);
        EXPECT_EQ(template_package_managers(row.value), row.managers);
        if (row.base != row.value) continue;
        EXPECT_EQ(template_display_name(row.value), row.label);
        for (const auto manager : all_managers)
            EXPECT_EQ(offers_flavors(row.value, manager), contains(row.flavors_with, manager))
                << package_manager_name(manager);
        if (row.typescript) {
            EXPECT_EQ(with_flavor(row.value, Flavor::TypeScript), *row.typescript);
            EXPECT_EQ(with_flavor(row.value, Flavor::JavaScript), row.value);
        }
    }
}

TEST(TemplateCatalog, EachManagerOffersTheTemplatesThatNameIt) {
    for (const auto manager : all_managers) {
        SCOPED_TRACE(package_manager_name(manager));
        std::vector<Template> full, base;
        for (const auto& row : template_rows) {
            if (!contains(row.managers, manager)) continue;
            full.push_back(row.value);
            if (row.base == row.value) base.push_back(row.value);
        }
        EXPECT_EQ(manager_templates_all(manager), full);
        EXPECT_EQ(manager_templates(manager), base);
    }
}

TEST(TemplateCatalog, ParseFailureNamesEveryTemplate) {
    for (const std::string text : {"Vue", "vue_ts", "vuets", "typescript"}) {
        auto parsed = parse_template(text);
        ASSERT_FALSE(parsed.ok());
        const auto& message = parsed.error().message();
        EXPECT_EQ(message.rfind("\x1b[33m" + text + "\x1b[0m is not a valid template. Valid templates are [" +
                                    "\x1b[32mvanilla\x1b[0m, ",
                                0),
                  0u);
        EXPECT_TRUE(message.ends_with("\x1b[32mdioxus\x1b[0m]"));
    }
}

TEST(TemplateCatalog, FlavorNames) {
    EXPECT_EQ(flavor_name(Flavor::TypeScript), "TypeScript");
    EXPECT_EQ(flavor_name(Flavor::JavaScript), "JavaScript");
}

TEST(FrameworkVersionCatalog, ParsesExactlyOneOrTwo) {
    EXPECT_EQ(*parse_framework_version("1"), FrameworkVersion::V1);
    EXPECT_EQ(*parse_framework_version("2"), FrameworkVersion::V2);
    for (const char* text : {"01", "2.0", "v2", " 2", "", "3"}) {
        auto parsed = parse_framework_version(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error().message(), "unknown Kavri version");
    }
    EXPECT_EQ(default_framework_version, FrameworkVersion::V2);
}

}  // namespace
}  // namespace kavri
