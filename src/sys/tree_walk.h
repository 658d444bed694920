// The two walks over the tree below a directory, emptying it and listing
// it, written once over the few primitives that a platform family gives
// (its "disk", below): what is kept, where a walk stops, how many
// directories stay open and what a message calls an entry are decided here.
//
// A disk `D` offers:
//   D::Name       an owned name as the system lists it (std::string, std::wstring)
//   D::Dir        an open directory, movable, listed entry by entry
//   D::Listed     an entry as the listing gives it; `name` views its name
//   D::Reached    an entry looked at for removal: `kind`; `mount_point`, true
//                 for a link that mounts a file system; `leads_to`, where an
//                 entry that the system followed all the same turned out to be
//   D::Emptied    a directory the walk has emptied and left, until it is removed
//   D::separator  between the components of a path in messages
//   std::string text(name)                   the name in UTF-8, for messages
//   std::size_t open_budget()                directories a walk may keep open (2 at least)
//   bool sees_mounts()                       whether a mount inside can be told at all
//   Result<std::optional<Listed>> next(Dir&) the next entry, nothing at the end
//   Result<Dir> open_again(const Dir&)       a second listing of the same directory
//   Result<Dir> open_child(const Dir&, name) a directory below, no link followed
//   Result<bool> is_mount_point(const Dir&)  another file system than the walk's top
//   Result<FileIdentity> identity(const Dir&)
//   Result<std::optional<TreeEntry>> stat(const Dir&, const Listed&)
//                                            kind, identity, size and change time
//                                            (path left empty); nothing once it is gone
//   Result<Reached> reach(const Dir&, const Listed&)
//   Result<Dir> enter(const Dir&, const Listed&, Reached&&)   a reached directory, opened
//   Status remove(const Dir&, const Listed&, Reached&&)       a reached entry other than a directory
//   Emptied done_with(Dir&&)                 what the removal of a directory left needs of it
//   Status remove_directory(const Dir& parent, const Name&, Emptied&&)
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/file_system.h"
#include "sys/interrupt_ending.h"
#include "sys/tree_rules.h"
#include "utils/error.h"

namespace kavri {

// The levels from a walk's top down to the directory it is in, each with
// the name it has in the one above. Only the disk's open_budget() of them
// stay open (the top and the deepest always): a closed level is opened
// again from the nearest open one above it when the walk needs it, so depth
// costs heap rather than descriptors or call stack.
template <class Disk, class Extra>
class WalkLevels {
public:
    using Dir = typename Disk::Dir;
    using Name = typename Disk::Name;
    struct Level {
        Name name;
        Extra extra;
        std::optional<Dir> dir;
    };

    WalkLevels(Disk& disk, Dir top, Extra extra) : disk_(disk) {
        levels_.push_back({Name(), std::move(extra), std::move(top)});
    }

    std::size_t depth() const { return levels_.size() - 1; }
    bool empty() const { return levels_.empty(); }
    Level& back() { return levels_.back(); }
    const Level& operator[](std::size_t depth) const { return levels_[depth]; }
    Dir& top() { return *levels_.back().dir; }

    // Makes `opened`, the directory `name` of the deepest level, the deepest
    // level in turn, once `check(depth, dir)` lets it.
    template <class Check>
    Status enter(Name name, Extra extra, Result<Dir> opened, Check check) {
        levels_.push_back({std::move(name), std::move(extra), std::nullopt});
        return settle(depth(), std::move(opened), check);
    }

    // Takes the deepest level off, its directory with it.
    Level leave() {
        if (open_.back() == depth()) open_.pop_back();
        Level left = std::move(levels_.back());
        levels_.pop_back();
        return left;
    }

    // Opens the closed levels down to the deepest again, each from the one
    // above; `check(depth, dir)` may refuse one.
    template <class Check>
    Status reopen(Check check) {
        for (std::size_t at = open_.back() + 1; at < levels_.size(); ++at)
            KAVRI_TRY(settle(at, disk_.open_child(*levels_[at - 1].dir, levels_[at].name), check));
        return {};
    }

    // The path of levels_[depth] below the top, as messages show it.
    std::string shown(std::size_t depth) const { return quoted_entry(joined(depth)); }

    // The same for its entry `name`.
    template <class EntryName>
    std::string shown(std::size_t depth, const EntryName& name) const {
        std::string path = joined(depth);
        if (depth > 0) path += Disk::separator;
        return quoted_entry(path.append(disk_.text(name)));
    }

private:
    std::string joined(std::size_t depth) const {
        std::string path;
        for (std::size_t i = 1; i <= depth; ++i) {
            if (i > 1) path += Disk::separator;
            path += disk_.text(levels_[i].name);
        }
        return path;
    }

    template <class Check>
    Status settle(std::size_t at, Result<Dir> opened, Check check) {
        if (!opened) return opened.error();
        KAVRI_TRY(check(at, *opened));
        levels_[at].dir.emplace(std::move(*opened));
        open_.push_back(at);
        close_surplus();
        return {};
    }

    // Closes the level with the fewest trailing zero bits in its depth, the
    // shallowest of them on a tie: open levels then thin out geometrically
    // with the distance from the walk, and coming back up a deep chain
    // reopens O(depth log depth) levels in all. The budget is asked for only
    // once a third level is open: a shallow tree never needs it.
    void close_surplus() {
        if (open_.size() <= 2) return;
        if (!budget_) budget_ = std::max<std::size_t>(disk_.open_budget(), 2);
        if (open_.size() <= *budget_) return;
        const auto victim = std::min_element(open_.begin() + 1, open_.end() - 1, [](std::size_t a, std::size_t b) {
            return std::countr_zero(a) < std::countr_zero(b);
        });
        levels_[*victim].dir.reset();
        open_.erase(victim);
    }

    Disk& disk_;
    std::optional<std::size_t> budget_;
    std::vector<Level> levels_;
    std::vector<std::size_t> open_ = {0};  // depths of the open levels, shallowest first
};

// Removes everything below a directory except what is_git_store keeps,
// without recursion. A closed level is listed afresh when the walk comes
// back to it, which is safe because by then everything it listed before is
// gone except what is kept.
template <class Disk>
class TreeEmptier {
public:
    using Dir = typename Disk::Dir;
    using Listed = typename Disk::Listed;

    TreeEmptier(Disk& disk, Dir top) : disk_(disk), levels_(disk, std::move(top), {}) {}

    Status run() {
        KAVRI_TRY(check_mounts_visible());
        for (;;) {
            auto entry = disk_.next(levels_.top());
            if (!entry) return entry.error();
            if (*entry) {
                KAVRI_TRY(remove_entry(**entry));
            } else if (levels_.depth() > 0) {
                KAVRI_TRY(leave_level());
            } else {
                return {};
            }
        }
    }

    bool removed_any() const { return removed_any_; }

private:
    struct None {};

    // Where a mount inside cannot be seen, only a tree without directories
    // to enter may be emptied; this is decided before anything is removed.
    Status check_mounts_visible() {
        if (disk_.sees_mounts()) return {};
        auto listing = disk_.open_again(levels_.top());
        if (!listing) return listing.error();
        for (;;) {
            auto entry = disk_.next(*listing);
            if (!entry) return entry.error();
            if (!*entry) return {};
            if (is_git_store((*entry)->name)) continue;
            auto reached = disk_.reach(*listing, **entry);
            if (!reached) return reached.error();
            if (reached->kind == EntryKind::Directory) return mounts_unseen();
        }
    }

    Status remove_entry(const Listed& entry) {
        if (is_git_store(entry.name)) return {};
        auto reached = disk_.reach(levels_.top(), entry);
        if (!reached) return reached.error();
        if (reached->leads_to) return leads_elsewhere(levels_.shown(levels_.depth(), entry.name), *reached->leads_to);
        if (reached->kind == EntryKind::Directory) {
            auto opened = disk_.enter(levels_.top(), entry, std::move(*reached));
            return levels_.enter(typename Disk::Name(entry.name), None{}, std::move(opened), refuse_mounts());
        }
        if (reached->mount_point) return mounted_inside(levels_.shown(levels_.depth(), entry.name));
        const DiskChange change(DiskState::PartlyEmptied);
        return removed(disk_.remove(levels_.top(), entry, std::move(*reached)), levels_.depth(), entry.name, change);
    }

    Status leave_level() {
        auto left = levels_.leave();
        auto emptied = disk_.done_with(std::move(*left.dir));
        KAVRI_TRY(levels_.reopen(refuse_mounts()));
        const DiskChange change(DiskState::PartlyEmptied);
        return removed(disk_.remove_directory(levels_.top(), left.name, std::move(emptied)), levels_.depth(),
                       left.name, change);
    }

    template <class EntryName>
    Status removed(Status removal, std::size_t depth, const EntryName& name, const DiskChange& change) {
        if (!removal) return removal.error().context("could not remove " + levels_.shown(depth, name));
        change.done();
        removed_any_ = true;
        return {};
    }

    // Each directory is checked as the walk opens it, so a mount made since
    // the walk began is seen too.
    auto refuse_mounts() {
        return [this](std::size_t depth, const Dir& dir) -> Status {
            auto mount = disk_.is_mount_point(dir);
            if (!mount) return mount.error();
            if (*mount) return mounted_inside(levels_.shown(depth));
            return {};
        };
    }

    Disk& disk_;
    WalkLevels<Disk, None> levels_;
    bool removed_any_ = false;
};

// Lists every entry below a directory, sorted by path, or nothing once
// there are more than `cap`. Each directory is read to its end before the
// walk goes down into the directories it holds, so a level closed meanwhile
// is only a base to open the next of them from, never read again. Entries
// named ".git", and directories of another file system, are listed but not
// entered; links are listed, never followed.
template <class Disk>
class TreeLister {
public:
    using Dir = typename Disk::Dir;
    using Name = typename Disk::Name;

    TreeLister(Disk& disk, Dir top, FileIdentity identity, std::size_t cap)
        : disk_(disk), volume_(identity.volume), cap_(cap), levels_(disk, std::move(top), {"", identity, {}}) {}

    Result<std::optional<std::vector<TreeEntry>>> run() {
        KAVRI_TRY(list_deepest());
        while (!levels_.empty() && entries_.size() <= cap_) {
            auto& pending = levels_.back().extra.pending;
            if (pending.empty()) {
                levels_.leave();
                continue;
            }
            Below next = std::move(pending.back());
            pending.pop_back();
            KAVRI_TRY(go_down(std::move(next)));
        }
        if (entries_.size() > cap_) return std::optional<std::vector<TreeEntry>>();
        std::sort(entries_.begin(), entries_.end());
        return std::optional(std::move(entries_));
    }

private:
    struct Below {
        Name name;
        FileIdentity identity;
    };
    struct Seen {
        std::string path;  // below the top, "" for the top itself
        FileIdentity identity;
        std::vector<Below> pending;  // its directories still to list
    };

    Status list_deepest() {
        for (;;) {
            auto entry = disk_.next(levels_.top());
            if (!entry) return entry.error();
            if (!*entry) return {};
            auto found = disk_.stat(levels_.top(), **entry);
            if (!found) return found.error();
            // Gone since it was listed: it is not there to lose.
            if (!*found) continue;
            const std::string& above = levels_.back().extra.path;
            const std::string name = disk_.text((*entry)->name);
            (*found)->path = above.empty() ? name : above + "/" + name;
            if ((*found)->kind == EntryKind::Directory && !is_git_store((*entry)->name) &&
                (*found)->identity.volume == volume_)
                levels_.back().extra.pending.push_back({Name((*entry)->name), (*found)->identity});
            entries_.push_back(std::move(**found));
            if (entries_.size() > cap_) return {};
        }
    }

    Status go_down(Below next) {
        KAVRI_TRY(levels_.reopen(still_in_place()));
        const std::string& above = levels_.back().extra.path;
        const std::string name = disk_.text(next.name);
        Seen seen{above.empty() ? name : above + "/" + name, next.identity, {}};
        auto opened = disk_.open_child(levels_.top(), next.name);
        // Opened by its name, it must be the directory that was listed, as
        // any level opened again must be.
        KAVRI_TRY(levels_.enter(std::move(next.name), std::move(seen), std::move(opened), still_in_place()));
        return list_deepest();
    }

    // A level opened by its name must be the directory that was listed there.
    auto still_in_place() {
        return [this](std::size_t depth, const Dir& dir) -> Status {
            auto now = disk_.identity(dir);
            if (!now) return now.error();
            if (*now != levels_[depth].extra.identity) return moved_while_read(quoted_entry(levels_[depth].extra.path));
            return {};
        };
    }

    Disk& disk_;
    std::uint64_t volume_;
    std::size_t cap_;
    WalkLevels<Disk, Seen> levels_;
    std::vector<TreeEntry> entries_;
};

// Empties below `top` as TreeEmptier does; a failure after something was
// removed says that `shown` (the directory as messages name it) is partly
// emptied.
template <class Disk>
Status empty_tree(Disk& disk, typename Disk::Dir top, std::string_view shown) {
    TreeEmptier<Disk> emptier(disk, std::move(top));
    auto emptied = emptier.run();
    if (!emptied && emptier.removed_any()) return emptied.error().leaving(std::string(shown) + " is partly emptied");
    return emptied;
}

}  // namespace kavri
