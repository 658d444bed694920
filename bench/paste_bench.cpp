// Typed and pasted input at growing sizes, from the bytes a terminal
// delivers (in reads of 4 KiB) to the text prompt's line: decoding and
// editing should stay linear, so that a 1 MiB paste takes a moment.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "prompt/key_queue.h"
#include "prompt/text_prompt.h"

namespace {

using namespace kavri::prompt;

constexpr std::size_t read_size = 4096;

void take_input(benchmark::State& state, const std::string& input) {
    for (auto _ : state) {
        KeyQueue queue;
        TextPrompt prompt("Project name", "kavri-app", nullptr);
        for (std::size_t at = 0; at < input.size(); at += read_size) {
            queue.feed(std::string_view(input).substr(at, read_size));
            while (auto key = queue.take()) benchmark::DoNotOptimize(prompt.handle(*key));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.SetComplexityN(state.range(0));
}

// A paste of mostly ASCII with line ends and a few wider characters.
void bracketed_paste(benchmark::State& state) {
    std::string text;
    while (text.size() < static_cast<std::size_t>(state.range(0))) text += "let name = \"äpp-名前\";\r\n";
    take_input(state, "\x1b[200~" + text + "\x1b[201~");
}

// The same amount typed ahead without bracketed paste: one key per character.
void typed_ahead(benchmark::State& state) {
    take_input(state, std::string(static_cast<std::size_t>(state.range(0)), 'x'));
}

BENCHMARK(bracketed_paste)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(typed_ahead)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
