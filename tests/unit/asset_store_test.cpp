/*
 * Checks path lookup and listing order on small stores built in place, then on the embedded tree,
 * which is compared byte for byte with the templates directory on disk. The last tests pull icons
 * out of that tree and walk their PNG, ICO and ICNS structure through a few small readers. The
 * integer readers do no bounds checks of their own, so each caller establishes the size first,
 * mostly with ASSERT macros that end the test before a read past the end.
 */
#include "assets/asset_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavri {
namespace {

using namespace std::string_view_literals;

// Given out of order on purpose: the store sorts its records itself.
AssetStore fixture_store() {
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
    // Apart from backslashes nothing is normalised: a leading slash, other case, a trailing space
    // or a "." component each miss. A directory is not an asset either, with or without its slash.
    for (const auto missing : {"/_assets_/styles.css", "_ASSETS_/STYLES.CSS", "_assets_/styles.css ", "template-vue",
                               "template-vue/", "_assets_/./styles.css", "", "_assets_"})
        EXPECT_EQ(store.asset_get(missing), std::nullopt) << missing;
}

TEST(AssetStoreLookup, GivesTheStoresOwnBytes) {
    // The explicit length 5 keeps the bytes from the NUL on; without it the view would stop there
    // and hold 3. Static storage keeps the address valid for the pointer comparison below.
    static constexpr std::string_view bytes("\xEF\xBB\xBF\0\xFF", 5);
    const AssetStore store({{"a/b", bytes}});
    const auto found = store.asset_get("a/b");
    ASSERT_TRUE(found);
    // Equal addresses, not just equal contents, show that the lookup hands back a view of the
    // given bytes and not of a copy.
    EXPECT_EQ(found->data(), bytes.data());
    EXPECT_EQ(found->size(), bytes.size());
}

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
    // Names are compared one path component at a time, by byte value. "B" (0x42) comes before "a"
    // (0x61), and directory "a" before file "a.txt" because it is a prefix of it. Sorting whole
    // paths would swap those two, since "." (0x2E) is below "/" (0x2F).
    const std::vector<std::string_view> expected = {"t/B", "t/a/z", "t/a.txt", "t/b", "t/c/y"};
    EXPECT_EQ(store.asset_paths(), expected);
}

// Keeps the order of the input, which the callers rely on when they take the first and last path
// of a tree. The added slash keeps "template-preact" from also matching
// "template-preact-ts/index.html".
std::vector<std::string> tree_paths(const std::vector<std::string_view>& paths, std::string_view tree) {
    std::vector<std::string> found;
    for (const auto path : paths)
        if (path.starts_with(std::string(tree) + "/")) found.emplace_back(path);
    return found;
}

TEST(EmbeddedAssets, ListsTheWholeTreeDepthFirst) {
    const auto& paths = embedded_assets().asset_paths();
    // Fatal on a mismatch, so front() and back() below never run on an empty list.
    ASSERT_EQ(paths.size(), 243u);
    EXPECT_EQ(paths.front(), "_assets_/kavri.svg");
    EXPECT_EQ(paths.back(), "template-yew/styles.css");
    for (const auto path : paths) EXPECT_TRUE(embedded_assets().asset_get(path)) << path;
}

TEST(EmbeddedAssets, ListsEachTemplateBeforeItsTypeScriptTwin) {
    const auto& paths = embedded_assets().asset_paths();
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
        // Each tree's paths keep their listing order, so the last plain path standing before the
        // first twin path puts the whole plain tree ahead of the twin.
        EXPECT_LT(position(paths, listed_plain.back()), position(paths, listed_twin.front())) << name;
        // The contrast case: sorting whole strings gives the reverse, because "-" (0x2D) is below
        // "/" (0x2F), so "template-vue-ts/" sorts before "template-vue/". A store that merely
        // sorted its paths would fail the check above.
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
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // generic_string() gives forward slashes on every platform, the form in which the store
        // lists its paths.
        const auto path = std::filesystem::relative(entry.path(), root).generic_string();
        const auto embedded = embedded_assets().asset_get(path);
        ASSERT_TRUE(embedded) << path;
        // Compared inside EXPECT_TRUE so that a failure prints the path rather than the contents
        // of a binary file.
        EXPECT_TRUE(*embedded == bytes) << path;
    }
    // Every file on disk was found above, so equal counts also rule out embedded paths that have
    // no source file.
    EXPECT_EQ(files, embedded_assets().asset_paths().size());
}


// The native shell's icons, read as the tools that take them read them.
constexpr std::string_view kIcons = "_base_/src-kavri/icons/";

// A missing icon is recorded as a failure and yields an empty view. ASSERT macros need a void
// function, so the callers' own size and header checks are what stop the test.
std::string_view icon(std::string_view name) {
    const auto bytes = embedded_assets().asset_get(std::string(kIcons) + std::string(name));
    EXPECT_TRUE(bytes) << name;
    return bytes.value_or(std::string_view());
}

// Needs four readable bytes from `at`. The cast to unsigned char stops bytes from 0x80 up from
// being sign-extended over the higher bits. Bytes 00 00 02 00 give 512.
std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Starts from the last byte, the most significant one; `width` may be at most 4. Bytes 00 00 01 00
// give 0x10000.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colour = 0;
};

// The header of a PNG file: the signature, then IHDR as its first chunk.
std::optional<PngHeader> png_header(std::string_view png) {
    // 33 bytes are the 8-byte signature plus a whole IHDR chunk: length 4, type 4, data 13,
    // checksum 4. The data therefore starts at 16, and the reads below stay in bounds.
    if (png.size() < 33 || png.substr(0, 8) != "\x89PNG\r\n\x1a\n"sv || png.substr(12, 4) != "IHDR"sv) return std::nullopt;
    return PngHeader{big_endian(png, 16), big_endian(png, 20), static_cast<unsigned char>(png[24]),
                     static_cast<unsigned char>(png[25])};
}

// Colour type 6 (8-bit RGBA) for the images the framework's tools read
// pixel by pixel, which some of them take in no other form; the Windows
// package logos, which only Windows' own decoder reads, may also be 8-bit
// palette images (type 3).
TEST(EmbeddedAssets, IconsArePngFilesOfTheirNamedSizeInAFormTheirReadersTake) {
    struct Icon {
        std::string_view name;
        std::uint32_t side;
        bool palette_allowed;
    };
    static constexpr Icon icons[] = {
        {"32x32.png", 32, false},           {"128x128.png", 128, false},
        {"128x128@2x.png", 256, false},     {"icon.png", 512, false},
        {"StoreLogo.png", 50, true},        {"Square30x30Logo.png", 30, true},
        {"Square44x44Logo.png", 44, true},  {"Square71x71Logo.png", 71, true},
        {"Square89x89Logo.png", 89, true},  {"Square107x107Logo.png", 107, true},
        {"Square142x142Logo.png", 142, true}, {"Square150x150Logo.png", 150, true},
        {"Square284x284Logo.png", 284, true}, {"Square310x310Logo.png", 310, true},
    };
    for (const auto& [name, side, palette_allowed] : icons) {
        const auto header = png_header(icon(name));
        ASSERT_TRUE(header) << name;
        EXPECT_EQ(header->width, side) << name;
        EXPECT_EQ(header->height, side) << name;
        EXPECT_EQ(header->depth, 8) << name;
        EXPECT_TRUE(header->colour == 6 || (palette_allowed && header->colour == 3)) << name << ": " << header->colour;
    }
}

// Windows takes PNG images in an .ico; the three sizes that are also icon
// files are those files, which the tree stores once.
TEST(EmbeddedAssets, IcoHoldsPngImagesOfTheSizesItsDirectorySays) {
    const auto ico = icon("icon.ico");
    ASSERT_GE(ico.size(), 6u);
    ASSERT_EQ(little_endian(ico, 0, 4), 0x10000u);  // reserved 0, type 1 (icon)
    const std::size_t count = little_endian(ico, 4, 2);
    std::vector<std::uint32_t> sides;
    for (std::size_t i = 0; i < count; ++i) {
        // A 6-byte header is followed by 16-byte entries, so the third entry starts at 38.
        const std::size_t entry = 6 + 16 * i;
        ASSERT_LE(entry + 16, ico.size());
        // The side is stored in one byte, which cannot hold 256; zero stands for it.
        const std::uint32_t side = static_cast<unsigned char>(ico[entry]) ? static_cast<unsigned char>(ico[entry]) : 256;
        const std::size_t size = little_endian(ico, entry + 8, 4), offset = little_endian(ico, entry + 12, 4);
        ASSERT_LE(offset + size, ico.size()) << side;
        const auto image = ico.substr(offset, size);
        const auto header = png_header(image);
        ASSERT_TRUE(header) << side;
        EXPECT_EQ(header->width, side);
        EXPECT_EQ(header->height, side);
        EXPECT_EQ(header->colour, 6) << side;
        // Sides 64, 48 and 16 match no row here, so only their headers are checked.
        for (const auto& [file_side, file] :
             {std::pair{256u, "128x128@2x.png"sv}, {128u, "128x128.png"sv}, {32u, "32x32.png"sv}}) {
            if (file_side == side) {
                EXPECT_EQ(image, icon(file)) << file;
            }
        }
        sides.push_back(side);
    }
    EXPECT_EQ(sides, (std::vector<std::uint32_t>{256, 128, 64, 48, 32, 16}));
}

// macOS reads the 512, 256 and 128 pixel images of an .icns as PNG (ic09,
// ic08, ic07), and the 32 and 16 pixel ones as run-length images with
// masks; the PNG ones are the icon files, stored once: they point into the
// .icns.
TEST(EmbeddedAssets, IcnsHoldsTheIconFilesAsItsLargeImages) {
    const auto icns = icon("icon.icns");
    ASSERT_GE(icns.size(), 8u);
    ASSERT_EQ(icns.substr(0, 4), "icns"sv);
    ASSERT_EQ(big_endian(icns, 4), icns.size());
    std::vector<std::string_view> types;
    for (std::size_t at = 8; at < icns.size();) {
        ASSERT_LE(at + 8, icns.size());
        const auto type = icns.substr(at, 4);
        const std::size_t length = big_endian(icns, at + 4);
        // The length counts the entry's own 8-byte header. A smaller value would make `length - 8`
        // wrap around, and zero would keep the loop from advancing.
        ASSERT_GE(length, 8u);
        ASSERT_LE(at + length, icns.size()) << type;
        const auto data = icns.substr(at + 8, length - 8);
        for (const auto& [png_type, file] : {std::pair{"ic09"sv, "icon.png"sv}, {"ic08"sv, "128x128@2x.png"sv},
                                             {"ic07"sv, "128x128.png"sv}}) {
            if (type != png_type) continue;
            EXPECT_EQ(data, icon(file)) << type;
            // Equal bytes could still be a second copy; an address inside the .icns shows that the
            // storage is shared.
            EXPECT_TRUE(icon(file).data() >= icns.data() && icon(file).data() < icns.data() + icns.size()) << file;
        }
        types.push_back(type);
        at += length;
    }
    EXPECT_EQ(types, (std::vector<std::string_view>{"is32", "s8mk", "il32", "l8mk", "ic09", "ic07", "ic08"}));
}

}  // namespace
}  // namespace kavri
