// Rendering and manifest parsing at growing sizes; the reported complexity
// should stay linear.
#include <benchmark/benchmark.h>

#include <string>

#include "template/manifest.h"
#include "utils/lte/lte.h"

namespace {

// template_of uses package_name and v1, nested_template_of uses with_global_kavri at every level.
// Renaming a key here means changing those templates too.
const kavri::lte::TemplateContext CONTEXT = {
    {"package_name", "my-app"}, {"with_global_kavri", "true"}, {"v1", "false"}, {"dev_url", "http://localhost:1420"}};

// Alternates a variable (one tag) and an if block (three tags) with about
// 100 bytes of text per tag, so 10,000 tags make about 1 MiB.
std::string template_of(std::size_t tags) {
    const std::string text(180, 'x');
    std::string out;
    // Each pass adds four tags, so the count is rounded up to a multiple of 4: 625 asked for gives
    // 157 passes and 628 tags. A pass is 418 bytes long, which makes 1,045,000 bytes for 10,000
    // tags.
    for (std::size_t made = 0; made < tags; made += 4)
        out += text + "{% package_name %}\n" + text + "{% if v1 %}one{% else %}two{% endif %}\n";
    return out;
}

// Opens all blocks before closing any, so the innermost text lies `depth` blocks deep. The length
// still grows in proportion to the depth.
std::string nested_template_of(std::size_t depth) {
    std::string out;
    for (std::size_t i = 0; i < depth; ++i) out += "{% if with_global_kavri %}x";
    for (std::size_t i = 0; i < depth; ++i) out += "{% endif %}";
    return out;
}

std::string manifest_of(std::size_t lines) {
    std::string out =
        "beforeDevCommand = {% pkg_manager_run_command %} dev # start\ndevUrl = http://localhost:1420\n[files]\n";
    // Counting starts at 3 because the header above already holds three lines: 625 lines means
    // asset3 to asset624. The number keeps the keys distinct.
    for (std::size_t i = 3; i < lines; ++i) out += "asset" + std::to_string(i) + ".css = src/assets/style.css\n";
    return out;
}

// Shared by both render benchmarks. The caller builds the text beforehand, so building it isn't
// timed.
void run_render(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto result = kavri::lte::render(text, CONTEXT);
        if (!result) state.SkipWithError(result.error().message().c_str());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // Complexity is fitted against the tag count or depth, so the size in bytes is reported
    // separately.
    state.counters["input_bytes"] = static_cast<double>(text.size());
    state.SetComplexityN(state.range(0));
}

void BM_RenderTags(benchmark::State& state) {
    run_render(state, template_of(state.range(0)));
}
void BM_RenderNested(benchmark::State& state) {
    run_render(state, nested_template_of(state.range(0)));
}

// The argument is a number of lines, not bytes, and complexity is fitted against it.
void BM_ParseManifest(benchmark::State& state) {
    const std::string text = manifest_of(state.range(0));
    for (auto _ : state) {
        auto result = kavri::parse_manifest(text);
        if (!result) state.SkipWithError(result.error().message().c_str());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["input_bytes"] = static_cast<double>(text.size());
    state.SetComplexityN(state.range(0));
}

// Runs at both bounds and the powers of 4 between them: 625, 1024, 4096 and 10,000.
BENCHMARK(BM_RenderTags)->RangeMultiplier(4)->Range(625, 10'000)->Complexity();
// Each level has an opening and a closing tag, so the deepest input holds 200,000 tags.
BENCHMARK(BM_RenderNested)->RangeMultiplier(4)->Range(625, 100'000)->Complexity();
BENCHMARK(BM_ParseManifest)->RangeMultiplier(4)->Range(625, 10'000)->Complexity();

}  // namespace

BENCHMARK_MAIN();
