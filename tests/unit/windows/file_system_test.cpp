/*
 * Runs directory creation, writing, listing, locking, path resolution and emptying against a real
 * Windows file system. Each test works below its own WindowsScratch directory, so the tests need
 * no order among them. Most trees are laid out with the standard library or plain Win32 calls,
 * then the operation under test runs, and the standard library often reads the outcome back, so
 * the check does not lean on the code it checks.
 */
#include "sys/file_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "windows_scratch.h"
// After windows.h, which it needs.
#include <winioctl.h>

namespace kavri {
namespace {

namespace fs = std::filesystem;
using testing::WindowsScratch;

// The temporary stream closes at the end of the statement, so the file is written out and no
// longer open when the next step runs. Binary mode keeps line ends from being translated.
void write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// A file that cannot be opened reads as empty, so comparing with non-empty text also shows that
// the file exists.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates a new file below `dir` with the bytes, as the writer does.
Status write_new(const DirectoryHandle& dir, std::string_view name, std::string_view bytes) {
    auto file = dir.create_file(name);
    if (!file) return file.error();
    KAVRI_TRY(file->write(bytes, WriteMode::Replace));
    // Closing can fail too, so its status is the result rather than being dropped.
    return file->close();
}

// Whether the directory holds anything, asked through a handle as a run asks.
Result<bool> entries_in(const fs::path& dir) {
    auto handle = DirectoryHandle::open(dir);
    if (!handle) return handle.error();
    return handle->has_entries();
}

// A junction made by hand: the system offers no call for it.
bool make_junction(const fs::path& link, const fs::path& target) {
    // The reparse data is set on an existing empty directory, so the link begins as a plain one. A
    // failure further down leaves that directory behind.
    if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
    // Opening a directory needs the backup flag. The reparse flag opens the directory itself
    // instead of following a link.
    win::Handle handle(::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.is_open()) return false;
    const std::wstring substitute = L"\\??\\" + target.wstring();
    const std::wstring print = target.wstring();
    // 16 bytes of header, then both names, each with a terminating null. For the target C:\t the
    // names have 8 and 4 characters, so the buffer takes 16 + (8 + 4 + 2) * 2 = 44 bytes.
    std::vector<unsigned char> buffer(16 + (substitute.size() + print.size() + 2) * sizeof(wchar_t));
    // Offsets and lengths in the header are 16-bit byte counts, so each value must fit in a WORD.
    auto put16 = [&](std::size_t at, std::size_t value) {
        const WORD word = static_cast<WORD>(value);
        std::memcpy(buffer.data() + at, &word, sizeof word);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, sizeof tag);
    // The data length leaves out the first 8 bytes, which hold the tag, this length and a reserved
    // field: 36 of the 44 bytes for C:\t.
    put16(4, buffer.size() - 8);
    put16(8, 0);
    // Lengths leave out the terminating null but the offset of the print name steps over it: for
    // C:\t the substitute name is 16 bytes long and the print name starts at 18, both counted from
    // byte 16 of the buffer.
    put16(10, substitute.size() * sizeof(wchar_t));
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));
    put16(14, print.size() * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    return ::DeviceIoControl(handle.get(), FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                             nullptr, 0, &returned, nullptr) != 0;
}

bool is_reparse_point(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass for a reparse point.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST(WindowsFileSystem, EmptyingRemovesEverythingButGitDirectories) {
    WindowsScratch scratch;
    const auto root = scratch.path();
    fs::create_directories(root / "a" / "b" / "c");
    fs::create_directories(root / ".git" / "objects");
    write(root / ".git" / "HEAD", "ref");
    write(root / "a" / "b" / "c" / "deep.txt", "x");
    write(root / "top.txt", "x");
    write(root / "read-only.txt", "x");
    // Windows refuses to delete a file with this attribute, so emptying has to deal with it, both
    // at the top and inside a directory.
    ASSERT_TRUE(::SetFileAttributesW((root / "read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    fs::create_directories(root / "ro-dir");
    write(root / "ro-dir" / "inside.txt", "x");
    ASSERT_TRUE(::SetFileAttributesW((root / "ro-dir" / "inside.txt").c_str(), FILE_ATTRIBUTE_READONLY));

    // The streamed text is evaluated just when the assertion fails, so a passing run cleans once.
    ASSERT_TRUE(clean_directory(root)) << clean_directory(root).error().display();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{".git"});
    EXPECT_EQ(read(root / ".git" / "HEAD"), "ref");
}

TEST(WindowsFileSystem, ANestedGitDirectoryStopsTheRemovalOfItsParent) {
    WindowsScratch scratch;
    fs::create_directories(scratch.path() / "sub" / ".git");
    write(scratch.path() / "sub" / "file.txt", "x");
    const auto outcome = clean_directory(scratch.path());
    ASSERT_FALSE(outcome);
    // 145 is ERROR_DIR_NOT_EMPTY: `sub` cannot go while its `.git` stays. The file beside it is
    // gone all the same, so a failed cleaning may already have removed things.
    EXPECT_NE(outcome.error().display().find("(os error 145)"), std::string::npos) << outcome.error().display();
    EXPECT_FALSE(fs::exists(scratch.path() / "sub" / "file.txt"));
    EXPECT_TRUE(fs::exists(scratch.path() / "sub" / ".git"));
}

// A worktree's `.git` file is kept as its store would be, at every depth.
TEST(WindowsFileSystem, AGitFileIsKeptLikeAGitDirectory) {
    WindowsScratch scratch;
    const auto root = scratch.path();
    fs::create_directories(root / "proj" / "sub");
    write(root / "proj" / ".git", "gitdir: C:/elsewhere");
    write(root / "proj" / "sub" / ".git", "gitdir: C:/elsewhere");
    write(root / "proj" / "sub" / "file.txt", "x");
    // The `.git` at the top of the cleaned directory is no obstacle; the call fails because `sub`
    // still holds one.
    ASSERT_FALSE(clean_directory(root / "proj"));
    EXPECT_EQ(read(root / "proj" / ".git"), "gitdir: C:/elsewhere");
    EXPECT_EQ(read(root / "proj" / "sub" / ".git"), "gitdir: C:/elsewhere");
    EXPECT_FALSE(fs::exists(root / "proj" / "sub" / "file.txt"));
}

// The whole tree, with what a change would show in.
TEST(WindowsFileSystem, TreeEntriesListEveryDepthAndShowChanges) {
    WindowsScratch scratch;
    const auto root = scratch.path();
    fs::create_directories(root / "proj" / "a" / "b");
    write(root / "proj" / "a" / "b" / "deep.txt", "x");
    fs::create_directories(root / "proj" / ".git");
    write(root / "proj" / ".git" / "HEAD", "ref");
    auto handle = DirectoryHandle::open(root / "proj");
    ASSERT_TRUE(handle);
    // An error and a tree above the cap both come back as nullopt, but an error also fails the
    // test here.
    const auto listed = [&](std::size_t cap) {
        auto tree = handle->tree_entries(cap);
        EXPECT_TRUE(tree) << tree.error().display();
        return tree ? *tree : std::nullopt;
    };
    const auto before = listed(100);
    ASSERT_TRUE(before);
    std::vector<std::string> paths;
    for (const auto& entry : *before) paths.push_back(entry.path);
    // Paths are relative, use forward slashes and put a directory before its contents. `.git` is
    // listed but not entered, so its HEAD is absent.
    EXPECT_EQ(paths, (std::vector<std::string>{".git", "a", "a/b", "a/b/deep.txt"}));
    EXPECT_EQ((*before)[0].kind, EntryKind::Directory);
    EXPECT_EQ((*before)[3].kind, EntryKind::File);
    EXPECT_EQ((*before)[3].size, 1u);
    // Four entries exceed a cap of three, and the answer is no list at all rather than the first
    // three.
    EXPECT_EQ(listed(3), std::nullopt);
    write(root / "proj" / "a" / "b" / "deep.txt", "changed");
    const auto after = listed(100);
    ASSERT_TRUE(after);
    // The size goes from 1 to 7, so the entries differ even if both writes fall on the same
    // timestamp.
    EXPECT_NE((*after)[3], (*before)[3]);
}

TEST(WindowsFileSystem, PathsPastMaxPathAreWrittenAndEmptied) {
    WindowsScratch scratch;
    auto handle = DirectoryHandle::open(scratch.path());
    ASSERT_TRUE(handle);
    DirectoryHandle current = std::move(*handle);
    const std::string name(40, 'd');
    // Twelve names of 40 characters with their separators add 492 characters to the scratch path.
    for (int depth = 0; depth < 12; ++depth) {  // well past 260 characters
        auto child = current.make_child(name);
        ASSERT_TRUE(child) << child.error().display();
        current = std::move(*child);
    }
    ASSERT_TRUE(write_new(current, "deep.txt", "deep"));
    // The file is read back through an ordinary stream, so its path starts from the long form of
    // the scratch directory.
    fs::path deep = scratch.long_form();
    for (int depth = 0; depth < 12; ++depth) deep /= name;
    EXPECT_EQ(read(deep / "deep.txt"), "deep");
    // Eight levels add 328 characters, already past the limit, and this path starts from the
    // ordinary form, so path_exists has to cope with the length itself.
    EXPECT_TRUE(path_exists(scratch.path() / name / name / name / name / name / name / name / name));

    // Open handles would keep their directories as pending deletions.
    current = DirectoryHandle::open(scratch.path()).value();
    ASSERT_TRUE(clean_directory(scratch.path())) << clean_directory(scratch.path()).error().display();
    auto empty = entries_in(scratch.path());
    ASSERT_TRUE(empty);
    EXPECT_FALSE(*empty);
}

TEST(WindowsFileSystem, WritesReplaceOrAppendThroughUtf8Names) {
    WindowsScratch scratch;
    auto dir = DirectoryHandle::open(scratch.path());
    ASSERT_TRUE(dir);
    auto file = dir->create_file("\u00fcber-\u4e2d.txt");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("one", WriteMode::Replace));
    ASSERT_TRUE(file->write("+two", WriteMode::Append));
    // The file is still open for writing, so this read also needs the handle to share reading.
    EXPECT_EQ(read(scratch.path() / fs::path(L"\u00fcber-\u4e2d.txt")), "one+two");
    ASSERT_TRUE(file->write("3", WriteMode::Replace));
    ASSERT_TRUE(file->close());
    // Replace cuts the old text off: "one+two" becomes "3", not "3ne+two".
    EXPECT_EQ(read(scratch.path() / fs::path(L"\u00fcber-\u4e2d.txt")), "3");
    // A second creation of the same name finds the file there.
    EXPECT_FALSE(dir->create_file("\u00fcber-\u4e2d.txt"));
    auto sub = dir->make_child("src");
    ASSERT_TRUE(sub);
    // Unlike create_file, make_child accepts a name that is already there, provided it is a
    // directory.
    auto again = dir->make_child("src");
    EXPECT_TRUE(again);
    write(scratch.path() / "plain", "x");
    EXPECT_FALSE(dir->make_child("plain"));
}

TEST(WindowsFileSystem, NamesWindowsCannotHoldAreRefusedBeforeAnythingIsMade) {
    WindowsScratch scratch;
    auto dir = DirectoryHandle::open(scratch.path());
    ASSERT_TRUE(dir);
    // A device name stays reserved with an extension after it.
    const auto refused = dir->create_file("con.txt");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("names a device"), std::string::npos);
    // Win32 path handling drops a trailing dot, so this name would otherwise reach a different
    // entry.
    EXPECT_FALSE(dir->make_child("trailing."));

    const auto made = DirectoryHandle::open_or_make(scratch.path() / "new" / "AUX");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message().substr(0, 6), "`AUX` ");
    // The bad name comes last, yet its parent `new` is not made either: the names are checked
    // before the first directory is created.
    EXPECT_FALSE(fs::exists(scratch.path() / "new"));
    EXPECT_FALSE(path_exists(scratch.path() / "NUL"));
    EXPECT_FALSE(DirectoryHandle::open(scratch.path() / "a|b"));
}

TEST(WindowsFileSystem, OpenOrMakeMakesTheMissingParents) {
    WindowsScratch scratch;
    ASSERT_TRUE(DirectoryHandle::open_or_make(scratch.path() / "a" / "b" / "c"));
    EXPECT_TRUE(fs::is_directory(scratch.path() / "a" / "b" / "c"));
    // The second call finds the whole path in place and still succeeds, but a regular file at the
    // end of the path is an error.
    EXPECT_TRUE(DirectoryHandle::open_or_make(scratch.path() / "a" / "b" / "c"));
    write(scratch.path() / "file", "x");
    EXPECT_FALSE(DirectoryHandle::open_or_make(scratch.path() / "file"));
}

TEST(WindowsFileSystem, ListingAndExistence) {
    WindowsScratch scratch;
    auto empty = entries_in(scratch.path());
    ASSERT_TRUE(empty);
    EXPECT_FALSE(*empty);
    write(scratch.path() / ".hidden", "x");
    auto some = entries_in(scratch.path());
    ASSERT_TRUE(some);
    EXPECT_TRUE(*some);
    EXPECT_TRUE(path_exists(scratch.path() / ".hidden"));
    EXPECT_FALSE(path_exists(scratch.path() / "missing"));
    // A regular file is not a directory to list.
    const auto listed = entries_in(scratch.path() / ".hidden");
    ASSERT_FALSE(listed);
    // 267 is ERROR_DIRECTORY. The check holds whether opening or listing reports it, since
    // entries_in passes on either error.
    EXPECT_NE(listed.error().message().find("(os error 267)"), std::string::npos) << listed.error().message();
}

TEST(WindowsFileSystem, ASecondLockFailsAtOnceAndTheLockGoesWithItsHandle) {
    WindowsScratch scratch;
    {
        auto first = DirectoryHandle::open(scratch.path());
        auto second = DirectoryHandle::open(scratch.path());
        ASSERT_TRUE(first && second);
        // Both handles belong to this process, so the lock is tied to the handle and not to the
        // process. A lock held elsewhere is an ordinary answer, Taken, and not an error.
        ASSERT_EQ(first->lock().value(), LockState::Held);
        EXPECT_EQ(second->lock().value(), LockState::Taken);
        // Writing below a locked directory goes on.
        EXPECT_TRUE(write_new(*first, "file", "x"));
        EXPECT_TRUE(write_new(*second, "other", "x"));
    }
    // Leaving the block destroyed both handles, with no explicit unlock.
    auto third = DirectoryHandle::open(scratch.path());
    ASSERT_TRUE(third);
    EXPECT_EQ(third->lock().value(), LockState::Held);
}

TEST(WindowsFileSystem, ResolveTargetTakesDotDotAsWrittenAndKeepsTheMissingRest) {
    WindowsScratch scratch;
    fs::create_directories(scratch.path() / "a");
    // Expected paths are built on the resolved scratch path, since resolving may spell it
    // differently.
    const auto base = resolve_target(scratch.path());
    EXPECT_EQ(resolve_target(scratch.path() / "a" / ".." / "b" / "c"), base / "b" / "c");
    // `missing` does not exist, so `..` can cancel it just by name, without asking the file
    // system.
    EXPECT_EQ(resolve_target(scratch.path() / "missing" / ".."), base);
    // Appending an empty part leaves a trailing separator, which the result drops.
    EXPECT_EQ(resolve_target(scratch.path() / "a" / ""), base / "a");
    EXPECT_TRUE(resolve_target(scratch.path()).is_absolute());
}

// Links and junctions are removed as links: what they point to stays.
TEST(WindowsFileSystem, LinksAndJunctionsAreRemovedWithoutTouchingTheirTargets) {
    WindowsScratch scratch;
    const auto sentinel = scratch.path() / "sentinel";
    fs::create_directories(sentinel / "inner");
    write(sentinel / "precious.txt", "keep");
    const auto target = scratch.path() / "target";
    fs::create_directories(target / "sub");
    // One link lies at the top and the other a level down, so both depths are covered. Creating
    // either may be refused on a given system; one that works is enough to run the test.
    const bool junction = make_junction(target / "junction", sentinel) && is_reparse_point(target / "junction");
    const bool symlink =
        ::CreateSymbolicLinkW((target / "sub" / "symlink").c_str(), sentinel.c_str(),
                              SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        is_reparse_point(target / "sub" / "symlink");
    if (!junction && !symlink) GTEST_SKIP() << "this system makes neither junctions nor directory symbolic links";
    ASSERT_TRUE(clean_directory(target)) << clean_directory(target).error().display();
    EXPECT_FALSE(*entries_in(target));
    EXPECT_EQ(read(sentinel / "precious.txt"), "keep");
    EXPECT_TRUE(fs::is_directory(sentinel / "inner"));
}

TEST(WindowsFileSystem, MountPointInsideIsNotKnownBeforehand) {
    WindowsScratch scratch;
    // The scratch directory is empty here, so this covers just the answer for a directory with
    // nothing in it.
    EXPECT_EQ(mount_point_inside(scratch.path()), std::nullopt);
}

}  // namespace
}  // namespace kavri
