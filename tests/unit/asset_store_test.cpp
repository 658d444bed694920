/*
 * Checks that the asset store finds files by exact path and lists them depth first, sorted by name
 * within each directory. The first tests build small stores by hand, where order and bytes are
 * known in full. The later ones read the embedded tree, first for its size and order, then against
 * the templates directory on disk, so they depend on the source tree being present when they run.
 * A lookup gives an optional view, which the tests check before they read through it.
 */
#include "assets/asset_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kavri {
namespace {

using namespace std::string_view_literals;

// Given out of order on purpose: the store sorts its records itself.
AssetStore fixture_store() {
    // Each call builds a new store, so no test depends on another. The records include a template
    // and its -ts twin, whose names share a prefix and so show how directories are ordered.
    return AssetStore({
        {"template-preact/src/main.jsx", "preact main"},
        {"_assets_/styles.css", "body {}"},
        {"template-preact-ts/src/main.tsx", "preact-ts main"},
        {"template-preact/index.html", "preact index"},
        {"template-vue/index.html", "vue index"},
        {"template-preact-ts/index.html", "preact-ts index"},
        {"_assets_/kavri.svg", "<svg/>"},
        {"_base_/src-kavri/build.rs", "fn main() {}"},
    });
}

TEST(AssetStoreLookup, FindsOnlyTheExactPathWithBackslashesAsSlashes) {
    const auto store = fixture_store();
    EXPECT_EQ(store.asset_get("_assets_/styles.css"), "body {}"sv);
    EXPECT_EQ(store.asset_get("_assets_\\styles.css"), "body {}"sv);
    EXPECT_EQ(store.asset_get("template-preact\\src\\main.jsx"), "preact main"sv);
    // None of these is repaired into a match: a leading slash, another case, a trailing space and
    // a "." component all miss, and a directory is not an asset, with or without its slash.
    for (const auto missing : {"/_assets_/styles.css", "_ASSETS_/STYLES.CSS", "_assets_/styles.css ", "template-vue",
                               "template-vue/", "_assets_/./styles.css", "", "_assets_"})
        EXPECT_EQ(store.asset_get(missing), std::nullopt) << missing;
}

TEST(AssetStoreLookup, GivesTheStoresOwnBytes) {
    // The length is given because the fourth byte is zero; built from the literal alone, the view
    // would end after three bytes. Static storage keeps the bytes alive for the pointer comparison
    // below.
    static constexpr std::string_view bytes("\xEF\xBB\xBF\0\xFF", 5);
    const AssetStore store({{"a/b", bytes}});
    const auto found = store.asset_get("a/b");
    ASSERT_TRUE(found);
    // Equal pointers show that the lookup hands out a view of the bytes the store was given, not
    // of a copy.
    EXPECT_EQ(found->data(), bytes.data());
    EXPECT_EQ(found->size(), bytes.size());
}

// Names are compared one path component at a time, so "template-preact" comes before
// "template-preact-ts". Comparing whole strings would reverse them, because "-" sorts before "/".
TEST(AssetStoreListing, WalksDepthFirstWithEachDirectorySortedByName) {
    const std::vector<std::string_view> expected = {
        "_assets_/kavri.svg",
        "_assets_/styles.css",
        "_base_/src-kavri/build.rs",
        "template-preact/index.html",
        "template-preact/src/main.jsx",
        "template-preact-ts/index.html",
        "template-preact-ts/src/main.tsx",
        "template-vue/index.html",
    };
    EXPECT_EQ(fixture_store().asset_paths(), expected);
}

TEST(AssetStoreListing, MixesFilesAndDirectoriesByName) {
    const AssetStore store({{"t/b", ""}, {"t/a/z", ""}, {"t/c/y", ""}, {"t/a.txt", ""}, {"t/B", ""}});
    // The directory "a" stands before "a.txt" as the shorter name, although "t/a.txt" is the
    // smaller string ("." sorts before "/"). "B" comes first because bytes are compared and
    // capitals precede small letters.
    const std::vector<std::string_view> expected = {"t/B", "t/a/z", "t/a.txt", "t/b", "t/c/y"};
    EXPECT_EQ(store.asset_paths(), expected);
}

// The paths below one top directory, in the order of the list. The slash added to the name keeps
// "template-preact" from also collecting "template-preact-ts/...".
std::vector<std::string> tree_paths(const std::vector<std::string_view>& paths, std::string_view tree) {
    std::vector<std::string> found;
    for (const auto path : paths)
        if (path.starts_with(std::string(tree) + "/")) found.emplace_back(path);
    return found;
}

TEST(EmbeddedAssets, ListsTheWholeTreeDepthFirst) {
    const auto& paths = embedded_assets().asset_paths();
    // The count is exact, so adding or removing a template file means changing it here.
    ASSERT_EQ(paths.size(), 243u);
    EXPECT_EQ(paths.front(), "_assets_/kavri.svg");
    EXPECT_EQ(paths.back(), "template-yew/styles.css");
    for (const auto path : paths) EXPECT_TRUE(embedded_assets().asset_get(path)) << path;
}

TEST(EmbeddedAssets, ListsEachTemplateBeforeItsTypeScriptTwin) {
    const auto& paths = embedded_assets().asset_paths();
    // A copy sorted as plain strings, to contrast with the store's own order.
    std::vector<std::string_view> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    for (const auto name : {"preact", "react", "solid", "svelte", "vanilla", "vue"}) {
        const std::string plain = std::string("template-") + name;
        const std::string twin = plain + "-ts";
        const auto listed_plain = tree_paths(paths, plain);
        const auto listed_twin = tree_paths(paths, twin);
        ASSERT_FALSE(listed_plain.empty()) << plain;
        ASSERT_FALSE(listed_twin.empty()) << twin;
        const auto position = [](const std::vector<std::string_view>& list, const std::string& path) {
            return std::find(list.begin(), list.end(), path) - list.begin();
        };
        // The last file of the plain template precedes the first of its twin, so the two blocks do
        // not interleave.
        EXPECT_LT(position(paths, listed_plain.back()), position(paths, listed_twin.front())) << name;
        // Plain string order puts the twin first. This shows that the check above can tell the two
        // orders apart.
        EXPECT_LT(position(sorted, tree_paths(sorted, twin).back()),
                  position(sorted, tree_paths(sorted, plain).front()))
            << name;
    }
}

// The tree is stored with each run of bytes once (an icon that the .icns
// carries is not stored again), so every file is checked against its source.
TEST(EmbeddedAssets, HoldsEveryTemplateFileAsItIsOnDisk) {
    const std::filesystem::path root = std::filesystem::path(KAVRI_SOURCE_DIR) / "templates";
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        // Binary mode keeps line endings and other bytes as they are on disk.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The generic form separates with "/" on each platform, as the stored paths do.
        const auto path = std::filesystem::relative(entry.path(), root).generic_string();
        const auto embedded = embedded_assets().asset_get(path);
        ASSERT_TRUE(embedded) << path;
        // Compared inside EXPECT_TRUE so that a mismatch reports the path and not the contents of
        // a whole file.
        EXPECT_TRUE(*embedded == bytes) << path;
    }
    // Each file on disk was found above, so equal counts mean that the store lists nothing beyond
    // them.
    EXPECT_EQ(files, embedded_assets().asset_paths().size());
}

}  // namespace
}  // namespace kavri
