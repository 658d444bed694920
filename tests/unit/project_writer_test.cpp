/*
 * Writes small projects into scratch directories and compares the trees, modes and error messages
 * with exact expectations. Many tests go through write_project with a store built in memory;
 * others drive the layers beneath it, plan_project followed by write_plan, or ProjectDirectory for
 * single writes and their removal. The last group uses the embedded assets instead. Some tests
 * change state of the whole process (umask, resource limits, a signal handler): they do so just
 * around the write and put it back before they look at its result, so that a failed check does not
 * carry over into later tests.
 */
#include "template/project_writer.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/inotify.h>
#endif
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include "scratch_dir.h"

#include <cerrno>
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

// The devUrl line renders to `../src` for version 1 and to nothing for version 2. Under `[files]`
// the left side names an asset below `_assets_/` and the right side its place in the project;
// src/styles.css is also a file of the template, so this entry exercises appending.
const std::string vanilla_manifest =
    "beforeDevCommand = {% pkg_manager_run_command %} dev\n"
    "devUrl = {% if v1 %}../src{% endif %}\n"
    "frontendDist = ../src\n"
    "withGlobalKavri = true\n"
    "\n"
    "[files]\n"
    "kavri.svg = src/assets/kavri.svg\n"
    "styles.css = src/styles.css\n";

// The keys show the naming rules under test: `%(v1)%` or `%(pnpm-yarn-npm-deno-bun)%` limits a
// file to those versions or managers, `.lte` marks contents to render and is dropped from the
// name, and `_gitignore` becomes `.gitignore`. With Npm,
// `%(pnpm-yarn-npm-deno-bun)%package.json.lte` is written as package.json. Several templates are
// broken on purpose, each in one way, for the error tests.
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
        {"template-sycamore/.manifest", ""},
        {"template-sycamore/{% project_name %}.txt", "named\n"},
    });
    return store;
}

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, the same as an empty file, so only an expectation of some text also proves that
// the file exists.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every regular file under the directory with its contents.
std::map<std::string, std::string> read_tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    // Directories are walked but not recorded, so an empty one that was left behind does not show
    // in the map; tests that care ask fs::exists as well. Keys are relative with forward slashes,
    // such as `src/styles.css`, and the map's order makes the comparison independent of the order
    // on disk.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).generic_string()] = read_file(entry.path());
    return files;
}

// Makes missing parents and replaces what the file held. The stream is a temporary, closed at the
// end of its statement, so the text can be read back as soon as this returns.
void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

mode_t permissions(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644. If stat failed, the zeroed struct gives 0 and the failure is already recorded
    // above.
    return info.st_mode & 07777;
}

// Whether anything opened a file while the watch was on (Linux, where
// inotify tells it; elsewhere it never sees anything).
class OpenWatch {
public:
    explicit OpenWatch([[maybe_unused]] const fs::path& path) {
#if defined(__linux__)
        // Without IN_NONBLOCK the read in saw_open would wait for an event when there is none,
        // which is the very result the tests hope for.
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // The watch belongs to the file the path leads to at this moment, not to the name, and it
        // follows a symbolic link to its target.
        EXPECT_GE(::inotify_add_watch(fd_, path.c_str(), IN_OPEN), 0) << path;
#endif
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Reading takes the events out of the queue, so a second call tells only of opens since the
    // first. With nothing queued the read returns -1, which counts as no open.
    bool saw_open() const {
        alignas(8) char events[4096];
        return fd_ >= 0 && ::read(fd_, events, sizeof events) > 0;
    }

private:
    // Stays -1 where there is no inotify; the destructor and saw_open both test for it.
    int fd_ = -1;
};

// Follows the cause, after a semicolon, when writing a project file fails. Errors in a manifest or
// a template, tested further down, come without it.
constexpr char undo_message[] = "the project was not created, and what this run wrote was removed";

// The target lies one level below the scratch directory, so a path that climbs out with `../`
// would land in scratch_, where a test can look for it and TearDown removes it.
class ProjectWriter : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_ = testing::make_scratch_dir("kavri-writer");
        target_ = scratch_ / "my-app";
        fs::create_directory(target_);
    }
    void TearDown() override { fs::remove_all(scratch_); }

    // The package name and the identifier stay fixed whatever project name is given, so a test
    // with `../x` changes only what is derived from the project name.
    ProjectSettings settings(Template chosen, PackageManager manager, FrameworkVersion version = V2,
                             std::string project_name = "my-app") const {
        return {target_, chosen, manager, project_name, "my-app", "com.me.my-app", version};
    }

    // For tests that are content with the shared fixture; those that need a store of their own
    // call write_project directly.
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
    // The version picks the `%(v1)%` configuration and also makes the manifest's `{% if v1 %}`
    // true, hence `../src` between the brackets.
    EXPECT_EQ(files.at("src-kavri/kavri.conf.json"), "v1 my-app com.me.my-app [../src]");
    EXPECT_FALSE(files.contains("package.json"));
    // Directories are made only for files that are written.
    EXPECT_FALSE(fs::exists(target_ / "src-kavri" / "capabilities"));
}

TEST_F(ProjectWriter, GivesTheStylesToTemplatesAsAVariable) {
    // This template's manifest has no `[files]` section, so the shared styles reach the project
    // only through `{% styles %}` in style.css.lte.
    ASSERT_TRUE(write(settings(Vue, Npm)));
    EXPECT_EQ(read_file(target_ / "src" / "style.css"), "body { margin: 0; }\n");
}

TEST_F(ProjectWriter, NamesFilesAfterThePascalCaseProjectName) {
    ASSERT_TRUE(write(settings(Blazor, Dotnet)));
    // Rendering the name and rendering the contents are separate: `my-app` turns the name into
    // MyApp, but without `.lte` the `{% kept %}` inside is copied as it stands.
    EXPECT_EQ(read_file(target_ / "src" / "MyApp.csproj"), "<Project>{% kept %}</Project>\n");
}

// The writer makes every file it writes: one found in its place (a hard
// link to a file elsewhere, say) is left alone, whether a template file or
// an asset would have gone there.
TEST_F(ProjectWriter, RefusesAFileFoundWhereItWritesFirst) {
    for (const char* found : {"src/index.html", "src/assets/kavri.svg"}) {
        // Removes the previous round's planted file along with the target; making the parent
        // directories below brings the target back.
        fs::remove_all(target_);
        write_text(scratch_ / "outside.txt", "outside\n");
        fs::create_directories((target_ / found).parent_path());
        // Both names share one inode, so anything written through the planted name would show in
        // outside.txt.
        fs::create_hard_link(scratch_ / "outside.txt", target_ / found);
        const auto written = write(settings(Vanilla, Npm));
        ASSERT_FALSE(written) << found;
        EXPECT_EQ(written.error().display(),
                  std::string("could not write `") + found + "`: File exists (os error 17); " + undo_message)
            << found;
        EXPECT_EQ(read_file(scratch_ / "outside.txt"), "outside\n") << found;
        // The run's own files went again; the planted one and the
        // directories the test made for it stay.
        EXPECT_EQ(read_tree(target_), (std::map<std::string, std::string>{{found, "outside\n"}})) << found;
    }
}

// A later write to a path goes through the handle of the file that the
// first one made, whatever was put under its name meanwhile: a hard link
// or a symbolic link to a file elsewhere, or a pipe with a reader (on the
// inode the moved file might have freed). None of them is opened.
TEST_F(ProjectWriter, WritesAgainOnlyIntoTheFileItMade) {
    // One handle serves all rounds, since they clear only `src` and leave the target directory
    // itself in place.
    const auto root = DirectoryHandle::open(target_);
    ASSERT_TRUE(root);
    const fs::path outside = scratch_ / "outside.txt";
    const fs::path planted = target_ / "src" / "a.txt";
    struct Case {
        const char* name;
        void (*plant)(const fs::path& outside, const fs::path& at);
    };
    const Case plants[] = {
        {"hard link", [](const fs::path& to, const fs::path& at) { fs::create_hard_link(to, at); }},
        {"symbolic link", [](const fs::path& to, const fs::path& at) { fs::create_symlink(to, at); }},
        {"pipe", [](const fs::path&, const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
    };
    struct Mode {
        WriteMode mode;
        const char* contents;
    };
    // The expected contents are those of the moved file after the second write: Replace leaves
    // only the new text, Append both.
    const Mode modes[] = {{WriteMode::Replace, "second\n"}, {WriteMode::Append, "first\nsecond\n"}};
    for (const auto& plant : plants) {
        for (const auto& [mode, contents] : modes) {
            fs::remove_all(target_ / "src");
            write_text(outside, "outside\n");
            // A new object for each round, because it holds on to the files it made and those of
            // the round before are gone.
            ProjectDirectory project(*root);
            ASSERT_TRUE(project.write("src", "a.txt", "first\n", WriteMode::Replace, false));
            // Renaming keeps the inode, so the handle from the first write still leads to this
            // file under its new name while the old name is free for the plant.
            fs::rename(planted, target_ / "src" / "moved.txt");
            plant.plant(outside, planted);
            // The pipe's reader, so that an open for writing would not fail.
            const bool pipe = fs::is_fifo(fs::symlink_status(planted));
            // With O_NONBLOCK the read end opens at once; without it the open would wait for a
            // writer and the test would hang.
            const int reader = pipe ? ::open(planted.c_str(), O_RDONLY | O_NONBLOCK) : -1;
            // The watches start after the test's own opens of these files and are asked before
            // read_file opens outside.txt again, so what they see comes from the write between.
            // For the two links both watches are on the same file, outside.txt; for the pipe the
            // second one is on the pipe itself.
            const OpenWatch outside_watch(outside), planted_watch(planted);
            ASSERT_TRUE(project.write("src", "a.txt", "second\n", mode, true)) << plant.name;
            EXPECT_FALSE(outside_watch.saw_open() || planted_watch.saw_open()) << plant.name;
            if (reader >= 0) ::close(reader);
            EXPECT_EQ(read_file(outside), "outside\n") << plant.name;
            EXPECT_EQ(read_file(target_ / "src" / "moved.txt"), contents) << plant.name;
        }
    }
}

// What the writes made is taken back by handle: a file put in place of one
// of them, and one added to a directory they made, stay, and so does that
// directory.
TEST_F(ProjectWriter, TakesBackOnlyWhatItMade) {
    const auto root = DirectoryHandle::open(target_);
    ASSERT_TRUE(root);
    ProjectDirectory project(*root);
    ASSERT_TRUE(project.write("src/a", "one.txt", "1", WriteMode::Replace, true));
    ASSERT_TRUE(project.write("src/b", "two.txt", "2", WriteMode::Replace, true));
    ASSERT_TRUE(project.write("", "kept.txt", "3", WriteMode::Replace, false));
    ASSERT_TRUE(project.write("src", "three.txt", "3", WriteMode::Replace, true));
    // The new three.txt has the path of a file the run made but is another file. Removal by path
    // alone would delete it.
    fs::remove(target_ / "src" / "three.txt");
    write_text(target_ / "src" / "three.txt", "theirs\n");
    write_text(target_ / "src" / "b" / "added.txt", "theirs\n");
    // A directory that cannot go does not stop the rest: added.txt keeps src/b in place, yet src/a
    // and kept.txt are removed. The error names src/b alone, though src remains too.
    const auto taken = project.take_back();
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().display(), "could not remove `src/b`: Directory not empty (os error 39)");
    const std::map<std::string, std::string> left = {{"src/b/added.txt", "theirs\n"}, {"src/three.txt", "theirs\n"}};
    EXPECT_EQ(read_tree(target_), left);
    EXPECT_FALSE(fs::exists(target_ / "src" / "a"));
}

TEST_F(ProjectWriter, CreatesFilesAndDirectoriesWithTheUsualModesBeforeTheUmask) {
    struct Case {
        mode_t umask, file, dir;
    };
    // The modes asked for are 0666 for files and 0777 for directories, less the umask: with 027
    // that leaves 0640 and 0750. A umask of 0 shows the full modes.
    for (const auto c : {Case{022, 0644, 0755}, Case{0, 0666, 0777}, Case{027, 0640, 0750}}) {
        // The target SetUp made has a mode from the umask of that time, so it must go for the
        // writer to make it under the umask of this case.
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
    // React has no entry in the fixture store at all. In Solid's manifest `devUrl = ` takes up
    // bytes 0 to 8, which puts the bad byte at index 9. Svelte lists an asset that the store
    // lacks. Angular fails while a manifest value is rendered, Yew while a file is.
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
    // After the `a` at index 0 come the first two bytes of a three-byte character, so the text is
    // cut short rather than invalid. No file of this template uses the styles, and the run fails
    // all the same.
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
    // The count covers the file standing at the target, so one entry means that nothing was made
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch_), fs::directory_iterator()), 1);
}

// A failed write takes back what the run made, the target and its parents
// too when the run made them, and says so.
TEST_F(ProjectWriter, ReportsAFailedWriteAndTakesBackWhatItMade) {
    // A file size limit of zero takes the open but refuses every byte.
    const AssetStore store({{"template-vue/.manifest", ""},
                            {"_assets_/styles.css", ""},
                            {"template-vue/src/empty/e", ""},
                            {"template-vue/src/full", "x"}});
    // Stands there before either run and has to outlive both.
    write_text(target_ / "old.txt", "old\n");
    // The first target exists already and must stay; the second has two missing parents, which the
    // run makes and has to remove again.
    for (const fs::path& target : {target_, scratch_ / "new" / "deeper" / "my-app"}) {
        auto chosen = settings(Vue, Npm);
        chosen.target_dir = target;
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // A write beyond the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // lets the write fail with error 27, so this has to come before the limit is lowered.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved;
        // Only the soft limit changes; a lowered hard limit could not be raised again without
        // privileges.
        none.rlim_cur = 0;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
        // The empty file src/empty/e needs no bytes and can be written even now, while the single
        // byte of src/full cannot.
        const auto written = write_project(chosen, store);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, old_handler);
        ASSERT_FALSE(written) << target;
        EXPECT_EQ(written.error().display(),
                  std::string("could not write `src/full`: File too large (os error 27); ") + undo_message);
        EXPECT_EQ(read_tree(scratch_), (std::map<std::string, std::string>{{"my-app/old.txt", "old\n"}})) << target;
        // read_tree lists no empty directories, so leftovers of that kind are looked for here and
        // in the next check.
        EXPECT_FALSE(fs::exists(scratch_ / "new")) << target;
        EXPECT_FALSE(fs::exists(target_ / "src")) << target;
    }
}

TEST_F(ProjectWriter, SaysThatTheOldContentWasRemovedBefore) {
    const AssetStore store({{"template-vue/.manifest", ""}, {"_assets_/styles.css", ""}, {"template-vue/x", ""}});
    auto plan = plan_project(settings(Vue, Npm), store);
    ASSERT_TRUE(plan);
    // Planted after the plan is made and before it is written, so that write_plan meets a file in
    // its way.
    write_text(target_ / "x", "planted\n");
    const auto target = DirectoryHandle::open(target_);
    ASSERT_TRUE(target);
    // The last argument says that old content was cleared beforehand, which adds the final clause
    // to the message. This test clears nothing itself.
    const auto written = write_plan(*plan, *target, true);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().display(),
              std::string("could not write `x`: File exists (os error 17); ") + undo_message +
                  "; the old content had already been removed before writing began");
}

// How many descriptors each plan takes: the directories, and the files
// open at once (one that a later file appends to stays open meanwhile).
TEST_F(ProjectWriter, CountsTheDescriptorsOfAPlan) {
    const auto vanilla = plan_project(settings(Vanilla, Npm), fixture_store());
    ASSERT_TRUE(vanilla);
    const auto vue = plan_project(settings(Vue, Npm), fixture_store());
    ASSERT_TRUE(vue);
    const auto file = [](const char* dir, const char* name) {
        return PlannedFile{dir, name, std::string_view(), WriteMode::Replace};
    };
    ProjectPlan overlapping;
    // The directories are a, a/b and c. The first `x` stays open from the first entry to the
    // fourth and `y` from the second to the fifth, so three files are open while `z` is written: 3
    // + 3. All entries use Replace, so it is the repeated path that keeps a file open, not the
    // mode.
    overlapping.files = {file("a/b", "x"), file("", "y"), file("c", "z"), file("a/b", "x"), file("", "y")};
    struct Case {
        const char* name;
        const ProjectPlan& plan;
        std::size_t needed;
    };
    // src-kavri, src-kavri/capabilities, src, src/assets, and src/styles.css
    // open while src/assets/kavri.svg is written.
    const Case cases[] = {{"vanilla", *vanilla, 4 + 2}, {"vue", *vue, 3 + 1}, {"overlapping", overlapping, 3 + 3}};
    for (const auto& c : cases) EXPECT_EQ(c.plan.descriptors_needed(), c.needed) << c.name;
}

// How many descriptors are free below the limit `limit`.
std::size_t free_below(rlim_t limit) {
    std::size_t free = 0;
    // The limit is exclusive, as RLIMIT_NOFILE is. Asking fcntl takes up no descriptor, whereas
    // listing a directory of them would open one and change the count.
    for (rlim_t fd = 0; fd < limit; ++fd)
        if (::fcntl(static_cast<int>(fd), F_GETFD) < 0 && errno == EBADF) ++free;
    return free;
}

// The count is what the writer takes: with that many descriptors free the
// plan is written, with one fewer it is not.
TEST_F(ProjectWriter, WritesAPlanWithTheDescriptorsItCounts) {
    const auto plan = plan_project(settings(Vanilla, Npm), fixture_store());
    ASSERT_TRUE(plan);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    for (const std::size_t free : {plan->descriptors_needed(), plan->descriptors_needed() - 1}) {
        // Files left by the first round would make the second fail because they exist, and not for
        // want of a descriptor.
        fs::remove_all(target_);
        fs::create_directory(target_);
        // Opened before the free descriptors are counted, because descriptors_needed does not
        // include the target's own.
        const auto open_target = DirectoryHandle::open(target_);
        ASSERT_TRUE(open_target);
        // Each step adds at most one free descriptor, so the loop stops at exactly the number
        // wanted. With 0 to 3 in use and 6 wanted, the limit becomes 10, leaving 4 to 9 free.
        rlim_t limit = 0;
        while (free_below(limit) < free) ++limit;
        rlimit limited = saved;
        limited.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limited), 0);
        const auto written = write_plan(*plan, *open_target);
        ::setrlimit(RLIMIT_NOFILE, &saved);
        EXPECT_EQ(written.ok(), free == plan->descriptors_needed()) << free;
    }
}

TEST_F(ProjectWriter, RefusesANameThatLeavesTheProject) {
    const auto written = write(settings(Sycamore, Cargo, V2, "../x"));
    ASSERT_FALSE(written);
    // The message has to name both the path that came out and, in the next check, the key in the
    // store it came from.
    EXPECT_NE(written.error().message().find("`../x.txt`"), std::string::npos) << written.error().message();
    EXPECT_NE(written.error().message().find("template-sycamore/{% project_name %}.txt"), std::string::npos);
    EXPECT_FALSE(fs::exists(scratch_ / "x.txt"));
    EXPECT_FALSE(fs::exists(target_ / "src"));
}

TEST_F(ProjectWriter, RefusesAnAssetTargetOutsideTheProjectBeforeWritingAnything) {
    const auto written = write(settings(Preact, Npm));
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message().find("`../escape.svg`"), std::string::npos) << written.error().message();
    EXPECT_FALSE(fs::exists(scratch_ / "escape.svg"));
    // The shell's files have nothing wrong with them, so an empty target shows that the asset's
    // path was checked before the first of them was written.
    EXPECT_TRUE(fs::is_empty(target_));
}

TEST(DerivedNames, PascalCaseCapitalisesAfterSeparators) {
    // A dash or underscore after the first character is dropped and the next character is
    // capitalised, whatever it is. In `a--b` that next character is the second dash, which stays,
    // and the `b` is left small. A leading dash counts as the first character and is kept. A space
    // separates nothing, and `é` has no capital here.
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
    // The suffix is added even when there is no name to put it on.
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
    // Compared with what the store holds, not with literal text, so the styles can change without
    // breaking the test; what is fixed is the order, template first and shared styles after.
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
    // The file starts with the UTF-8 byte order mark, which has to come through the copy.
    EXPECT_EQ(read_file(target_ / "src" / "App.razor").substr(0, 3), "\xEF\xBB\xBF");
}

TEST_F(EmbeddedProject, BlazorRefusesAProjectNameThatWouldBreakItsConfiguration) {
    // Told as the namespace it cannot be, before any command or file name
    // is made from it.
    for (const auto& [name, dotnet] : {std::pair{"a\"b", "A\"b"}, {"a\\b", "A\\b"}, {"apps/..", ".."}}) {
        // The second name of each pair is the .NET name expected in the message: the last part of
        // the path in Pascal case. `a"b` gives `A"b`, and `apps/..` gives `..`.
        const auto written = write_project(settings(Blazor, Dotnet, V2, name));
        ASSERT_FALSE(written) << name;
        EXPECT_EQ(written.error().message(),
                  "the project name `" + std::string(name) + "` gives the .NET project name `" + dotnet +
                      "`, which is not a C# namespace: it may hold only letters, digits, \"_\" and \".\", and each "
                      "part between dots starts with a letter or \"_\" and is not a C# keyword; choose another "
                      "project name");
        // Without the shell's directory, the refusal came before the base files were written.
        EXPECT_FALSE(fs::exists(target_ / "src-kavri")) << name;
    }
}

// A project name that is a path names the project after its last part.
TEST_F(EmbeddedProject, BlazorNamesAProjectGivenAsAPathAfterItsLastPart) {
    for (const auto* name : {"apps/Demo", "../Demo", "./Demo"}) {
        ASSERT_TRUE(write_project(settings(Blazor, Dotnet, V2, name))) << name;
        // Even `../Demo` ends up inside the target, since only the last part, `Demo`, goes into
        // the file name.
        EXPECT_TRUE(fs::exists(target_ / "src" / "Demo.csproj")) << name;
        // The next name leads to the same Demo.csproj, which would be refused as an existing file;
        // the writer makes the missing target again.
        fs::remove_all(target_);
    }
}

}  // namespace
}  // namespace kavri
