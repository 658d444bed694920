/*
 * Drives the two steps a run takes with its target, on real directories. prepare_target_directory
 * asks, refuses or passes, and returns a TargetCheck of what it saw; make_target_directory_ready
 * is handed that check later, holds it against what is there now, and creates or empties the
 * directory through clean_directory's rules. Most tests compare a snapshot of the tree with the
 * expected one, so that a stray removal shows as well as a missing one. Descriptor limits and
 * capabilities belong to the running process, so the tests that lower them put them back before
 * they assert on a result.
 */
#include "driver/target_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/capability.h>
#include <sys/syscall.h>
#endif
#include "scratch_dir.h"

#include <fstream>
#include <map>
#include <sstream>

#include "captured_stream.h"
#include "fake_prompter.h"
#include "sys/file_system.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using fakes::FakePrompter;

// What a refusal shows, byte for byte: bold, red, the three UTF-8 bytes of ✘, a reset, then the
// words and the line end. It is compared with shown(); the plain messages of the other errors are
// compared with display().
const std::string cancellation = "\x1b[1m\x1b[31m\xE2\x9C\x98\x1b[0m Directory is not empty, Operation Cancelled\n";

// Gives each test a scratch directory of its own as root_, with helpers that build trees below it
// and read them back. A path handed to file() or dir() must be relative: joined to root_, an
// absolute one would replace it.
class TargetDirectory : public ::testing::Test {
protected:
    void SetUp() override { root_ = testing::make_scratch_dir("kavri-target"); }
    void TearDown() override {
        // Also undoes what a failed deep test left behind, without recursion.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
        (void)clean_directory(root_);
        // The emptying leaves root_ itself, each `.git` and the directories above one; these go
        // here.
        fs::remove_all(root_);
    }

    // Creates the parents as needed and returns the full path. An existing file is cut to nothing
    // and written again under the same inode. The default text "x" is what the snapshots below
    // expect of files written without one.
    fs::path file(const fs::path& relative, const std::string& text = "x") {
        const fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }

    fs::path dir(const fs::path& relative) {
        fs::create_directories(root_ / relative);
        return root_ / relative;
    }

    // An empty file and one that cannot be opened both give an empty string.
    static std::string contents(const fs::path& path) {
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    }

    // Every path below `top`, with the target of links and the text of files.
    static std::map<std::string, std::string> snapshot(const fs::path& top) {
        std::map<std::string, std::string> entries;
        // The iterator does not enter links to directories, so nothing outside `top` is listed.
        // `top` has no entry of its own: an empty directory gives an empty map, and
        // `sub/.git/config` gives three entries, one for each level.
        for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
            const auto relative = it->path().lexically_relative(top).string();
            // Asked first, because is_regular_file and is_directory follow links: a link to a file
            // would otherwise be noted with the file's text, and the change of a link's target
            // would not show.
            if (it->is_symlink())
                entries[relative] = "-> " + fs::read_symlink(it->path()).string();
            else if (it->is_regular_file())
                entries[relative] = contents(it->path());
            else
                entries[relative] = it->is_directory() ? "dir" : "other";
        }
        return entries;
    }

    // What a run notes of the target as it is now, with --force (`agreed`)
    // or with nothing to agree to.
    TargetCheck seen_now(const fs::path& target, bool agreed) const {
        // This prompter holds no answers, so a target that has entries needs `agreed`, which takes
        // the place of the question.
        FakePrompter prompter;
        auto seen = prepare_target_directory(target, root_, false, agreed, prompter);
        EXPECT_TRUE(seen);
        return *seen;
    }

    fs::path root_;
};

TEST_F(TargetDirectory, NothingToProtectAsksNothing) {
    dir("empty");
    dir("full/sub");
    // A missing or an empty target passes with or without --yes; a full one passes without a
    // question only by force.
    const struct {
        const char* target;
        bool yes;
        bool force;
    } cases[] = {
        {"missing", false, false}, {"missing/deeper", true, false}, {"empty", false, false},
        {"empty", true, false},    {"full", false, true},           {"full", true, true},
    };
    for (const auto& c : cases) {
        FakePrompter prompter;
        auto status = prepare_target_directory(root_ / c.target, root_, c.yes, c.force, prompter);
        EXPECT_TRUE(status) << c.target << ": " << status.error().display();
        EXPECT_TRUE(prompter.asked().empty()) << c.target;
    }
    // Force waives the question and removes nothing yet: `sub` is still there, as the emptying
    // belongs to the later step.
    EXPECT_EQ(snapshot(root_ / "full"), (std::map<std::string, std::string>{{"sub", "dir"}}));
}

// The question shows the last name of the path, passing over a trailing slash and `.` parts. A
// target equal to the current directory once those and doubled slashes are set aside is called the
// current directory. `..` is not resolved: `apps/demo/..` is not called `apps` but shown whole.
TEST_F(TargetDirectory, QuestionNamesTheDirectory) {
    file("apps/demo/index.html");
    const struct {
        fs::path target;
        fs::path current;
        std::string question;
    } cases[] = {
        {root_ / "apps" / "demo", root_, "demo directory is not empty, do you want to overwrite?"},
        {root_ / "apps/demo/", root_, "demo directory is not empty, do you want to overwrite?"},
        {root_ / "apps/./demo/.", root_, "demo directory is not empty, do you want to overwrite?"},
        {root_ / ".", root_, "Current directory is not empty, do you want to overwrite?"},
        {root_ / "", root_, "Current directory is not empty, do you want to overwrite?"},
        {root_.string() + "//apps/./demo", root_ / "apps/demo",
         "Current directory is not empty, do you want to overwrite?"},
        {root_ / "apps/demo/..", root_,
         (root_ / "apps/demo/..").string() + " directory is not empty, do you want to overwrite?"},
    };
    for (const auto& c : cases) {
        FakePrompter prompter({true});
        auto status = prepare_target_directory(c.target, c.current, false, false, prompter);
        EXPECT_TRUE(status) << c.target;
        EXPECT_EQ(prompter.questions(), std::vector<std::string>{c.question});
    }
}

// The byte 0xFF occurs in no UTF-8 text. The question shows U+FFFD (EF BF BD) in its place, while
// the path keeps the byte, or the directory would not be found.
TEST_F(TargetDirectory, DirectoryNameThatIsNotUtf8IsShownLossily) {
    file("bad\xFFname/x");
    FakePrompter prompter({true});
    ASSERT_TRUE(prepare_target_directory(root_ / "bad\xFFname", root_, false, false, prompter));
    EXPECT_EQ(prompter.questions(),
              std::vector<std::string>{"bad\xEF\xBF\xBDname directory is not empty, do you want to overwrite?"});
}

// `.git` alone raises the question although the emptying would leave it: any entry makes a
// directory count as not empty, and only the removal passes over `.git`.
TEST_F(TargetDirectory, OnlyGitCountsAsNotEmpty) {
    dir("project/.git");
    FakePrompter prompter({true});
    auto seen = prepare_target_directory(root_ / "project", root_, false, false, prompter);
    ASSERT_TRUE(seen);
    ASSERT_EQ(prompter.asked().size(), 1u);
    ASSERT_TRUE(make_target_directory_ready(root_ / "project", root_, *seen));
    EXPECT_EQ(snapshot(root_ / "project"), (std::map<std::string, std::string>{{".git", "dir"}}));
}

TEST_F(TargetDirectory, RefusalCancelsAndTouchesNothing) {
    file("project/a.txt", "keep me");
    dir("project/.git");
    const auto before = snapshot(root_);
    // --yes does not stand in for --force: on a full directory it refuses without asking. Both
    // cases end in the same cancellation with exit status 1, and the script's length is the number
    // of questions expected, one and none.
    const struct {
        const char* name;
        bool yes;
        std::vector<FakePrompter::Answer> script;
    } cases[] = {
        {"no", false, {false}},
        {"--yes without --force", true, {}},
    };
    for (const auto& c : cases) {
        FakePrompter prompter(c.script);
        auto status = prepare_target_directory(root_ / "project", root_, c.yes, false, prompter);
        ASSERT_FALSE(status) << c.name;
        EXPECT_EQ(status.error().exit_status(), 1) << c.name;
        EXPECT_EQ(status.error().shown(), cancellation) << c.name;
        EXPECT_EQ(prompter.asked().size(), c.script.size()) << c.name;
        EXPECT_EQ(snapshot(root_), before) << c.name;
    }
}

TEST_F(TargetDirectory, ListingFailureComesBeforeAnyQuestion) {
    file("plain-file");
    FakePrompter prompter;
    auto status = prepare_target_directory(root_ / "plain-file", root_, false, false, prompter);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().display(), "could not open `" + (root_ / "plain-file").string() +
                                            "`: Not a directory (os error 20); nothing was changed");
    // No exit status of its own, unlike the cancellation, which carries 1.
    EXPECT_FALSE(status.error().exit_status());
    EXPECT_TRUE(prompter.asked().empty());
}

TEST_F(TargetDirectory, PromptFailureEndsTheRun) {
    file("project/a.txt");
    // A prompt that fails is not taken for a no: its error comes back with its own words, not as
    // the cancellation.
    FakePrompter prompter({Error("not a terminal")});
    auto status = prepare_target_directory(root_ / "project", root_, false, false, prompter);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().display(), "not a terminal");
}

TEST_F(TargetDirectory, CleanKeepsGitAndRemovesEverythingElse) {
    file("project/.git/HEAD", "ref");
    file("project/.gitignore");
    file("project/src/main.rs");
    file("project/src/deep/er/file");
    dir("project/src/empty");
    // The name must match whole: `.git-not` and `.gitignore` only begin like `.git`, and both go.
    dir("project/.git-not");
    // A pipe has to be removed without being opened, as opening one to read waits for a writer.
    // The links below are removed as links, whether their target exists or not.
    ASSERT_EQ(::mkfifo((root_ / "project/pipe").c_str(), 0600), 0);
    fs::create_symlink("missing-target", root_ / "project/dangling");
    fs::create_symlink("src/main.rs", root_ / "project/to-file");
    ASSERT_TRUE(clean_directory(root_ / "project"));
    EXPECT_EQ(snapshot(root_ / "project"), (std::map<std::string, std::string>{{".git", "dir"}, {".git/HEAD", "ref"}}));
}

// A directory whose listing takes the kernel several reads is listed and
// emptied whole, every entry seen once.
TEST_F(TargetDirectory, ListsAndEmptiesADirectoryLongerThanOneRead) {
    // The padding makes the listing long and the number makes each name unique: 400 names of 49 to
    // 51 bytes come to 20,290 bytes of names alone.
    const std::string padding(48, 'n');
    for (int i = 0; i < 400; ++i) file(fs::path("project") / "wide" / (padding + std::to_string(i)));
    file("project/.git/HEAD", "ref");
    const auto seen = seen_now(root_ / "project", true);
    ASSERT_TRUE(seen.tree);
    EXPECT_EQ(seen.tree->size(), 400u + 2u);  // the files, `wide`, and `.git`, which is not entered
    ASSERT_TRUE(clean_directory(root_ / "project"));
    EXPECT_EQ(snapshot(root_ / "project"), (std::map<std::string, std::string>{{".git", "dir"}, {".git/HEAD", "ref"}}));
}

// A worktree or a submodule points at its store with a `.git` file; a link
// may stand in for either. Each kind is kept beside the target's own
// entries, and deeper down, where it keeps its directory from going.
TEST_F(TargetDirectory, GitOfAnyKindIsKeptAtEveryDepth) {
    const fs::path outside = dir("outside");
    file("outside/precious.txt");
    // Each `make` puts one kind of `.git` at the path it is given, and `kept` says what a snapshot
    // shows of it afterwards, with paths relative to the directory that holds it.
    const struct {
        const char* kind;
        void (*make)(const fs::path& git, const fs::path& outside);
        std::map<std::string, std::string> kept;  // below the directory that holds it
    } kinds[] = {
        {"directory",
         [](const fs::path& git, const fs::path&) {
             fs::create_directory(git);
             std::ofstream(git / "HEAD") << "ref";
         },
         {{".git", "dir"}, {".git/HEAD", "ref"}}},
        {"file", [](const fs::path& git, const fs::path&) { std::ofstream(git) << "gitdir: /elsewhere"; },
         {{".git", "gitdir: /elsewhere"}}},
        {"link to a directory",
         [](const fs::path& git, const fs::path& outside) { fs::create_directory_symlink(outside, git); },
         {{".git", "-> " + outside.string()}}},
        {"dangling link", [](const fs::path& git, const fs::path&) { fs::create_symlink("missing", git); },
         {{".git", "-> missing"}}},
    };
    for (const auto& kind : kinds) {
        // An empty `below` puts `.git` directly in the target, `a/b` two levels down. The same
        // kind of `.git` thus meets both outcomes.
        for (const fs::path& below : {fs::path(), fs::path("a/b")}) {
            const std::string where = std::string(kind.kind) + " in `" + below.string() + "`";
            fs::remove_all(root_ / "project");
            file("project/old.txt");
            // With an empty `below` this is the same file as the line above, written again.
            file("project" / below / "old.txt");
            kind.make(root_ / "project" / below / ".git", outside);
            std::map<std::string, std::string> expected;
            for (const auto& [path, what] : kind.kept) expected[(below / path).string()] = what;
            const auto status = clean_directory(root_ / "project");
            // The target itself is not removed, so a `.git` directly in it hinders nothing. In
            // `a/b` it keeps that directory from being removed, which is an error, and `a` stays
            // with it.
            if (below.empty()) {
                EXPECT_TRUE(status) << where << ": " << status.error().display();
            } else {
                ASSERT_FALSE(status) << where;
                EXPECT_EQ(status.error().display(), "could not remove `a/b`: Directory not empty (os error 39); `" +
                                                        (root_ / "project").string() + "` is partly emptied")
                    << where;
                expected.insert({{"a", "dir"}, {"a/b", "dir"}});
            }
            EXPECT_EQ(snapshot(root_ / "project"), expected) << where;
            // Holds for the kept link as well: neither the emptying nor the remove_all that starts
            // the next round goes through it.
            EXPECT_EQ(snapshot(outside), (std::map<std::string, std::string>{{"precious.txt", "x"}})) << where;
        }
    }
}

TEST_F(TargetDirectory, LinkToADirectoryIsRemovedNotFollowed) {
    file("outside/precious.txt", "precious");
    dir("outside/sub");
    file("project/x");
    fs::create_directory_symlink(root_ / "outside", root_ / "project/link");
    const auto outside = snapshot(root_ / "outside");
    ASSERT_TRUE(clean_directory(root_ / "project"));
    EXPECT_TRUE(fs::is_empty(root_ / "project"));
    EXPECT_EQ(snapshot(root_ / "outside"), outside);
}

TEST_F(TargetDirectory, NestedGitMakesItsDirectoryUnremovable) {
    file("project/sub/.git/config");
    file("project/sub/a");
    file("project/sub/b/c");
    auto status = clean_directory(root_ / "project");
    ASSERT_FALSE(status);
    // The kept `.git` does not end the work on `sub`: `a` and `b/c` are gone, and what fails is
    // the removal of `sub` itself. The message gives its path relative to the target, then the
    // target in full.
    EXPECT_EQ(status.error().display(), "could not remove `sub`: Directory not empty (os error 39); `" +
                                            (root_ / "project").string() + "` is partly emptied");
    EXPECT_EQ(snapshot(root_ / "project"),
              (std::map<std::string, std::string>{{"sub", "dir"}, {"sub/.git", "dir"}, {"sub/.git/config", "x"}}));
}

TEST_F(TargetDirectory, CleanReportsTheFirstSystemError) {
    file("plain-file");
    // When the directory itself cannot be opened, clean_directory gives the bare system error. The
    // path and the words on what was changed are put around it by make_target_directory_ready, as
    // the tests further down show.
    const struct {
        fs::path dir;
        std::string error;
    } cases[] = {
        {root_ / "plain-file", "Not a directory (os error 20)"},
        {root_ / "missing", "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        auto status = clean_directory(c.dir);
        ASSERT_FALSE(status) << c.dir;
        EXPECT_EQ(status.error().display(), c.error);
    }
}

// Root, as CI runs the tests, lays down for a while the capabilities that
// let it pass over permissions, so that they bind it as they bind others.
class PermissionsBindRoot {
public:
    PermissionsBindRoot() {
#if defined(__linux__)
        // The header names process 0, which means the calling thread. If the sets cannot be read,
        // lowered_ stays false and the destructor has nothing to put back.
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // Only the effective set is lowered. The permitted set keeps both capabilities, and that
        // is what lets the destructor raise them again. Both have numbers below 32, so they sit in
        // the first of the two elements.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
#endif
    }
    ~PermissionsBindRoot() {
#if defined(__linux__)
        // Must run on the thread that built the object, since capset changes only its caller.
        if (lowered_) ::syscall(SYS_capset, &header_, saved_);
#endif
    }
    // A copy would restore the saved sets at its own end, while the first object still counts on
    // their being lowered.
    PermissionsBindRoot(const PermissionsBindRoot&) = delete;
    PermissionsBindRoot& operator=(const PermissionsBindRoot&) = delete;

    // True as well for a user other than root, whom permissions bind already. When it is false a
    // refusal cannot be provoked, and the tests skip.
    bool bind() const { return lowered_ || geteuid() != 0; }

private:
#if defined(__linux__)
    // Version 3 of the interface spreads 64 capability bits over two elements, hence the arrays of
    // two.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
#endif
    bool lowered_ = false;
};

TEST_F(TargetDirectory, UnreadableSubdirectoryFails) {
    file("project/locked/inner");
    file("project/other");
    // Write and search without read: names inside can be reached, but the directory cannot be
    // listed.
    fs::permissions(root_ / "project/locked", fs::perms::owner_write | fs::perms::owner_exec);
    // Runs one step with the capabilities lowered and restores them on return, so that the set-up
    // and the checks keep root's reach. Returns false, with the step not run, where permissions
    // cannot be made to bind.
    const auto unprivileged = [](auto step) {
        const PermissionsBindRoot binding;
        if (!binding.bind()) return false;
        step();
        return true;
    };
    // Noting the tree under --force meets it before anything is removed.
    Result<TargetCheck> noted = TargetCheck{};
    FakePrompter prompter;
    if (!unprivileged([&] { noted = prepare_target_directory(root_ / "project", root_, false, true, prompter); }))
        GTEST_SKIP() << "root cannot lay down its capabilities here";
    ASSERT_FALSE(noted);
    // The message names the target, not `locked`, the directory below it that was refused.
    EXPECT_EQ(noted.error().display(), "could not read `" + (root_ / "project").string() +
                                           "`: Permission denied (os error 13); nothing was changed");
    EXPECT_TRUE(fs::exists(root_ / "project/other"));
    Status cleaned;
    unprivileged([&] { cleaned = clean_directory(root_ / "project"); });
    // Given back before the assertions, so that a failed one does not leave a directory that the
    // tear-down cannot list.
    fs::permissions(root_ / "project/locked", fs::perms::owner_all);
    ASSERT_FALSE(cleaned);
    EXPECT_EQ(cleaned.error().display(), "Permission denied (os error 13)");
}

// Left unchecked (too large to note, under --force), such a tree stops the
// emptying, which names the target and what is left.
TEST_F(TargetDirectory, UnreadableSubdirectoryStopsTheEmptying) {
    file("project/locked/inner");
    fs::permissions(root_ / "project/locked", fs::perms::owner_write | fs::perms::owner_exec);
    FakePrompter prompter;
    // Takes the warning that --force prints for a tree too large to note, keeping it out of the
    // test's own output.
    fakes::CapturedStream err(STDERR_FILENO);
    // With a limit of 0 entries even this small tree is too large to note. Force lets it pass
    // unchecked, so the locked directory is first met by the emptying.
    auto seen = prepare_target_directory(root_ / "project", root_, false, true, prompter, 0);
    ASSERT_TRUE(seen);
    // Starts as an error with words of its own, so that the comparison of messages below fails if
    // the call never took place.
    Result<DirectoryHandle> ready = Error("not run");
    {
        // The block ends the binding before the permissions are given back and the tree is read
        // again.
        const PermissionsBindRoot binding;
        if (!binding.bind()) GTEST_SKIP() << "root cannot lay down its capabilities here";
        ready = make_target_directory_ready(root_ / "project", root_, *seen);
    }
    fs::permissions(root_ / "project/locked", fs::perms::owner_all);
    ASSERT_FALSE(ready);
    EXPECT_EQ(ready.error().display(), "could not empty `" + (root_ / "project").string() +
                                           "`: Permission denied (os error 13); nothing was changed");
    EXPECT_EQ(snapshot(root_ / "project"),
              (std::map<std::string, std::string>{{"locked", "dir"}, {"locked/inner", "x"}}));
}

// Builds `depth` nested directories named "d" below `top`, each also holding
// `files` files, without ever holding more than two descriptors.
void build_chain(const fs::path& top, int depth, int files) {
    // Each level is made and opened through its parent's descriptor. By path this would fail:
    // 10,000 levels of `d/` make 20,000 bytes, and Linux takes no path longer than 4096.
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < depth; ++level) {
        for (int i = 0; i < files; ++i) {
            const int file = ::openat(fd, std::to_string(i).c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(file, 0);
            ::close(file);
        }
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
}

// The iterator's own descriptor is listed too, so the count is one higher than what is open
// outside this call. Comparing two counts cancels that out, and a limit built from one gains a
// spare place.
int open_descriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Under a descriptor limit low enough that an unbounded walk, or one sized
// without looking at the limit, would run out of descriptors.
TEST_F(TargetDirectory, EmptiesAVeryDeepTreeWithinALowDescriptorLimit) {
    const fs::path project = dir("project");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int before = open_descriptors();
    for (const rlim_t soft : {rlim_t{24}, rlim_t{48}}) {
        build_chain(project, 300, 0);
        rlimit low = saved;
        // The floor of `before + 8` leaves the process room to work when it starts with many
        // descriptors open: at a count of 10 the limits are 24 and 48, at 30 they are 38 and 48.
        // Below 300 levels, a walk holding one descriptor for each level cannot finish.
        low.rlim_cur = std::max<rlim_t>(soft, static_cast<rlim_t>(before + 8));
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        const auto status = clean_directory(project);
        ::setrlimit(RLIMIT_NOFILE, &saved);
        ASSERT_TRUE(status) << soft << ": " << status.error().display();
        EXPECT_TRUE(fs::is_empty(project));
    }
    // Far deeper, now under the usual limit. The count at the end shows that no round left a
    // descriptor open.
    build_chain(project, 10'000, 0);
    ASSERT_TRUE(clean_directory(project));
    EXPECT_TRUE(fs::is_empty(project));
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(TargetDirectory, EmptiesDeepLevelsThatHoldMoreThanOneEntry) {
    // Deeper than the open levels allowed, with branches and files on the
    // way, so that levels are closed, reopened and listed again.
    const fs::path project = dir("project");
    build_chain(project, 300, 3);
    fs::path branch = project;
    // Walks down to the directory at level 150, which then holds three files, the next `d` and the
    // new `e`. The walk has to come back to it after 150 levels on one side and 200 on the other.
    for (int level = 0; level < 150; ++level) branch /= "d";
    fs::create_directory(branch / "e");
    build_chain(branch / "e", 200, 2);
    file("project/d/d/d/.git/keep");
    // The kept .git makes its parent fail; everything else must be gone.
    auto status = clean_directory(project);
    // `d/d` and `d` cannot be removed either, but the error is the first one met, at the directory
    // that holds `.git`.
    EXPECT_EQ(status.error().display(), "could not remove `d/d/d`: Directory not empty (os error 39); `" +
                                            project.string() + "` is partly emptied");
    // Only the obstacle is taken away. The second call has to finish what the first left, which is
    // the three directories above it.
    fs::remove_all(project / "d/d/d/.git");
    ASSERT_TRUE(clean_directory(project));
    EXPECT_TRUE(fs::is_empty(project));
}

TEST_F(TargetDirectory, ReadyCreatesAMissingDirectoryWithItsParents) {
    // Fixes the mode that the new directories get, whatever mask the tests run under: 0777 less
    // 022 is 0755, for the parents as for the target.
    const mode_t saved = ::umask(022);
    // An empty TargetCheck stands for a target that was not there when it was checked.
    auto status = make_target_directory_ready(root_ / "a/b/c", root_, TargetCheck{});
    ::umask(saved);
    ASSERT_TRUE(status);
    for (const char* path : {"a", "a/b", "a/b/c"}) {
        struct stat info;
        ASSERT_EQ(::stat((root_ / path).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0755u) << path;
    }
}

TEST_F(TargetDirectory, ReadyEmptiesAnExistingDirectoryAndIgnoresCreationFailures) {
    file("project/old.txt");
    dir("project/.git");
    // The check has to come from the directory as it is now; an empty one would not cover
    // `old.txt`.
    ASSERT_TRUE(make_target_directory_ready(root_ / "project", root_, seen_now(root_ / "project", true)));
    EXPECT_EQ(snapshot(root_ / "project"), (std::map<std::string, std::string>{{".git", "dir"}}));
    file("plain-file");
    // A creation that fails is reported with the system's error, and the file that stands in the
    // way is neither replaced nor changed.
    auto below_a_file = make_target_directory_ready(root_ / "plain-file/below", root_, TargetCheck{});
    ASSERT_FALSE(below_a_file);
    EXPECT_EQ(below_a_file.error().display(), "could not create `" + (root_ / "plain-file/below").string() +
                                                  "`: Not a directory (os error 20); nothing was changed");
    EXPECT_EQ(contents(root_ / "plain-file"), "x");
}

TEST_F(TargetDirectory, ReadyLeavesEntriesThatNobodyAgreedToLose) {
    // Empty when it was checked, filled since (while a prompt waited, say).
    const auto seen = seen_now(dir("project"), true);
    file("project/appeared.txt");
    auto target = make_target_directory_ready(root_ / "project", root_, seen);
    ASSERT_FALSE(target);
    // Not the message for a tree that changed after an answer: the directory was empty, so there
    // had been nothing to ask.
    EXPECT_EQ(target.error().display(),
              "`" + (root_ / "project").string() +
                  "` is no longer empty; nothing was removed, run again to decide what to do");
    EXPECT_EQ(snapshot(root_ / "project"), (std::map<std::string, std::string>{{"appeared.txt", "x"}}));
}

// A yes covers what was there when it was given: a directory that gained an
// entry, or is another directory now, is left exactly as it is.
TEST_F(TargetDirectory, ReadyEmptiesOnlyTheDirectoryAndEntriesThatWereSeen) {
    const struct {
        const char* name;
        void (*change)(const fs::path& project);
        std::string message;
    } cases[] = {
        {"an entry added", [](const fs::path& project) { std::ofstream(project / "late.txt") << "late"; },
         " changed after you answered; nothing was removed"},
        {"the directory replaced",
         [](const fs::path& project) {
             // The new directory has the same path, the same entry name and the same text as the
             // one that was checked. Names and contents cannot tell the two apart, only the
             // identity of the directory can.
             fs::rename(project, project.string() + ".old");
             fs::create_directory(project);
             std::ofstream(project / "a.txt") << "x";
         },
         " is no longer the directory that was checked; nothing was written, run again to decide what to do"},
    };
    for (const auto& c : cases) {
        fs::remove_all(root_ / "project");
        fs::remove_all(root_ / "project.old");
        file("project/a.txt");
        const auto seen = seen_now(root_ / "project", true);
        c.change(root_ / "project");
        // Taken after the change, so that the refusal is shown to leave the newcomers alone too,
        // not only what was there first.
        const auto before = snapshot(root_);
        auto target = make_target_directory_ready(root_ / "project", root_, seen);
        ASSERT_FALSE(target) << c.name;
        EXPECT_EQ(target.error().display(), "`" + (root_ / "project").string() + "`" + c.message) << c.name;
        EXPECT_EQ(snapshot(root_), before) << c.name;
    }
}

// Writes `text` over a file, keeping its inode, until its times show it:
// the clock behind them ticks in steps of milliseconds. The change time
// moves with the modification time on every write.
void rewrite_in_place(const fs::path& file, const std::string& text) {
    const auto before = fs::last_write_time(file);
    struct stat old_status {}, new_status {};
    ASSERT_EQ(::stat(file.c_str(), &old_status), 0);
    for (;;) {
        std::ofstream(file) << text;
        if (fs::last_write_time(file) != before) break;
        ::usleep(1000);
    }
    // With inode and size unchanged, the file's times are all its status has left to give the
    // rewrite away. The check has to compare them for the case that uses this helper to be
    // refused.
    ASSERT_EQ(::stat(file.c_str(), &new_status), 0);
    ASSERT_EQ(new_status.st_ino, old_status.st_ino);
    ASSERT_EQ(new_status.st_size, old_status.st_size);
}

// The yes covers the whole tree as it was: what is added, swapped or
// changed below the top after it stops the run as well.
TEST_F(TargetDirectory, ReadyLeavesATreeThatChangedBelowTheTop) {
    const struct {
        const char* name;
        void (*change)(const fs::path& project);
    } cases[] = {
        {"a file added at depth 2", [](const fs::path& project) { std::ofstream(project / "sub/saved.txt") << "new"; }},
        {"a directory at depth 1 swapped for a new one of the same name",
         [](const fs::path& project) {
             // The old `sub` moves out of the project, so that it is not itself an added entry.
             // The new one lacks `link`, which alone would be accepted, as lost entries are; what
             // counts is that the directory and its file are other ones under the same names.
             fs::rename(project / "sub", project.parent_path() / "sub.old");
             fs::create_directories(project / "sub/deep");
             std::ofstream(project / "sub/deep/a.txt") << "x";
         }},
        {"a file changed at depth 3",
         [](const fs::path& project) { std::ofstream(project / "sub/deep/a.txt") << "edit"; }},
        {"a file at depth 3 rewritten in place with the same size",
         [](const fs::path& project) { rewrite_in_place(project / "sub/deep/a.txt", "y"); }},
        {"a file at depth 3 swapped for a copy",
         [](const fs::path& project) {
             // Built outside the project and moved over the old file: name, size and text stay the
             // same, and the file is another one.
             std::ofstream(project.parent_path() / "copy") << "x";
             fs::rename(project.parent_path() / "copy", project / "sub/deep/a.txt");
         }},
        {"a link at depth 2 pointed elsewhere",
         [](const fs::path& project) {
             fs::remove(project / "sub/link");
             fs::create_symlink("elsewhere", project / "sub/link");
         }},
    };
    for (const auto& c : cases) {
        fs::remove_all(root_ / "project");
        // A `sub.old` left with entries by an earlier round would make the rename fail.
        fs::remove_all(root_ / "sub.old");
        file("project/top.txt");
        file("project/sub/deep/a.txt");
        fs::create_symlink("deep", root_ / "project/sub/link");
        const auto seen = seen_now(root_ / "project", true);
        c.change(root_ / "project");
        const auto before = snapshot(root_);
        auto target = make_target_directory_ready(root_ / "project", root_, seen);
        ASSERT_FALSE(target) << c.name;
        EXPECT_EQ(target.error().display(),
                  "`" + (root_ / "project").string() + "` changed after you answered; nothing was removed")
            << c.name;
        EXPECT_EQ(snapshot(root_), before) << c.name;
    }
}

// Nothing that the emptying leaves alone, or that is already gone, stands
// in its way.
TEST_F(TargetDirectory, ReadyEmptiesATreeThatOnlyLostEntriesOrChangedInsideGit) {
    file("project/.git/HEAD", "ref");
    file("project/sub/.git", "gitdir: /elsewhere");
    file("project/sub/a.txt");
    file("project/gone/b.txt");
    const auto seen = seen_now(root_ / "project", true);
    // The note of the tree holds `.git` as one entry and does not go into it, so a rewritten HEAD
    // and a new file there do not count as changes. Git may work in the directory while the
    // question waits.
    file("project/.git/HEAD", "another ref");
    file("project/.git/new-object");
    fs::remove_all(root_ / "project/gone");
    auto target = make_target_directory_ready(root_ / "project", root_, seen);
    ASSERT_FALSE(target);
    // The kept `.git` file keeps `sub`: the emptying itself ran.
    EXPECT_EQ(target.error().display(), "could not remove `sub`: Directory not empty (os error 39); `" +
                                            (root_ / "project").string() + "` is partly emptied");
    EXPECT_EQ(snapshot(root_ / "project"),
              (std::map<std::string, std::string>{{".git", "dir"},
                                                  {".git/HEAD", "another ref"},
                                                  {".git/new-object", "x"},
                                                  {"sub", "dir"},
                                                  {"sub/.git", "gitdir: /elsewhere"}}));
}

TEST_F(TargetDirectory, TreeTooLargeToCheckIsRefusedUnlessForced) {
    // Four entries, as directories count too: `a`, `b`, `c` and `c/d`. That is one more than the
    // limit of 3 passed below.
    for (const char* name : {"a", "b", "c/d"}) file(fs::path("project") / name);
    const std::string shown = "`" + (root_ / "project").string() +
                              "` holds more than 3 entries, too many to check for changes before it is emptied";
    {
        FakePrompter prompter({true});
        auto seen = prepare_target_directory(root_ / "project", root_, false, false, prompter, 3);
        ASSERT_FALSE(seen);
        EXPECT_EQ(seen.error().display(), shown + "; nothing was removed, empty it yourself or use --force");
        EXPECT_EQ(snapshot(root_ / "project").size(), 4u);
    }
    FakePrompter prompter;
    fakes::CapturedStream err(STDERR_FILENO);
    // Force turns the refusal into a warning on stderr and hands back a check without a note of
    // the tree.
    auto seen = prepare_target_directory(root_ / "project", root_, false, true, prompter, 3);
    const std::string written = err.text();
    ASSERT_TRUE(seen);
    EXPECT_EQ(written, "\x1b[1m\x1b[33mwarning\x1b[0m: " + shown + "; --force empties it unchecked\n");
    // Added after the check and removed with the rest. The same addition stops a run whose tree
    // was noted, but here there is nothing to compare it with.
    file("project/c/late");
    ASSERT_TRUE(make_target_directory_ready(root_ / "project", root_, *seen));
    EXPECT_TRUE(fs::is_empty(root_ / "project"));
    // Up to the limit, the tree is checked.
    for (const char* name : {"a", "c/d"}) file(fs::path("project") / name);
    FakePrompter agreeing({true});
    seen = prepare_target_directory(root_ / "project", root_, false, false, agreeing, 3);
    ASSERT_TRUE(seen) << seen.error().display();
    ASSERT_TRUE(seen->tree);
    // `a`, `c` and `c/d` reach the limit without passing it, so the tree is noted.
    EXPECT_EQ(seen->tree->size(), 3u);
}

// The free descriptors are the numbers below the limit that no open one
// holds, counted up to what is asked: one open above the limit (left from
// before the limit was lowered) takes none of them, and a gap below is free.
TEST_F(TargetDirectory, FreeDescriptorsAreTheFreeNumbersBelowTheLimit) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The reference to compare with: asks the system about each number below the limit and counts
    // those it does not know as open. Slow, but it rests on nothing that free_descriptors does.
    const auto free_by_asking_each = [](rlim_t limit) {
        std::size_t free = 0;
        for (rlim_t fd = 0; fd < limit; ++fd)
            if (::fcntl(static_cast<int>(fd), F_GETFD) < 0 && errno == EBADF) ++free;
        return free;
    };
    const rlim_t limit = static_cast<rlim_t>(open_descriptors() + 20);
    // F_DUPFD_CLOEXEC gives the lowest free number from its argument on, so this one lies above
    // the limit set later. With 0 to 2 open the count is 4, the limit 24 and `high` 29.
    const int high = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, static_cast<int>(limit) + 5);
    // The two lowest free numbers, 3 and 4 in that example. Closing the first leaves a gap under
    // an open descriptor: 0, 1, 2 and 4 are taken below 24, which leaves 20 free. Counting `high`
    // as well would give 19.
    const int gap = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const int after_gap = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    ASSERT_GE(high, 0);
    ASSERT_GE(after_gap, 0);
    ::close(gap);
    rlimit low = saved;
    low.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const std::size_t expected = free_by_asking_each(limit);
    // Asks for more than the limit allows, so the answer is the full number; the call after it
    // asks for 3 and gets no more than that.
    const std::size_t all = free_descriptors(1000);
    const std::size_t capped = free_descriptors(3);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ::close(high);
    ::close(after_gap);
    EXPECT_EQ(all, expected);
    EXPECT_EQ(capped, 3u);
}

TEST_F(TargetDirectory, DescriptorBudgetRefusesWhatTheLimitCannotCarry) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Leaves about ten numbers free, enough for a run that asks for 3 and too few for one that
    // asks for 40.
    low.rlim_cur = static_cast<rlim_t>(open_descriptors() + 10);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const auto few = check_descriptor_budget(3);
    const auto many = check_descriptor_budget(40);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(few) << few.error().display();
    ASSERT_FALSE(many);
    const std::string message = many.error().display();
    // The message is compared at its two ends, because the number of free descriptors between them
    // depends on the process. The need it states is 43 for 40 asked, so the run counts three of
    // its own on top.
    EXPECT_TRUE(message.starts_with("only ")) << message;
    EXPECT_TRUE(
        message.ends_with(" file descriptors are free and the run needs 43; nothing was changed, raise the "
                          "limit (ulimit -n) and run again"))
        << message;
}

TEST_F(TargetDirectory, ReadyLocksTheTargetAgainstASecondRun) {
    // Kept in a variable, so that the handle is still held when the second call comes. The
    // directory exists and is empty by then, and the second run is turned away all the same.
    auto first = make_target_directory_ready(root_ / "project", root_, TargetCheck{});
    ASSERT_TRUE(first);
    auto second = make_target_directory_ready(root_ / "project", root_, TargetCheck{});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().display(),
              "another run is writing into `" + (root_ / "project").string() + "`; try again once it has finished");
}

// A link given as the target is followed: the directory behind it is emptied and the link stays.
// This is the opposite of a link found inside the target, which is removed while what it points to
// is left alone.
TEST_F(TargetDirectory, ReadyFollowsALinkToTheTarget) {
    file("real/old.txt");
    fs::create_directory_symlink(root_ / "real", root_ / "link");
    ASSERT_TRUE(make_target_directory_ready(root_ / "link", root_, seen_now(root_ / "link", true)));
    EXPECT_TRUE(fs::is_symlink(root_ / "link"));
    EXPECT_TRUE(fs::is_empty(root_ / "real"));
}

}  // namespace
}  // namespace kavri
