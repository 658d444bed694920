// A stand-in for a platform family's disk, for the tree walks: a tree held
// in memory, a failure at any step of any path on request, a hook that may
// change the tree before each step, and a count of the directories open at
// once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/file_system.h"
#include "utils/error.h"

namespace kavri::fakes {

struct FakeNode {
    EntryKind kind = EntryKind::File;
    FileIdentity identity;
    std::uint64_t size = 0;
    std::int64_t change_time = 0;
    bool mount = false;    // a directory of another file system, or a link that mounts one
    std::string leads_to;  // where the system takes it all the same, when it is not in place
    std::map<std::string, FakeNode> children;
};

enum class Step { Open, List, Stat, Remove };

class FakeDisk {
public:
    using Name = std::string;
    static constexpr char separator = '/';

    // Counts itself among the open directories while it lives.
    class Dir {
    public:
        Dir(FakeDisk& disk, FakeNode& node, std::string path) : disk_(&disk), node_(&node), path_(std::move(path)) {
            disk_->max_open = std::max(disk_->max_open, ++disk_->open);
        }
        Dir(Dir&& other) noexcept
            : disk_(std::exchange(other.disk_, nullptr)),
              node_(other.node_),
              path_(std::move(other.path_)),
              names_(std::move(other.names_)),
              at_(other.at_),
              listed_(other.listed_) {}
        Dir& operator=(Dir&&) = delete;
        ~Dir() {
            if (disk_) --disk_->open;
        }
        FakeNode& node() const { return *node_; }
        const std::string& path() const { return path_; }

    private:
        friend class FakeDisk;
        FakeDisk* disk_;
        FakeNode* node_;
        std::string path_;
        std::vector<std::string> names_;  // as the listing found them when it started
        std::size_t at_ = 0;
        bool listed_ = false;
    };
    struct Listed {
        std::string_view name;
    };
    struct Emptied {};
    struct Reached {
        EntryKind kind = EntryKind::Other;
        bool mount_point = false;
        std::optional<std::string> leads_to;
    };

    FakeNode root{EntryKind::Directory, {1, 1}, 0, 0, false, {}, {}};
    std::size_t budget = 256;
    bool mounts_visible = true;
    std::set<std::pair<Step, std::string>> failing;            // each fails with "<step> failed"
    std::function<void(Step, const std::string&)> before_step;  // may change the tree
    std::vector<std::string> removed;
    std::size_t open = 0, max_open = 0, opened = 0;

    // Adds `path` ("a/b/c") with its missing parents as directories.
    FakeNode& add(const std::string& path, EntryKind kind = EntryKind::File) {
        FakeNode* node = &root;
        std::size_t start = 0;
        for (;;) {
            const auto end = path.find('/', start);
            FakeNode& child = node->children[path.substr(start, end - start)];
            if (child.identity.index == 0) child.identity = {1, ++last_index_};
            if (end == std::string::npos) {
                child.kind = kind;
                return child;
            }
            child.kind = EntryKind::Directory;
            node = &child;
            start = end + 1;
        }
    }

    FakeNode* find(const std::string& path) {
        FakeNode* node = &root;
        std::size_t start = 0;
        for (;;) {
            const auto end = path.find('/', start);
            const auto found = node->children.find(path.substr(start, end - start));
            if (found == node->children.end()) return nullptr;
            node = &found->second;
            if (end == std::string::npos) return node;
            start = end + 1;
        }
    }

    // Every path below the root, directories too.
    std::vector<std::string> paths() const {
        std::vector<std::string> all;
        collect(root, "", all);
        return all;
    }

    Dir top() { return Dir(*this, root, ""); }

    static std::string text(std::string_view name) { return std::string(name); }
    std::size_t open_budget() const { return budget; }
    bool sees_mounts() const { return mounts_visible; }

    Result<std::optional<Listed>> next(Dir& dir) {
        KAVRI_TRY(step(Step::List, dir.path_));
        if (!dir.listed_) {
            for (const auto& [name, node] : dir.node().children) dir.names_.push_back(name);
            dir.listed_ = true;
        }
        if (dir.at_ == dir.names_.size()) return std::optional<Listed>();
        return std::optional<Listed>(Listed{dir.names_[dir.at_++]});
    }

    Result<Dir> open_again(const Dir& dir) {
        KAVRI_TRY(step(Step::Open, dir.path_));
        return Dir(*this, dir.node(), dir.path_);
    }

    Result<Dir> open_child(const Dir& dir, const Name& name) {
        const std::string path = below(dir, name);
        KAVRI_TRY(step(Step::Open, path));
        const auto found = dir.node().children.find(name);
        if (found == dir.node().children.end()) return Error("no such entry");
        if (found->second.kind != EntryKind::Directory) return Error("not a directory");
        ++opened;
        return Dir(*this, found->second, path);
    }

    static Result<bool> is_mount_point(const Dir& dir) { return dir.node().mount; }
    static Result<FileIdentity> identity(const Dir& dir) { return dir.node().identity; }

    Result<std::optional<TreeEntry>> stat(const Dir& dir, const Listed& listed) {
        KAVRI_TRY(step(Step::Stat, below(dir, listed.name)));
        const auto found = dir.node().children.find(std::string(listed.name));
        if (found == dir.node().children.end()) return std::optional<TreeEntry>();
        const FakeNode& node = found->second;
        const bool directory = node.kind == EntryKind::Directory;
        return std::optional(TreeEntry{{}, node.kind, node.identity, directory ? 0 : node.size,
                                       directory ? 0 : node.change_time});
    }

    Result<Reached> reach(const Dir& dir, const Listed& listed) {
        KAVRI_TRY(step(Step::Stat, below(dir, listed.name)));
        const auto found = dir.node().children.find(std::string(listed.name));
        if (found == dir.node().children.end()) return Error("no such entry");
        const FakeNode& node = found->second;
        Reached reached{node.kind, node.kind != EntryKind::Directory && node.mount, std::nullopt};
        if (!node.leads_to.empty()) reached.leads_to = node.leads_to;
        return reached;
    }

    Result<Dir> enter(const Dir& dir, const Listed& listed, Reached&&) { return open_child(dir, Name(listed.name)); }

    Status remove(const Dir& dir, const Listed& listed, Reached&&) { return remove_below(dir, Name(listed.name)); }

    static Emptied done_with(Dir&& dir) {
        const Dir closed = std::move(dir);
        return {};
    }

    Status remove_directory(const Dir& parent, const Name& name, Emptied&&) {
        const auto found = parent.node().children.find(name);
        if (found != parent.node().children.end() && !found->second.children.empty())
            return Error("Directory not empty");
        return remove_below(parent, name);
    }

private:
    static const char* step_name(Step at) {
        constexpr const char* names[] = {"open", "list", "stat", "remove"};
        return names[static_cast<int>(at)];
    }

    Status step(Step at, const std::string& path) {
        if (before_step) before_step(at, path);
        if (failing.contains({at, path})) return Error(std::string(step_name(at)) + " failed");
        return {};
    }

    static std::string below(const Dir& dir, std::string_view name) {
        return dir.path_.empty() ? std::string(name) : dir.path_ + "/" + std::string(name);
    }

    Status remove_below(const Dir& dir, const Name& name) {
        const std::string path = below(dir, name);
        KAVRI_TRY(step(Step::Remove, path));
        if (dir.node().children.erase(name) == 0) return Error("no such entry");
        removed.push_back(path);
        return {};
    }

    static void collect(const FakeNode& node, const std::string& path, std::vector<std::string>& all) {
        for (const auto& [name, child] : node.children) {
            const std::string child_path = path.empty() ? name : path + "/" + name;
            all.push_back(child_path);
            collect(child, child_path, all);
        }
    }

    std::uint64_t last_index_ = 1;
};

}  // namespace kavri::fakes
