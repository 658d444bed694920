#include "template/project_writer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include "scratch_dir.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "template/file_output.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using enum FrameworkVersion;
using enum PackageManager;
using enum Template;

const std::string vanilla_manifest =
    "beforeDevCommand = {% pkg_manager_run_command %} dev\n"
    "devUrl = {% if v1 %}../src{% endif %}\n"
    "frontendDist = ../src\n"
    "withGlobalKavri = true\n"
    "\n"
    "[files]\n"
    "kavri.svg = src/assets/kavri.svg\n"
    "styles.css = src/styles.css\n";

const AssetStore& fixture_store() {
    static const AssetStore store({
        {"_assets_/kavri.svg", "<svg>kavri</svg>"},
        {"_assets_/styles.css", "body { margin: 0; }\n"},
        {"_base_/src-kavri/%(v1)%kavri.conf.json.lte", "v1 {% package_name %} {% identifier %} [{% dev_url %}]"},
        {"_base_/src-kavri/%(v2)%kavri.conf.json.lte",
         "v2 {% package_name %}{% if before_build_command %} build{% endif %} {% with_global_kavri %}"},
        {"_base_/src-kavri/Cargo.toml.lte", "name = {% package_name %}\nlib = {% lib_name %}\n"},
        {"_base_/src-kavri/_gitignore", "/target/\n"},
        {"_base_/src-kavri/build.rs", "fn main() { {% not_rendered %} }\n"},
        {"_base_/src-kavri/capabilities/%(v2)%default.json.lte", "{}"},
        {"template-vanilla/.manifest", vanilla_manifest},
        {"template-vanilla/%(pnpm-yarn-npm-deno-bun)%package.json.lte",
         "{\"name\": \"{% package_name %}\", \"dev\": \"{% before_dev_command %}\"}"},
        {"template-vanilla/_gitignore", "node_modules\n"},
        {"template-vanilla/src/index.html", "<h1>index</h1>\n"},
        {"template-vanilla/src/styles.css", ".logo.vanilla:hover {}\n"},
        {"template-vue/.manifest", "frontendDist = ../dist\n"},
        {"template-vue/src/style.css.lte", "{% styles %}"},
        {"template-blazor/.manifest", "frontendDist = ../dist\n"},
        {"template-blazor/src/{% project_name_pascal_case %}.csproj", "<Project>{% kept %}</Project>\n"},
        {"template-solid/.manifest", "devUrl = \xFF\n"},
        {"template-svelte/.manifest", "[files]\nmissing.svg = static/missing.svg\n"},
        {"template-preact/.manifest", "[files]\nkavri.svg = ../escape.svg\n"},
        {"template-angular/.manifest", "beforeDevCommand = {% frontend_dist %}\n"},
        {"template-yew/.manifest", ""},
        {"template-yew/index.html.lte", "{% pkg_manager_run_command %}"},
        {"template-leptos/.manifest", "devUrl = {% if %}\n"},
    });
    return store;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every regular file under the directory with its contents.
std::map<std::string, std::string> read_tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).generic_string()] = read_file(entry.path());
    return files;
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

mode_t permissions(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class ProjectWriter : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_ = testing::make_scratch_dir("kavri-writer");
        target_ = scratch_ / "my-app";
        fs::create_directory(target_);
    }
    void TearDown() override { fs::remove_all(scratch_); }

    ProjectSettings settings(Template chosen, PackageManager manager, FrameworkVersion version = V2,
                             std::string project_name = "my-app") const {
        return {target_, chosen, manager, project_name, "my-app", "com.me.my-app", version};
    }

    Status write(const ProjectSettings& chosen) const { return write_project(chosen, fixture_store()); }

    fs::path scratch_;
    fs::path target_;
};

TEST_F(ProjectWriter, WritesTheShellTheTemplateAndTheListedAssets) {
    ASSERT_TRUE(write(settings(Vanilla, Npm)));
    const std::map<std::string, std::string> expected = {
        {".gitignore", "node_modules\n"},
        {"package.json", "{\"name\": \"my-app\", \"dev\": \"npm run dev\"}"},
        {"src-kavri/.gitignore", "/target/\n"},
        {"src-kavri/Cargo.toml", "name = my-app\nlib = my_app_lib\n"},
        {"src-kavri/build.rs", "fn main() { {% not_rendered %} }\n"},
        {"src-kavri/capabilities/default.json", "{}"},
        {"src-kavri/kavri.conf.json", "v2 my-app true"},
        {"src/assets/kavri.svg", "<svg>kavri</svg>"},
        {"src/index.html", "<h1>index</h1>\n"},
        {"src/styles.css", ".logo.vanilla:hover {}\nbody { margin: 0; }\n"},
    };
    EXPECT_EQ(read_tree(target_), expected);
}

TEST_F(ProjectWriter, FollowsTheVersionAndThePackageManager) {
    ASSERT_TRUE(write(settings(Vanilla, Cargo, V1)));
    const auto files = read_tree(target_);
    EXPECT_EQ(files.at("src-kavri/kavri.conf.json"), "v1 my-app com.me.my-app [../src]");
    EXPECT_FALSE(files.contains("package.json"));
    // Directories are made only for files that are written.
    EXPECT_FALSE(fs::exists(target_ / "src-kavri" / "capabilities"));
}

TEST_F(ProjectWriter, GivesTheStylesToTemplatesAsAVariable) {
    ASSERT_TRUE(write(settings(Vue, Npm)));
    EXPECT_EQ(read_file(target_ / "src" / "style.css"), "body { margin: 0; }\n");
}

TEST_F(ProjectWriter, NamesFilesAfterThePascalCaseProjectName) {
    ASSERT_TRUE(write(settings(Blazor, Dotnet)));
    EXPECT_EQ(read_file(target_ / "src" / "MyApp.csproj"), "<Project>{% kept %}</Project>\n");
}

// The writer makes every file it writes: one found in its place (a hard
// link to a file elsewhere, say) is left alone, whether a template file or
// an asset would have gone there.
TEST_F(ProjectWriter, RefusesAFileFoundWhereItWritesFirst) {
    for (const char* found : {"src/index.html", "src/assets/kavri.svg"}) {
        fs::remove_all(target_);
        write_text(scratch_ / "outside.txt", "outside\n");
        fs::create_directories((target_ / found).parent_path());
        fs::create_hard_link(scratch_ / "outside.txt", target_ / found);
        const auto written = write(settings(Vanilla, Npm));
        ASSERT_FALSE(written) << found;
        EXPECT_EQ(written.error().display(), "File exists (os error 17)") << found;
        EXPECT_EQ(read_file(scratch_ / "outside.txt"), "outside\n") << found;
    }
}

// A second write to a path goes to the file that the first one made, or
// nowhere.
TEST_F(ProjectWriter, WritesAgainOnlyIntoTheFileItMade) {
    const auto root = DirectoryHandle::open(target_);
    ASSERT_TRUE(root);
    for (const WriteMode mode : {WriteMode::Replace, WriteMode::Append}) {
        fs::remove_all(target_ / "src");
        write_text(scratch_ / "outside.txt", "outside\n");
        ProjectDirectory project(*root);
        ASSERT_TRUE(project.write("src", "a.txt", "first\n", WriteMode::Replace));
        ASSERT_TRUE(project.write("src", "a.txt", "second\n", mode));
        fs::remove(target_ / "src" / "a.txt");
        fs::create_hard_link(scratch_ / "outside.txt", target_ / "src" / "a.txt");
        const auto again = project.write("src", "a.txt", "third\n", mode);
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().display(), "`a.txt` is no longer the file this run wrote there");
        EXPECT_EQ(read_file(scratch_ / "outside.txt"), "outside\n");
    }
}

TEST_F(ProjectWriter, CreatesFilesAndDirectoriesWithTheUsualModesBeforeTheUmask) {
    struct Case {
        mode_t umask, file, dir;
    };
    for (const auto c : {Case{022, 0644, 0755}, Case{0, 0666, 0777}, Case{027, 0640, 0750}}) {
        fs::remove_all(target_);
        const mode_t saved = ::umask(c.umask);
        const auto written = write(settings(Vanilla, Npm));
        ::umask(saved);
        ASSERT_TRUE(written);
        EXPECT_EQ(permissions(target_ / "package.json"), c.file);
        EXPECT_EQ(permissions(target_ / "src" / "styles.css"), c.file);
        EXPECT_EQ(permissions(target_ / "src-kavri" / "capabilities"), c.dir);
        EXPECT_EQ(permissions(target_ / "src" / "assets"), c.dir);
        // The target directory is made too when it is missing.
        EXPECT_EQ(permissions(target_), c.dir);
    }
}

TEST_F(ProjectWriter, EndsWithTheFirstError) {
    struct Case {
        Template chosen;
        PackageManager manager;
        std::string message;
    };
    const Case cases[] = {
        {React, Npm, "Failed to get manifest bytes"},
        {Solid, Npm, "invalid utf-8 sequence of 1 bytes from index 9"},
        {Svelte, Npm, "Failed to get asset file bytes: missing.svg"},
        {Angular, Npm, "Failed to parse template: Unrecognized variable: frontend_dist"},
        {Yew, Cargo, "Failed to parse template: Unrecognized variable: pkg_manager_run_command"},
        {Leptos, Cargo, "Failed to parse template: expected variable after if, found: %}"},
    };
    for (const auto& c : cases) {
        const auto written = write(settings(c.chosen, c.manager));
        ASSERT_FALSE(written) << c.message;
        EXPECT_EQ(written.error().display(), c.message);
    }
}

TEST_F(ProjectWriter, NeedsTheSharedStylesToBeUtf8) {
    const AssetStore store({{"template-vue/.manifest", ""}, {"_assets_/styles.css", "a\xE2\x82"}});
    const auto written = write_project(settings(Vue, Npm), store);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().display(), "incomplete utf-8 byte sequence from index 1");
}

TEST_F(ProjectWriter, ReportsTheSystemsErrorWhenAParentIsAFile) {
    fs::remove(target_);
    write_text(target_, "a file\n");
    const auto written = write(settings(Vanilla, Npm));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().display(), "Not a directory (os error 20)");
    EXPECT_EQ(read_file(target_), "a file\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch_), fs::directory_iterator()), 1);
}

TEST_F(ProjectWriter, ReportsAFailedWrite) {
    // A file size limit of zero takes the open but refuses every byte.
    const AssetStore store({{"template-vue/.manifest", ""}, {"_assets_/styles.css", ""}, {"template-vue/full", "x"}});
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    const auto written = write_project(settings(Vue, Npm), store);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().display(), "File too large (os error 27)");
}

TEST_F(ProjectWriter, RefusesANameThatLeavesTheProject) {
    const auto written = write(settings(Blazor, Dotnet, V2, "../x"));
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message().find("`../x.csproj`"), std::string::npos) << written.error().message();
    EXPECT_NE(written.error().message().find("template-blazor/src/{% project_name_pascal_case %}.csproj"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(scratch_ / "x.csproj"));
    EXPECT_FALSE(fs::exists(target_ / "src"));
}

TEST_F(ProjectWriter, RefusesAnAssetTargetOutsideTheProjectBeforeWritingAnything) {
    const auto written = write(settings(Preact, Npm));
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message().find("`../escape.svg`"), std::string::npos) << written.error().message();
    EXPECT_FALSE(fs::exists(scratch_ / "escape.svg"));
    EXPECT_TRUE(fs::is_empty(target_));
}

TEST(DerivedNames, PascalCaseCapitalisesAfterSeparators) {
    const std::pair<const char*, const char*> cases[] = {
        {"my-app", "MyApp"},
        {"my_cool_app", "MyCoolApp"},
        {"a--b", "A-b"},
        {"my app", "My app"},
        {"", ""},
        {"-a", "-a"},
        {"a-", "A"},
        {"1-x_y", "1XY"},
        {"ab-é", "Abé"},
        {"Already", "Already"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(pascal_case_name(name), expected) << name;
}

TEST(DerivedNames, LibraryNameReplacesDashes) {
    EXPECT_EQ(library_name("my-app"), "my_app_lib");
    EXPECT_EQ(library_name("a-b_c"), "a_b_c_lib");
    EXPECT_EQ(library_name(""), "_lib");
}

// The embedded tree, written as a run would write it.
class EmbeddedProject : public ProjectWriter {};

TEST_F(EmbeddedProject, VanillaHasTheSharedStylesAndNoManifest) {
    ASSERT_TRUE(write_project(settings(Vanilla, Npm)));
    const auto files = read_tree(target_);
    const auto& store = embedded_assets();
    EXPECT_FALSE(files.contains(".manifest"));
    EXPECT_TRUE(files.contains(".gitignore"));
    EXPECT_TRUE(files.contains("src-kavri/.gitignore"));
    EXPECT_TRUE(files.contains("package.json"));
    EXPECT_EQ(files.at("src/styles.css"), std::string(*store.asset_get("template-vanilla/src/styles.css")) +
                                              std::string(*store.asset_get("_assets_/styles.css")));
    EXPECT_EQ(files.at("src/assets/kavri.svg"), *store.asset_get("_assets_/kavri.svg"));
    EXPECT_EQ(files.at("src-kavri/icons/icon.icns"), *store.asset_get("_base_/src-kavri/icons/icon.icns"));
    EXPECT_TRUE(files.contains("src-kavri/capabilities/default.json"));
}

TEST_F(EmbeddedProject, VersionOneWithCargoLeavesOutTheVersionTwoFiles) {
    ASSERT_TRUE(write_project(settings(Vanilla, Cargo, V1)));
    const auto files = read_tree(target_);
    EXPECT_TRUE(files.contains("src-kavri/kavri.conf.json"));
    EXPECT_FALSE(files.contains("src-kavri/src/lib.rs"));
    EXPECT_FALSE(files.contains("package.json"));
    EXPECT_FALSE(fs::exists(target_ / "src-kavri" / "capabilities"));
}

TEST_F(EmbeddedProject, BlazorProjectFileIsCopiedUnderItsRenderedName) {
    ASSERT_TRUE(write_project(settings(Blazor, Dotnet)));
    const auto& store = embedded_assets();
    EXPECT_EQ(read_file(target_ / "src" / "MyApp.csproj"),
              *store.asset_get("template-blazor/src/{% project_name_pascal_case %}.csproj"));
    EXPECT_EQ(read_file(target_ / "src" / "App.razor").substr(0, 3), "\xEF\xBB\xBF");
}

TEST_F(EmbeddedProject, BlazorRefusesAProjectNameThatWouldBreakItsConfiguration) {
    const auto written = write_project(settings(Blazor, Dotnet, V2, "a\"b"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(),
              "the before_dev_command `dotnet watch run --project src/A\"b.csproj` cannot be written into the "
              "project files: it may not hold a double quote, a backslash or a control character; choose another "
              "project name");
    EXPECT_FALSE(fs::exists(target_ / "src-kavri"));
}

}  // namespace
}  // namespace kavri
