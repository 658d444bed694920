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
    EXPECT_EQ(language_label(FrontendLanguage::TypeScriptJavaScript),
              "TypeScript / JavaScript - (pnpm, yarn, npm, deno, bun)");
    EXPECT_EQ(language_label(FrontendLanguage::Rust), "Rust - (cargo)");
    EXPECT_EQ(language_label(FrontendLanguage::DotNet), ".NET - (dotnet)");
}

TEST(TemplateCatalog, EveryTemplateInCatalogOrder) {
    struct Row {
        Template value;
        const char* name;
        Template base;
    };
    const Row rows[] = {
        {Vanilla, "vanilla", Vanilla}, {VanillaTs, "vanilla-ts", Vanilla}, {Vue, "vue", Vue},
        {VueTs, "vue-ts", Vue},        {Svelte, "svelte", Svelte},         {SvelteTs, "svelte-ts", Svelte},
        {React, "react", React},       {ReactTs, "react-ts", React},       {Solid, "solid", Solid},
        {SolidTs, "solid-ts", Solid},  {Yew, "yew", Yew},                  {Leptos, "leptos", Leptos},
        {Sycamore, "sycamore", Sycamore}, {Angular, "angular", Angular},   {Preact, "preact", Preact},
        {PreactTs, "preact-ts", Preact},  {Blazor, "blazor", Blazor},      {Dioxus, "dioxus", Dioxus},
    };
    ASSERT_EQ(all_templates().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(all_templates()[i], rows[i].value);
        EXPECT_EQ(template_name(rows[i].value), rows[i].name);
        EXPECT_EQ(base_template(rows[i].value), rows[i].base);
        auto parsed = parse_template(rows[i].name);
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(*parsed, rows[i].value);
        if (rows[i].base == rows[i].value) {
            EXPECT_FALSE(template_display_name(rows[i].value).empty());
        }
    }
    EXPECT_EQ(template_display_name(Vanilla), "Vanilla");
    EXPECT_EQ(template_display_name(Vue).substr(0, 7), "Vue - (");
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

TEST(TemplateCatalog, FlavorsAndManagers) {
    for (const auto manager : all_package_managers()) {
        EXPECT_EQ(offers_flavors(Vanilla, manager), manager != Cargo);
        EXPECT_FALSE(offers_flavors(Angular, manager));
        for (const auto base : {Vue, Svelte, React, Solid, Preact}) EXPECT_TRUE(offers_flavors(base, manager));
    }
    EXPECT_EQ(with_flavor(Vanilla, Flavor::TypeScript), VanillaTs);
    EXPECT_EQ(with_flavor(Svelte, Flavor::JavaScript), Svelte);
    EXPECT_EQ(flavor_name(Flavor::TypeScript), "TypeScript");
    EXPECT_EQ(flavor_name(Flavor::JavaScript), "JavaScript");
    EXPECT_EQ(template_package_managers(Vanilla), (std::vector<PackageManager>{Cargo, Pnpm, Yarn, Npm, Deno, Bun}));
    EXPECT_EQ(template_package_managers(Blazor), (std::vector<PackageManager>{Dotnet}));
    EXPECT_EQ(template_package_managers(Dioxus), (std::vector<PackageManager>{Cargo}));
}

TEST(TemplateCatalog, ManagerListsAndTemplateManagersAgree) {
    for (const auto manager : all_package_managers())
        for (const auto value : all_templates())
            EXPECT_EQ(contains(manager_templates_all(manager), value),
                      contains(template_package_managers(value), manager))
                << package_manager_name(manager) << " / " << template_name(value);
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
