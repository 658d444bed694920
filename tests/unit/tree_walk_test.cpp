// The emptying and listing rules, on a tree held in memory: what is kept,
// where a walk stops, what a failure at each step says, and how many
// directories stay open.
#include "sys/tree_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_disk.h"

namespace kavri {
namespace {

using fakes::FakeDisk;
using fakes::FakeNode;
using fakes::Step;

// The label is what messages call the whole tree. It shows up in the ending "`proj` is partly
// emptied", which a failure carries once something has been removed.
Status empty(FakeDisk& disk) {
    return empty_tree(disk, disk.top(), "`proj`");
}

// Three outcomes come back: an error, an empty optional when the tree holds more than `cap`
// entries, or the entries. The default cap is well above the largest tree built here, which has
// 242.
Result<std::optional<std::vector<TreeEntry>>> list(FakeDisk& disk, std::size_t cap = 1000) {
    return TreeLister<FakeDisk>(disk, disk.top(), disk.root.identity, cap).run();
}

// A failed or capped listing marks the test as failed and gives an empty vector, so nothing is
// dereferenced that isn't there.
std::vector<std::string> listed_paths(FakeDisk& disk) {
    auto tree = list(disk);
    EXPECT_TRUE(tree && *tree);
    std::vector<std::string> paths;
    if (tree && *tree)
        for (const auto& entry : **tree) paths.push_back(entry.path);
    return paths;
}

// `depth` directories `name` nested below `top` ("" for the root), each
// also holding `files` files.
void add_chain(FakeDisk& disk, std::string top, const std::string& name, int depth, int files) {
    // `top` grows by one name per level: "" with name "d", depth 2 and one file adds d, d/f0, d/d
    // and d/d/f0. That makes depth * (files + 1) entries.
    for (int level = 0; level < depth; ++level) {
        top += top.empty() ? name : "/" + name;
        disk.add(top, EntryKind::Directory);
        for (int i = 0; i < files; ++i) disk.add(top + "/f" + std::to_string(i));
    }
}

TEST(TreeWalk, EmptyingKeepsAGitOfEveryKindAtEveryDepth) {
    for (const EntryKind kind : {EntryKind::File, EntryKind::Directory, EntryKind::Link}) {
        for (const std::string where : {"", "a/", "a/b/"}) {
            FakeDisk disk;
            disk.add("a/b/old.txt");
            disk.add("a/old.txt");
            disk.add("z.txt");
            disk.add(where + ".git", kind);
            if (kind == EntryKind::Directory) disk.add(where + ".git/HEAD");
            const std::string name = where + ".git, kind " + std::to_string(static_cast<int>(kind));
            const auto status = empty(disk);
            std::vector<std::string> kept = {where + ".git"};
            if (kind == EntryKind::Directory) kept.push_back(where + ".git/HEAD");
            // The root itself is not removed, so a .git directly in it stands in nobody's way and
            // the emptying succeeds.
            if (where.empty()) {
                EXPECT_TRUE(status) << name;
                EXPECT_EQ(disk.paths(), kept) << name;
                continue;
            }
            // A directory that keeps one cannot go; what came before it is gone.
            const std::string holder = where.substr(0, where.size() - 1);
            ASSERT_FALSE(status) << name;
            // For "a/b/" the holder is "a/b", the innermost directory that cannot go. The walk
            // stops there, so the message names it and not "a".
            EXPECT_EQ(status.error().display(),
                      "could not remove `" + holder + "`: Directory not empty; `proj` is partly emptied")
                << name;
            const FakeNode* git = disk.find(where + ".git");
            ASSERT_NE(git, nullptr) << name;
            EXPECT_EQ(git->kind, kind) << name;
            EXPECT_EQ(disk.find(holder + "/old.txt"), nullptr) << name;
        }
    }
}

TEST(TreeWalk, ListingNamesAGitButDoesNotEnterIt) {
    FakeDisk disk;
    disk.add(".git/HEAD");
    disk.add("a/.git/objects/ab");
    disk.add("a/b.txt");
    disk.add("link", EntryKind::Link);
    // The expected order matters too: a directory comes just before what lies in it, and siblings
    // are sorted by name.
    EXPECT_EQ(listed_paths(disk), (std::vector<std::string>{".git", "a", "a/.git", "a/b.txt", "link"}));
}

TEST(TreeWalk, AMountPointEndsTheEmptyingUntouched) {
    struct Case {
        const char* name;
        EntryKind kind;
    };
    for (const Case c : {Case{"a mounted directory", EntryKind::Directory},
                         Case{"a link that mounts a volume", EntryKind::Link}}) {
        FakeDisk disk;
        disk.add("a/first.txt");
        FakeNode& mount = disk.add("a/m", c.kind);
        mount.mount = true;
        mount.identity.volume = 2;
        if (c.kind == EntryKind::Directory) disk.add("a/m/theirs.txt");
        disk.add("z.txt");
        const auto status = empty(disk);
        ASSERT_FALSE(status) << c.name;
        EXPECT_EQ(status.error().display(),
                  "refusing to empty `a/m`: another file system is mounted there; `proj` is partly emptied")
            << c.name;
        // "first.txt" sorts before "m", so it is gone when the mount is met, which is why the
        // message speaks of a partly emptied tree. "z.txt" sorts after "a" and shows that the walk
        // went no further.
        EXPECT_EQ(disk.removed, std::vector<std::string>{"a/first.txt"}) << c.name;
        EXPECT_NE(disk.find("a/m"), nullptr) << c.name;
        EXPECT_NE(disk.find("z.txt"), nullptr) << c.name;
    }
}

TEST(TreeWalk, ListingDoesNotEnterAnotherFileSystem) {
    FakeDisk disk;
    FakeNode& mount = disk.add("m", EntryKind::Directory);
    // Unlike the emptying test above, this one leaves `mount` unset. The lister has to notice the
    // border from the volume, which differs from that of the root identity handed to it.
    mount.identity.volume = 2;
    disk.add("m/theirs.txt").identity.volume = 2;
    disk.add("mine/a.txt");
    EXPECT_EQ(listed_paths(disk), (std::vector<std::string>{"m", "mine", "mine/a.txt"}));
}

TEST(TreeWalk, WhereMountsCannotBeSeenOnlyATreeWithoutDirectoriesIsEmptied) {
    FakeDisk disk;
    disk.mounts_visible = false;
    disk.add(".git/HEAD");
    disk.add("a.txt");
    disk.add("sub/b.txt");
    auto status = empty(disk);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().display(),
              "refusing to empty a tree that holds directories: this system shows neither its mount table nor the "
              "mount IDs of directories, so a file system mounted inside could not be seen");
    // "a.txt" sorts before "sub" and is still there, so the refusal comes before the first removal
    // and not when the walk reaches the directory.
    EXPECT_TRUE(disk.removed.empty());
    // With "sub" gone, the .git is the one directory left. It does not count against the emptying,
    // since it is kept and not entered.
    disk.root.children.erase("sub");
    ASSERT_TRUE(empty(disk));
    EXPECT_EQ(disk.paths(), (std::vector<std::string>{".git", ".git/HEAD"}));
}

TEST(TreeWalk, AnEntryTheSystemFollowedAllTheSameIsNotRemoved) {
    FakeDisk disk;
    disk.add("a/l", EntryKind::Link).leads_to = "\\elsewhere\x1b";
    const auto status = empty(disk);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().display(),
              "refusing to remove `a/l`: it leads to `\\elsewhere\\u{1b}`, and removing it could remove what it "
              "leads to");
    EXPECT_TRUE(disk.removed.empty());
}

TEST(TreeWalk, AFailureAtEachStepOfTheEmptyingSaysWhatIsLeft) {
    struct Case {
        Step step;
        const char* path;
        const char* message;
    };
    // The cases follow the order of the walk; "" is the root. Once "a/x" is removed, from the
    // removal of "a" on, messages say that the tree is partly emptied. "b.txt" is looked at after
    // "a" is gone, so a failure there also leaves a tree with parts missing.
    const Case cases[] = {
        {Step::List, "", "list failed"},
        {Step::Stat, "a", "stat failed"},
        {Step::Open, "a", "open failed"},
        {Step::List, "a", "list failed"},
        {Step::Stat, "a/x", "stat failed"},
        {Step::Remove, "a/x", "could not remove `a/x`: remove failed"},
        {Step::Remove, "a", "could not remove `a`: remove failed; `proj` is partly emptied"},
        {Step::Stat, "b.txt", "stat failed; `proj` is partly emptied"},
        {Step::Remove, "b.txt", "could not remove `b.txt`: remove failed; `proj` is partly emptied"},
    };
    for (const auto& c : cases) {
        FakeDisk disk;
        disk.add("a/x");
        disk.add("b.txt");
        disk.failing.insert({c.step, c.path});
        const auto status = empty(disk);
        ASSERT_FALSE(status) << c.path;
        EXPECT_EQ(status.error().display(), c.message) << c.path;
    }
}

TEST(TreeWalk, AFailureAtEachStepOfTheListingIsThatFailure) {
    // These are the steps of the emptying without the removals. The failure must come out as an
    // error, because an empty optional would read as a tree past its cap.
    for (const auto& [step, path] : {std::pair{Step::List, ""}, std::pair{Step::Stat, "a"},
                                     std::pair{Step::Open, "a"}, std::pair{Step::List, "a"},
                                     std::pair{Step::Stat, "a/x"}}) {
        FakeDisk disk;
        disk.add("a/x");
        disk.failing.insert({step, path});
        const auto tree = list(disk);
        ASSERT_FALSE(tree) << path;
        EXPECT_NE(tree.error().display().find("failed"), std::string::npos) << path;
    }
}

TEST(TreeWalk, ListingShowsEveryChangeAfterConsent) {
    using Change = void (*)(FakeDisk&);
    const std::pair<const char*, Change> changes[] = {
        {"a file added", [](FakeDisk& disk) { disk.add("sub/new.txt"); }},
        {"a file written", [](FakeDisk& disk) { disk.find("sub/old.txt")->change_time += 1; }},
        {"a file grown", [](FakeDisk& disk) { disk.find("sub/old.txt")->size += 1; }},
        {"a directory swapped", [](FakeDisk& disk) { disk.find("sub/deeper")->identity.index = 99; }},
        {"a file made a link", [](FakeDisk& disk) { disk.find("sub/old.txt")->kind = EntryKind::Link; }},
    };
    for (const auto& [name, change] : changes) {
        FakeDisk disk;
        disk.add("sub/old.txt").size = 4;
        disk.add("sub/deeper/x.txt");
        auto seen = list(disk);
        ASSERT_TRUE(seen && *seen);
        // The cap is the exact size of the first listing, so an unchanged tree must still fit: the
        // cap itself is allowed.
        auto again = list(disk, (*seen)->size());
        ASSERT_TRUE(again && *again);
        EXPECT_EQ(**again, **seen) << name;
        change(disk);
        auto now = list(disk, (*seen)->size());
        ASSERT_TRUE(now) << name;
        // A change shows in one of two ways. An added file makes five entries against a cap of
        // four, so the optional is empty; the others leave an entry that was not seen before.
        // std::includes needs both listings sorted, and it notices a new time, size, identity or
        // kind only if the ordering of TreeEntry takes that field into account. Entries that
        // merely vanished would pass as no change.
        EXPECT_FALSE(*now && std::includes((*seen)->begin(), (*seen)->end(), (*now)->begin(), (*now)->end())) << name;
    }
}

TEST(TreeWalk, ListingGivesNothingPastItsCapAndSkipsWhatWentSinceTheListing) {
    FakeDisk disk;
    for (const char* path : {"a/1", "a/2", "b", "c"}) disk.add(path);
    // The tree has five entries, counting "a" itself, so caps 0 to 4 are all too small. That is an
    // empty optional and not an error, and no partial list is given.
    for (std::size_t cap = 0; cap < 5; ++cap) {
        auto tree = list(disk, cap);
        ASSERT_TRUE(tree);
        EXPECT_FALSE(*tree) << cap;
    }
    // "b" vanishes after the root was listed and just before it is looked at, so the walk holds a
    // name with nothing behind it. It must skip that name and go on to "c".
    disk.before_step = [&](Step step, const std::string& path) {
        if (step == Step::Stat && path == "b") disk.root.children.erase("b");
    };
    EXPECT_EQ(listed_paths(disk), (std::vector<std::string>{"a", "a/1", "a/2", "c"}));
}

TEST(TreeWalk, ADeepTreeIsWalkedWithinTheOpenDirectoryBudget) {
    for (const std::size_t budget : {2, 3, 5}) {
        FakeDisk disk;
        disk.budget = budget;
        add_chain(disk, "", "d", 60, 2);
        // The second chain hangs from the tenth "d", so the walk has to come back up from 30
        // levels of "e" and go on with a deep chain beside them.
        add_chain(disk, "d/d/d/d/d/d/d/d/d/d", "e", 30, 1);
        disk.add("d/d/d/.git/HEAD");
        const auto all = disk.paths();
        auto tree = list(disk);
        // The chains give 60 * 3 and 30 * 2 entries, and the .git with its HEAD two more: 242
        // paths, of which 241 are listed.
        ASSERT_TRUE(tree && *tree);
        // All but what lies in the .git.
        EXPECT_EQ((*tree)->size(), all.size() - 1) << budget;
        // One more for a moment: the directory just opened, before another closes.
        EXPECT_LE(disk.max_open, budget + 1) << budget;
        // Both counters still hold the listing's numbers; without the reset, the checks below
        // would not measure the emptying alone.
        disk.max_open = 0;
        disk.opened = 0;
        const auto status = empty(disk);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().display(), "could not remove `d/d/d`: Directory not empty; `proj` is partly emptied");
        // A level is closed while it waits, and opened again to go on.
        EXPECT_GT(disk.opened, std::size_t{90}) << budget;
        EXPECT_LE(disk.max_open, budget + 1) << budget;
        // An emptying that stopped can be run again once the obstacle is gone, and it finishes
        // what the first run left.
        disk.find("d/d/d")->children.erase(".git");
        ASSERT_TRUE(empty(disk)) << budget;
        EXPECT_TRUE(disk.paths().empty()) << budget;
    }
}

// A directory put in the place of the one listed, between its listing and
// the walk going down into it, is not listed as if it were the same.
TEST(TreeWalk, ListingRefusesADirectorySwappedBeforeItIsEntered) {
    FakeDisk disk;
    disk.add("p/a/x");
    // The swap happens after "p/a" was looked at and before it is opened, so it is found by
    // comparing the identity of the opened directory with the one noted earlier.
    disk.before_step = [&](Step step, const std::string& path) {
        if (step == Step::Open && path == "p/a") disk.find("p/a")->identity.index = 99;
    };
    auto tree = list(disk);
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error().display(), "`p/a` was moved while the tree was being read");
}

// With two directories open, "p" is closed while a directory in it is
// walked, and opened again to go on: it is checked again then.
TEST(TreeWalk, ALevelOpenedAgainIsCheckedAgain) {
    struct Case {
        bool emptying;
        Step step;
        const char* path;
        void (*change)(FakeNode& p);
        const char* message;
    };
    // In the first case "p" changes as "p/b" is about to be opened, yet the error names "p": the
    // check that finds it comes later, when the walk returns there. In the second, "p" becomes a
    // mount point while "p/b" is being emptied.
    const Case cases[] = {
        {false, Step::Open, "p/b", [](FakeNode& p) { p.identity.index = 99; },
         "`p` was moved while the tree was being read"},
        {true, Step::Remove, "p/b/y", [](FakeNode& p) { p.mount = true; },
         "refusing to empty `p`: another file system is mounted there; `proj` is partly emptied"},
    };
    for (const auto& c : cases) {
        FakeDisk disk;
        disk.budget = 2;
        disk.add("p/a/x");
        disk.add("p/b/y");
        disk.before_step = [&](Step step, const std::string& path) {
            if (step == c.step && path == c.path) c.change(*disk.find("p"));
        };
        // When emptying, `tree` is a mere placeholder and the status comes from empty(). When
        // listing, an error is turned into a status and a success becomes an ok status, which the
        // assertion below rejects.
        auto tree = c.emptying ? Result<std::optional<std::vector<TreeEntry>>>(std::nullopt) : list(disk);
        const Status status = c.emptying ? empty(disk) : tree ? Status{} : Status(tree.error());
        ASSERT_FALSE(status) << c.message;
        EXPECT_EQ(status.error().display(), c.message);
        if (c.emptying) {
            // "p/b" is already empty but stays, because removing it needs "p" opened again, and
            // that is where the walk refuses.
            EXPECT_EQ(disk.removed, (std::vector<std::string>{"p/a/x", "p/a", "p/b/y"}));
        }
    }
}

}  // namespace
}  // namespace kavri
