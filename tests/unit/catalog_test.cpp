#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/framework_version.h"
#include "catalog/package_manager.h"
#include "catalog/template.h"
#include "utils/contains.h"

namespace kavri {
namespace {

using enum PackageManager;
using enum Template;

TEST(PackageManagerCatalog, EveryManagerInCatalogOrder) {
    std::vector<std::string_view> names;
    for (const auto manager : all_package_managers()) {
        names.push_back(package_manager_name(manager));
        // Round trip: each name must parse to the manager it was taken from, so two managers
        // cannot share a name. The assertion comes before the dereference because a failed parse
        // holds no value.
        auto parsed = parse_package_manager(package_manager_name(manager));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, manager);
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"cargo", "pnpm", "yarn", "npm", "deno", "bun", "dotnet"}));
}

// Dotnet projects run their commands through cargo. Cargo and Dotnet have no install step, which
// is reported as no value and not as an empty command.
TEST(PackageManagerCatalog, RunAndInstallCommands) {
    EXPECT_EQ(run_command(Dotnet), "cargo");
    EXPECT_EQ(run_command(Npm), "npm run");
    EXPECT_EQ(install_command(Cargo), std::nullopt);
    EXPECT_EQ(install_command(Dotnet), std::nullopt);
    EXPECT_EQ(install_command(Yarn), "yarn");
    EXPECT_EQ(install_command(Deno), "deno install");
}

// Parsing neither trims nor folds case, so callers must pass the bare name.
TEST(PackageManagerCatalog, OnlyTheExactNameParses) {
    for (const std::string text : {"Npm", " npm", "npm ", ""}) EXPECT_FALSE(parse_package_manager(text)) << text;
}

TEST(PackageManagerCatalog, LanguagesAndLabels) {
    EXPECT_EQ(language_prompt_order(),
              (std::vector<FrontendLanguage>{FrontendLanguage::TypeScriptJavaScript, FrontendLanguage::Rust,
                                             FrontendLanguage::DotNet}));
    // The managers stand in catalog order, and the label further down lists them in the same
    // order.
    EXPECT_EQ(language_package_managers(FrontendLanguage::TypeScriptJavaScript),
              (std::vector<PackageManager>{Pnpm, Yarn, Npm, Deno, Bun}));
    EXPECT_EQ(language_package_managers(FrontendLanguage::Rust), (std::vector<PackageManager>{Cargo}));
    EXPECT_EQ(language_package_managers(FrontendLanguage::DotNet), (std::vector<PackageManager>{Dotnet}));
    EXPECT_EQ(language_label(FrontendLanguage::TypeScriptJavaScript),
              "TypeScript / JavaScript - (pnpm, yarn, npm, deno, bun)");
    EXPECT_EQ(language_label(FrontendLanguage::Rust), "Rust - (cargo)");
    EXPECT_EQ(language_label(FrontendLanguage::DotNet), ".NET - (dotnet)");
}

TEST(PackageManagerCatalog, OnlyPnpmYarnAndNpmAreNodeManagers) {
    std::vector<PackageManager> on_node;
    for (const auto manager : all_package_managers())
        if (is_node_manager(manager)) on_node.push_back(manager);
    EXPECT_EQ(on_node, (std::vector<PackageManager>{Pnpm, Yarn, Npm}));
    for (const auto manager : all_package_managers())
        EXPECT_EQ(manager_language(manager) == FrontendLanguage::TypeScriptJavaScript,
                  contains(language_package_managers(FrontendLanguage::TypeScriptJavaScript), manager));
}

const std::vector<PackageManager> javascript_managers = {Pnpm, Yarn, Npm, Deno, Bun};

TEST(TemplateCatalog, EachTemplateKnowsItsToolchain) {
    using enum Toolchain;
    const std::vector<Toolchain> expected = {PlainPage, Bundler, Bundler, Bundler, Bundler, Bundler,
                                             Bundler,   Bundler, Bundler, Bundler, Trunk,   Trunk,
                                             Trunk,     Bundler, Bundler, Bundler, DotNet,  Toolchain::Dioxus};
    std::vector<Toolchain> toolchains;
    for (const auto value : all_templates()) toolchains.push_back(template_toolchain(value));
    EXPECT_EQ(toolchains, expected);
}

TEST(TemplateCatalog, EveryTemplateInCatalogOrder) {
    std::vector<std::string_view> names;
    for (const auto value : all_templates()) {
        names.push_back(template_name(value));
        // The same round trip as for the managers, here over 18 names.
        auto parsed = parse_template(template_name(value));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, value);
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"vanilla", "vanilla-ts", "vue", "vue-ts", "svelte", "svelte-ts",
                                                    "react", "react-ts", "solid", "solid-ts", "yew", "leptos",
                                                    "sycamore", "angular", "preact", "preact-ts", "blazor",
                                                    "dioxus"}));
}

TEST(TemplateCatalog, BasesLabelsAndFlavors) {
    EXPECT_EQ(base_template(PreactTs), Preact);
    EXPECT_EQ(base_template(Angular), Angular);
    EXPECT_EQ(base_template(Blazor), Blazor);
    EXPECT_EQ(template_display_name(Vanilla), "Vanilla");
    EXPECT_EQ(template_display_name(Vue), "Vue - (https://vuejs.org/)");
    EXPECT_FALSE(offers_flavors(Vanilla, Cargo));
    for (const auto manager : javascript_managers) EXPECT_TRUE(offers_flavors(Vanilla, manager));
    for (const auto manager : all_package_managers()) {
        EXPECT_FALSE(offers_flavors(Angular, manager));
        EXPECT_TRUE(offers_flavors(Svelte, manager));
    }
    EXPECT_EQ(with_flavor(Vanilla, Flavor::TypeScript), VanillaTs);
    EXPECT_EQ(with_flavor(Svelte, Flavor::JavaScript), Svelte);
}

// The lists taken from the template rows, against the table of what each
// manager offers.
TEST(TemplateCatalog, BaseTemplatesOfEachManager) {
    EXPECT_EQ(manager_templates(Cargo), (std::vector<Template>{Vanilla, Yew, Leptos, Sycamore, Dioxus}));
    for (const auto manager : javascript_managers)
        EXPECT_EQ(manager_templates(manager),
                  (std::vector<Template>{Vanilla, Vue, Svelte, React, Solid, Angular, Preact}));
    EXPECT_EQ(manager_templates(Dotnet), (std::vector<Template>{Blazor}));
}

TEST(TemplateCatalog, FullTemplatesOfEachManager) {
    EXPECT_EQ(manager_templates_all(Cargo), manager_templates(Cargo));
    for (const auto manager : javascript_managers)
        EXPECT_EQ(manager_templates_all(manager),
                  (std::vector<Template>{Vanilla, VanillaTs, Vue, VueTs, Svelte, SvelteTs, React, ReactTs, Solid,
                                         SolidTs, Angular, Preact, PreactTs}));
    EXPECT_EQ(manager_templates_all(Dotnet), manager_templates(Dotnet));
}

TEST(TemplateCatalog, ManagersOfEachTemplate) {
    EXPECT_EQ(template_package_managers(Vanilla), (std::vector<PackageManager>{Cargo, Pnpm, Yarn, Npm, Deno, Bun}));
    EXPECT_EQ(template_package_managers(PreactTs), javascript_managers);
    EXPECT_EQ(template_package_managers(Blazor), (std::vector<PackageManager>{Dotnet}));
    EXPECT_EQ(template_package_managers(Dioxus), (std::vector<PackageManager>{Cargo}));
    for (const auto value : all_templates())
        for (const auto manager : all_package_managers())
            EXPECT_EQ(contains(manager_templates_all(manager), value),
                      contains(template_package_managers(value), manager))
                << template_name(value) << " " << package_manager_name(manager);
}

TEST(TemplateCatalog, OnlyTheExactNameParses) {
    // A different case, an underscore, a missing hyphen and a flavor's name are all refused.
    for (const std::string text : {"Vue", "vue_ts", "vuets", "typescript"}) EXPECT_FALSE(parse_template(text)) << text;
}

TEST(TemplateCatalog, FlavorNames) {
    EXPECT_EQ(flavor_name(Flavor::TypeScript), "TypeScript");
    EXPECT_EQ(flavor_name(Flavor::JavaScript), "JavaScript");
}

TEST(FrameworkVersionCatalog, ParsesExactlyOneOrTwo) {
    EXPECT_EQ(*parse_framework_version("1"), FrameworkVersion::V1);
    EXPECT_EQ(*parse_framework_version("2"), FrameworkVersion::V2);
    // The text is not read as a number: "01" and "2.0" fail although their values would fit. Each
    // refusal carries the same message.
    for (const char* text : {"01", "2.0", "v2", " 2", "", "3"}) {
        auto parsed = parse_framework_version(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error().message(), "unknown Kavri version");
    }
    // Changing the default changes what callers get when they name no version, so it is pinned
    // here.
    EXPECT_EQ(default_framework_version, FrameworkVersion::V2);
}

}  // namespace
}  // namespace kavri
