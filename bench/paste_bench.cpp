// Typed and pasted input at growing sizes, from the bytes a terminal
// delivers (in reads of 4 KiB) to the text prompt's line, and the same with
// the frames the terminal loop draws: decoding, editing and drawing should
// stay linear, so that a 1 MiB paste takes a moment.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "prompt/key_queue.h"
#include "prompt/screen.h"
#include "prompt/text_prompt.h"
#include "prompt/theme.h"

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

// Typed ahead into the name prompt as the terminal loop takes it: after each
// read the frame drawn and the cancelled drawing prepared, then Enter and the
// answer line. Reports the bytes written to the terminal.
void typed_into_name_prompt(benchmark::State& state) {
    const std::string input = std::string(static_cast<std::size_t>(state.range(0)), 'a') + "\r";
    const Theme theme(true);
    const Canvas canvas(24, 80);
    std::size_t written = 0;
    for (auto _ : state) {
        KeyQueue queue;
        TextPrompt prompt("Project name", "kavri-app", nullptr);
        Screen screen;
        std::string out = screen.draw(prompt.frame(theme, canvas), canvas.columns);
        bool answered = false;
        for (std::size_t at = 0; at < input.size() && !answered; at += read_size) {
            queue.feed(std::string_view(input).substr(at, read_size));
            while (auto key = queue.take()) {
                if (auto answer = prompt.handle(*key)) {
                    out += screen.settle(prompt.answered(theme, *answer));
                    answered = true;
                    break;
                }
            }
            if (answered) break;
            out += screen.draw(prompt.frame(theme, canvas), canvas.columns);
            benchmark::DoNotOptimize(screen.settled(prompt.cancelled(theme, canvas)));
        }
        written = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["terminal_bytes"] = static_cast<double>(written);
    state.SetComplexityN(state.range(0));
}

BENCHMARK(bracketed_paste)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(typed_ahead)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(typed_into_name_prompt)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
