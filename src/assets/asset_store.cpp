/*
 * Keeps one set of file records in two orders: by path bytes, so that a lookup can search by
 * halves, and as a list of paths in directory-walk order. Both hold views only, so the text they
 * point to has to stay alive elsewhere. The embedded store is built on first use over the blob
 * that the build wrote.
 */
#include "assets/asset_store.h"

#include <algorithm>
#include <string>

#include "utils/small_sort.h"

namespace kavri {
namespace {

// Orders paths as a depth-first walk with sorted entries visits them:
// component by component, so "a/x" comes before "a-b/y" although "-"
// sorts before "/" as a byte.
bool listing_before(std::string_view a, std::string_view b) {
    while (true) {
        const auto a_end = a.find('/');
        const auto b_end = b.find('/');
        const auto a_name = a.substr(0, a_end);
        const auto b_name = b.substr(0, b_end);
        if (a_name != b_name) return a_name < b_name;
        // The components so far are equal and at least one path ends here: the one that ends comes
        // first, so "a" precedes "a/x". Two equal paths give false, as a sort's ordering requires.
        if (a_end == std::string_view::npos || b_end == std::string_view::npos)
            return a_end == std::string_view::npos && b_end != std::string_view::npos;
        a.remove_prefix(a_end + 1);
        b.remove_prefix(b_end + 1);
    }
}

}  // namespace

AssetStore::AssetStore(std::vector<AssetRecord> records) : records_(std::move(records)) {
    small_sort(records_.begin(), records_.end(),
               [](const AssetRecord& a, const AssetRecord& b) { return a.path < b.path; });
    for (const auto& record : records_) listing_.push_back(record.path);
    small_sort(listing_.begin(), listing_.end(), listing_before);
}

std::optional<std::string_view> AssetStore::asset_get(std::string_view path) const {
    // Most lookups carry no backslash and need no copy of the path.
    std::string with_slashes;
    if (path.find('\\') != std::string_view::npos) {
        with_slashes = path;
        std::replace(with_slashes.begin(), with_slashes.end(), '\\', '/');
        // The view now points into the local copy, which is therefore declared outside this block
        // and lives through the search.
        path = with_slashes;
    }
    const auto found =
        std::lower_bound(records_.begin(), records_.end(), path,
                         [](const AssetRecord& record, std::string_view wanted) { return record.path < wanted; });
    // The search yields the first path not less than the wanted one, which may be a later path or
    // the end. An empty file still gives a value, an empty view, unlike a path that is not found.
    if (found == records_.end() || found->path != path) return std::nullopt;
    return found->bytes;
}

const AssetStore& embedded_assets() {
    static const AssetStore store([] {
        std::vector<AssetRecord> records;
        records.reserve(embedded_entry_count);
        for (std::size_t i = 0; i < embedded_entry_count; ++i) {
            const EmbeddedEntry& entry = embedded_entries[i];
            records.push_back({{embedded_blob + entry.path_offset, entry.path_size},
                               {embedded_blob + entry.bytes_offset, entry.bytes_size}});
        }
        return records;
    }());
    return store;
}

}  // namespace kavri
