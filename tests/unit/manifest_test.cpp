/*
 * Feeds manifest texts to parse_manifest and compares either the whole Manifest or the error
 * message. Small builders make an expected value with just the fields a case is about, and the
 * rest stay at their defaults, so a field that the parser sets by mistake also fails the
 * comparison. describe spells out both sides when they differ.
 */
#include "template/manifest.h"

#include <gtest/gtest.h>

namespace kavri {
namespace {

struct Case {
    std::string text;
    Manifest expected;
    std::string error;  // when not empty, the parse fails with it instead
};

// The files are optional because a known key inside the section still sets its field; such cases
// expect both a URL and file entries.
Manifest with_dev_url(std::string url, std::map<std::string, std::string> files = {}) {
    Manifest manifest;
    manifest.dev_url = std::move(url);
    manifest.files = std::move(files);
    return manifest;
}

Manifest with_files(std::map<std::string, std::string> files) {
    Manifest manifest;
    manifest.files = std::move(files);
    return manifest;
}

Manifest with_global_kavri(bool value) {
    Manifest manifest;
    manifest.with_global_kavri = value;
    return manifest;
}

Manifest frontend_dist(std::string dist) {
    Manifest manifest;
    manifest.frontend_dist = std::move(dist);
    return manifest;
}

Manifest before_dev(std::string command) {
    Manifest manifest;
    manifest.before_dev_command = std::move(command);
    return manifest;
}

std::string describe(const Manifest& m) {
    // An unset field prints as a bare dash and a set one in quotes, so a missing value can be told
    // from an empty one or from a literal "-".
    auto field = [](const std::optional<std::string>& value) { return value ? '"' + *value + '"' : "-"; };
    std::string out = "beforeDev=" + field(m.before_dev_command) + " beforeBuild=" + field(m.before_build_command) +
                      " devUrl=" + field(m.dev_url) + " frontendDist=" + field(m.frontend_dist) +
                      " global=" + (m.with_global_kavri ? (*m.with_global_kavri ? "yes" : "no") : "-") + " files:";
    for (const auto& [name, target] : m.files) out += " " + name + "->" + target;
    return out;
}

TEST(ParseManifest, Cases) {
    // Template tags pass through the parser as plain text; they are not rendered here.
    const std::string run = "{% pkg_manager_run_command %}";
    Manifest full;
    full.before_dev_command = run + " dev";
    full.before_build_command = "{% if v1 %}a{% else %}b{% endif %}";
    full.dev_url = "http://localhost:1420";
    full.frontend_dist = "../dist";
    full.with_global_kavri = true;
    full.files = {{"styles.css", "src/styles.css"}, {"kavri.svg", "public/kavri.svg"}};

    const Case cases[] = {
        {"", {}, ""},
        {"\n\n  \n", {}, ""},
        {"beforeDevCommand = " + run +
             " dev\nbeforeBuildCommand = {% if v1 %}a{% else %}b{% endif %}\n"
             "devUrl = http://localhost:1420\nfrontendDist = ../dist\nwithGlobalKavri = true\n[files]\n"
             "styles.css = src/styles.css\nkavri.svg = public/kavri.svg\n",
         full, ""},
        // Trimming, comments and the second "=".
        {"devUrl = ../src", with_dev_url("../src"), ""},
        {"  frontendDist=../dist  ", frontend_dist("../dist"), ""},
        {"\xE3\x80\x80"
         "frontendDist\xC2\xA0=\xE2\x80\x83../dist\xE3\x80\x80",
         frontend_dist("../dist"), ""},
        {"beforeDevCommand = a # b", before_dev("a"), ""},
        {"beforeDevCommand = a=b", before_dev("a"), ""},
        {"# devUrl = x", {}, ""},
        {"[files] # shared assets\nstyles.css = src/styles.css", with_files({{"styles.css", "src/styles.css"}}), ""},
        // Lines without "=" and unknown section headers are ignored.
        {"just words", {}, ""},
        {"[files]\njust words", {}, ""},
        {"[other]\nstyles.css = src/styles.css\ndevUrl = x", with_dev_url("x"), ""},
        {"[FILES]\nstyles.css = src/styles.css", {}, ""},
        // The section starts at "[files]" and never ends; known keys still set their field.
        {"styles.css = src/styles.css\n[files]", {}, ""},
        {"[files]\nstyles.css = src/styles.css\ndevUrl = x\n[other]\na.css = b.css",
         with_dev_url("x", {{"styles.css", "src/styles.css"}, {"a.css", "b.css"}}), ""},
        // Later values replace earlier ones.
        {"devUrl = a\ndevUrl = b", with_dev_url("b"), ""},
        {"[files]\na.css = one\na.css = two", with_files({{"a.css", "two"}}), ""},
        {"devUrl = x\r\n[files]\r\na.css = b.css\r\n", with_dev_url("x", {{"a.css", "b.css"}}), ""},
        {"withGlobalKavri = false", with_global_kavri(false), ""},
        {"[files]\nwithGlobalKavri = true", with_global_kavri(true), ""},
        // Errors, with line numbers counted over every piece between line feeds.
        {"a\nb\n= x", {}, "parsing manifest: key is empty in line 3"},
        {"=", {}, "parsing manifest: key is empty in line 1"},
        {"x =", {}, "parsing manifest: value is empty in line 1"},
        {"\r\nx = # y", {}, "parsing manifest: value is empty in line 2"},
        {"x = = y", {}, "parsing manifest: value is empty in line 1"},
        {"devUrl = a\n\n\n\n[files]\nstyles.css =\n", {}, "parsing manifest: value is empty in line 6"},
        {"withGlobalKavri = True", {}, "provided string was not `true` or `false`"},
        {"withGlobalKavri = yes\n= x", {}, "provided string was not `true` or `false`"},
        {"x =\n= y", {}, "parsing manifest: value is empty in line 1"},
    };
    for (const auto& c : cases) {
        const auto result = parse_manifest(c.text);
        if (c.error.empty()) {
            // ASSERT leaves the test here, because the next line dereferences the result and may
            // do so only on success.
            ASSERT_TRUE(result.ok()) << c.text << ": " << result.error().message();
            EXPECT_EQ(*result, c.expected)
                << c.text << "\n got " << describe(*result) << "\n want " << describe(c.expected);
        } else {
            // The same guard the other way round: error() may be asked only when the parse has
            // failed.
            ASSERT_FALSE(result.ok()) << c.text;
            EXPECT_EQ(result.error().message(), c.error) << c.text;
        }
    }
}

}  // namespace
}  // namespace kavri
