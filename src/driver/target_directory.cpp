#include "driver/target_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "driver/directory_stream.h"
#include "style/style.h"
#include "utils/output.h"
#include "utils/utf8.h"

namespace kavri {
namespace {

bool metadata_readable(const std::filesystem::path& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

Result<DirectoryStream> open_directory(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Error::from_errno(errno);
    return DirectoryStream(fd);
}

// An entry that cannot be read still means something is there.
Result<bool> has_entries(const std::filesystem::path& dir) {
    auto stream = open_directory(dir);
    if (!stream) return stream.error();
    auto first = stream->next();
    return !first || *first != nullptr;
}

// The components that make a path what it is: repeated and trailing
// separators and "." after the first component do not count.
std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> parts;
    for (const auto& part : path) {
        if (part.empty() || (part == "." && !parts.empty())) continue;
        parts.push_back(part);
    }
    return parts;
}

std::string display_name(const std::filesystem::path& target_dir, const std::filesystem::path& current_dir) {
    const auto parts = components(target_dir);
    if (parts == components(current_dir)) return "Current";
    // A path ending in ".." or at the root has no name of its own.
    if (parts.empty() || parts.back() == ".." || parts.back().has_root_directory())
        return utf8::lossy(target_dir.native());
    return utf8::lossy(parts.back().native());
}

Status cancel() {
    std::string line;
    line.append(style::BOLD).append(style::RED).append("✘").append(style::RESET);
    line.append(" Directory is not empty, Operation Cancelled\n");
    write_err(line);
    return Error::exit_with(1);
}

// Empties a tree without recursion: the levels from the root down to the
// directory being read are kept on an explicit stack, so depth costs heap
// rather than call stack. Only a bounded number of levels stay open; a
// closed level is opened again from the nearest open one above it when the
// walk comes back to it, and listed afresh, which is safe because by then
// everything it listed before is gone except what is kept.
class TreeEmptier {
public:
    explicit TreeEmptier(DirectoryStream root) { levels_.push_back({"", std::move(root)}); }

    Status run() {
        for (;;) {
            auto entry = levels_.back().dir->next();
            if (!entry) return entry.error();
            if (*entry != nullptr) {
                KAVRI_TRY(remove_entry(**entry));
            } else if (levels_.size() > 1) {
                KAVRI_TRY(leave_level());
            } else {
                return {};
            }
        }
    }

private:
    // The root, and the directory being read, must stay open.
    static constexpr std::size_t max_open = 32;

    struct Level {
        std::string name;  // within the level above
        std::optional<DirectoryStream> dir;
    };

    int top_fd() const { return levels_.back().dir->fd(); }

    Result<bool> is_directory(const dirent& entry) const {
        if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
        struct stat status;
        if (::fstatat(top_fd(), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return Error::from_errno(errno);
        return S_ISDIR(status.st_mode);
    }

    Status remove_entry(const dirent& entry) {
        auto directory = is_directory(entry);
        if (!directory) return directory.error();
        const std::string_view name = entry.d_name;
        if (*directory) return name == ".git" ? Status{} : enter(std::string(name));
        if (::unlinkat(top_fd(), entry.d_name, 0) != 0) return Error::from_errno(errno);
        return {};
    }

    // Opens levels_[depth] from the level above it, which must be open.
    Status open_level(std::size_t depth) {
        const int fd = ::openat(levels_[depth - 1].dir->fd(), levels_[depth].name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return Error::from_errno(errno);
        levels_[depth].dir.emplace(fd);
        open_.push_back(depth);
        close_surplus();
        return {};
    }

    Status enter(std::string name) {
        levels_.push_back({std::move(name), std::nullopt});
        return open_level(levels_.size() - 1);
    }

    Status leave_level() {
        const std::string name = std::move(levels_.back().name);
        levels_.pop_back();
        open_.pop_back();
        for (std::size_t depth = open_.back() + 1; depth < levels_.size(); ++depth) KAVRI_TRY(open_level(depth));
        if (::unlinkat(top_fd(), name.c_str(), AT_REMOVEDIR) != 0) return Error::from_errno(errno);
        return {};
    }

    // Closes the level with the fewest trailing zero bits in its depth, the
    // shallowest of them on a tie: open levels then thin out geometrically
    // with the distance from the walk, and coming back up a deep chain
    // reopens O(depth log depth) levels in all.
    void close_surplus() {
        if (open_.size() <= max_open) return;
        const auto victim = std::min_element(open_.begin() + 1, open_.end() - 1, [](std::size_t a, std::size_t b) {
            return std::countr_zero(a) < std::countr_zero(b);
        });
        levels_[*victim].dir.reset();
        open_.erase(victim);
    }

    std::vector<Level> levels_;
    std::vector<std::size_t> open_ = {0};  // depths of the open levels, shallowest first
};

}  // namespace

Status prepare_target_directory(const std::filesystem::path& target_dir, const std::filesystem::path& current_dir,
                                bool yes, bool force, Prompter& prompter) {
    if (!metadata_readable(target_dir)) return {};
    auto not_empty = has_entries(target_dir);
    if (!not_empty) return not_empty.error();
    if (!*not_empty || force) return {};
    if (yes) return cancel();
    auto overwrite = prompter.confirm(display_name(target_dir, current_dir) +
                                      " directory is not empty, do you want to overwrite?");
    if (!overwrite) return overwrite.error();
    return *overwrite ? Status{} : cancel();
}

Status make_target_directory_ready(const std::filesystem::path& target_dir) {
    if (metadata_readable(target_dir)) return clean_directory(target_dir);
    // A directory that cannot be made here is met, and reported, by the writer.
    std::error_code ignored;
    std::filesystem::create_directories(target_dir, ignored);
    return {};
}

Status clean_directory(const std::filesystem::path& dir) {
    auto root = open_directory(dir);
    if (!root) return root.error();
    return TreeEmptier(std::move(*root)).run();
}

}  // namespace kavri
