/*
 * Drives embedded file names through plan_file_name and then render_file_name, the two steps that
 * turn them into names in a project, and compares the resulting name, error text and render flag
 * with tables. Names that would step out of their directory must end in an error instead. The path
 * check and the version flag text are tested directly, without those two steps.
 */
#include "template/file_name_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kavri {
namespace {

using enum FrameworkVersion;
using enum PackageManager;

// `escape` holds a value with a slash in it, so a name without a slash can gain one when it is
// rendered.
const lte::TemplateContext context = {
    {"project_name", "my-app"},
    {"project_name_pascal_case", "MyApp"},
    {"escape", "../X"},
};

// The project file name of an embedded file name, as the writer derives it:
// nothing when the file is skipped, else the name or the error text, and
// whether the contents are rendered.
struct Outcome {
    std::optional<std::string> name;
    std::string error;
    bool render_contents = false;
};

Outcome derive(std::string_view file_name, FrameworkVersion version, PackageManager manager) {
    const auto planned = plan_file_name(file_name, version, manager);
    // A skipped file gives no name and no error. A failed one differs in both: its name is present
    // but empty, and its error text is set.
    if (!planned) return {};
    auto name = render_file_name(planned->name, "tree/" + std::string(file_name), context);
    if (!name) return {"", name.error().message(), planned->render_contents};
    return {*name, "", planned->render_contents};
}

TEST(FileNameRules, TurnEmbeddedNamesIntoProjectNames) {
    struct Case {
        const char* file_name;
        FrameworkVersion version;
        PackageManager manager;
        std::optional<std::string> name;  // nothing: not written
        bool render_contents;
    };
    // `_gitignore` gains its dot as a whole embedded name; with `.lte` behind it or a condition
    // before it, it stays `_gitignore`. A version flag and a manager flag must both match:
    // `%(v2-npm)%x` is written for V2 with Npm, but neither for V2 with Pnpm nor for V1 with Npm.
    const Case cases[] = {
        {".manifest", V2, Npm, std::nullopt, false},
        {"_gitignore", V2, Npm, ".gitignore", false},
        {"_gitignore.lte", V2, Npm, "_gitignore", true},
        {"%(npm)%_gitignore", V2, Npm, "_gitignore", false},
        {".kavrignore", V2, Npm, ".kavrignore", false},
        {"build.rs", V1, Cargo, "build.rs", false},
        {"main.rs.lte", V1, Cargo, "main.rs", true},
        {"main.rs.LTE", V1, Cargo, "main.rs.LTE", false},
        {"%(pnpm-yarn-npm-deno-bun)%package.json.lte", V2, Cargo, std::nullopt, false},
        {"%(pnpm-yarn-npm-deno-bun)%package.json.lte", V2, Npm, "package.json", true},
        {"%(pnpm-yarn-npm-deno-bun)%package.json.lte", V1, Bun, "package.json", true},
        {"%(v2)%kavri.conf.json.lte", V2, Npm, "kavri.conf.json", true},
        {"%(v2)%kavri.conf.json.lte", V1, Npm, std::nullopt, false},
        {"%(v2)%", V1, Npm, std::nullopt, false},
        {"%(v1)%kavri.conf.json.lte", V1, Npm, "kavri.conf.json", true},
        {"%(v1)%kavri.conf.json.lte", V2, Npm, std::nullopt, false},
        // Only the first version flag counts.
        {"%(v1-v2)%x", V1, Npm, "x", false},
        {"%(v1-v2)%x", V2, Npm, std::nullopt, false},
        {"%(v2-v1)%x", V2, Npm, std::nullopt, false},
        {"%(v2-npm)%x", V2, Npm, "x", false},
        {"%(v2-npm)%x", V2, Pnpm, std::nullopt, false},
        {"%(v2-npm)%x", V1, Npm, std::nullopt, false},
        {"%(dotnet)%x", V2, Dotnet, "x", false},
        // Flags are compared exactly; an empty flag names no manager.
        {"%(V2)%x", V2, Npm, std::nullopt, false},
        {"%(Npm)%x", V2, Npm, std::nullopt, false},
        {"%()%x", V2, Npm, std::nullopt, false},
        {"%(v2-)%x", V2, Npm, std::nullopt, false},
        // The name ends at a second ")%"; without any ")%" there is no condition.
        {"%(v2)%a)%b", V2, Npm, "a", false},
        {"%(v2", V2, Npm, "%(v2", false},
        {"x%(v1)%y", V2, Npm, "x%(v1)%y", false},
        // Names are rendered after the other rules.
        {"{% project_name_pascal_case %}.csproj", V2, Dotnet, "MyApp.csproj", false},
        {"%(dotnet)%{% project_name %}.txt.lte", V2, Dotnet, "my-app.txt", true},
    };
    for (const auto& c : cases) {
        const auto outcome = derive(c.file_name, c.version, c.manager);
        EXPECT_EQ(outcome.error, "") << c.file_name;
        EXPECT_EQ(outcome.name, c.name) << c.file_name << " v" << framework_version_digit(c.version) << " "
                                        << package_manager_name(c.manager);
        // For a skipped file derive() returns the default flag, which says nothing about the
        // contents.
        if (c.name) {
            EXPECT_EQ(outcome.render_contents, c.render_contents) << c.file_name;
        }
    }
}

TEST(FileNameRules, RefuseNamesThatLeaveTheirDirectory) {
    // The length is given because a std::string made from the bare literal would stop at the NUL
    // and hold just `a`.
    const std::string nul_name("a\0b", 3);
    // The check has to see the final name: `.lte` is empty once its suffix is gone, `%(v2)%` once
    // its condition is met, and `{% escape %}.csproj` has no slash until it is rendered.
    const std::string cases[] = {
        ".lte", "%(v2)%", "%(v2)%.", "..", "{% escape %}.csproj", "a{% escape %}", "{% project_name %}/x", nul_name};
    for (const auto& file_name : cases) {
        const auto outcome = derive(file_name, V2, Npm);
        EXPECT_NE(outcome.error.find("refusing to write `"), std::string::npos) << file_name;
        EXPECT_NE(outcome.error.find("tree/" + file_name), std::string::npos) << outcome.error;
    }
    EXPECT_EQ(derive("{% escape %}.csproj", V2, Npm).error,
              "refusing to write `../X.csproj` (from `tree/{% escape %}.csproj`): a file name may not be "
              "empty, \".\" or \"..\", nor hold \"/\" or a NUL byte");
    // Leading dots alone are no reason to refuse: `...` and `..x` are ordinary names, unlike the
    // exact names `.` and `..`.
    for (const auto* allowed : {"...", "..x", ".gitignore", "a b"}) EXPECT_EQ(derive(allowed, V2, Npm).error, "");
}

TEST(FileNameRules, ShowRenderErrorsAsTemplateErrors) {
    // `name` is not in the context, so the error of the render step comes through in place of a
    // refusal to write.
    EXPECT_EQ(derive("{% name %}.txt", V2, Npm).error, "Failed to parse template: Unrecognized variable: name");
}

TEST(FileNameRules, CheckRelativePathsStayInside) {
    // `..` counts only as a whole path part, so `a/..b/c` and `x..` pass. The empty path passes
    // too, although an empty file name is refused above.
    for (const auto* inside : {"src/styles.css", "a/..b/c", "./x", "x..", "", "a//b"})
        EXPECT_TRUE(check_relative_path(inside, "kavri.svg")) << inside;
    // `a/..` would still end inside the project, but a `..` part is enough to refuse the path.
    for (const auto* outside : {"/etc/x", "../x", "a/../../b", "a/..", ".."})
        EXPECT_FALSE(check_relative_path(outside, "kavri.svg")) << outside;
    // The length 4 keeps the bytes from the NUL onwards in the view.
    EXPECT_FALSE(check_relative_path(std::string_view("a\0/b", 4), "kavri.svg"));
    EXPECT_EQ(check_relative_path("../x.svg", "kavri.svg").error().message(),
              "refusing to write `../x.svg` (from `kavri.svg`): a path in the project must be relative, "
              "without \"..\" or a NUL byte");
}

TEST(VersionFlagName, IsVAndTheDigit) {
    EXPECT_EQ(version_flag_name(V1), "v1");
    EXPECT_EQ(version_flag_name(V2), "v2");
}

}  // namespace
}  // namespace kavri
