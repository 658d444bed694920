// Cutting a pasted text into grapheme clusters and measuring its columns,
// at growing sizes up to 1 MiB; the reported complexity should stay linear.
#include <benchmark/benchmark.h>

#include <string>

#include "prompt/text_width.h"
#include "utils/grapheme.h"

namespace {

// ASCII words with accented letters, combining marks, CJK, flags and an
// emoji family, repeated to about `bytes`.
std::string pasted_text(std::size_t bytes) {
    // Covers UTF-8 sequences of one to four bytes, and clusters of several code points: a letter
    // with a combining mark, a flag of two regional indicators, a family held together by U+200D.
    const std::string piece =
        "my-app caf\u00E9 e\u0301t\u00E9 \u65E5\u672C \U0001F1EF\U0001F1F5 "
        "\U0001F468\u200D\U0001F469\u200D\U0001F467 \uD55C\uAE00 ";
    // Whole pieces are appended, so no character is cut and the result can exceed `bytes` by less
    // than one piece.
    std::string out;
    while (out.size() < bytes) out += piece;
    return out;
}

void BM_NextBreaks(benchmark::State& state) {
    const std::string text = pasted_text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::size_t clusters = 0;
        // Each break found is the start of the next search, so the loop ends only if every call
        // moves forward.
        for (std::size_t at = 0; at < text.size(); at = kavri::unicode::next_grapheme_break(text, at)) ++clusters;
        // Keeps the compiler from dropping the count, and the loop with it, as unused.
        benchmark::DoNotOptimize(clusters);
    }
    // Throughput uses the real text size, while the complexity fit below uses the requested one.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(state.range(0));
}

void BM_PreviousBreaks(benchmark::State& state) {
    const std::string text = pasted_text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::size_t clusters = 0;
        // The mirror of the forward walk: it starts past the last byte and stops at 0, so each
        // call must return a smaller position.
        for (std::size_t at = text.size(); at > 0; at = kavri::unicode::previous_grapheme_break(text, at)) ++clusters;
        benchmark::DoNotOptimize(clusters);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(state.range(0));
}

void BM_DisplayWidth(benchmark::State& state) {
    const std::string text = pasted_text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(kavri::prompt::display_width(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(state.range(0));
}

// Runs at 4096, 65,536 and 1,048,576 bytes, each 16 times the last.
BENCHMARK(BM_NextBreaks)->RangeMultiplier(16)->Range(4 << 10, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_PreviousBreaks)->RangeMultiplier(16)->Range(4 << 10, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_DisplayWidth)->RangeMultiplier(16)->Range(4 << 10, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
