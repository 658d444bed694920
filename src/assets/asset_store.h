// The template tree that is built into the program: files looked up by their
// exact path, and the list of all paths in a depth-first, name-sorted walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kavri {

struct AssetRecord {
    std::string_view path;
    std::string_view bytes;
};

class AssetStore {
public:
    // The records need not be sorted; the views must outlive the store.
    explicit AssetStore(std::vector<AssetRecord> records);

    // The bytes of the file at exactly this path ("\" is read as "/").
    std::optional<std::string_view> asset_get(std::string_view path) const;

    // Every path, depth first, the entries of each directory sorted by name.
    const std::vector<std::string_view>& asset_paths() const { return listing_; }

private:
    std::vector<AssetRecord> records_;  // sorted by path in byte order
    std::vector<std::string_view> listing_;
};

// The store built from the templates/ tree of this build.
const AssetStore& embedded_assets();

// Written by the build from templates/: every path and file, one after
// another in one blob, and where each lies in it, sorted by path in byte order.
struct EmbeddedEntry {
    std::uint32_t path_offset, path_size, bytes_offset, bytes_size;
};
extern const char embedded_blob[];
extern const EmbeddedEntry embedded_entries[];
extern const std::size_t embedded_entry_count;

}  // namespace kavri
