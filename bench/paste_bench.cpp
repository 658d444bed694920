// A 1 MiB paste into the project name prompt, as the terminal loop takes it:
// the bytes decoded into keys in the chunks a terminal read delivers, each
// key handled by the text prompt, and at the end of each chunk the frame
// drawn and the cancelled drawing prepared, then Enter and the answer line.
// Reports the time of the whole paste and the bytes written to the terminal.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "prompt/keys.h"
#include "prompt/screen.h"
#include "prompt/text_prompt.h"
#include "prompt/theme.h"

namespace {

using namespace kavri::prompt;

// What one read of the raw terminal delivers at most.
constexpr std::size_t read_size = 256;

void paste_into_name_prompt(benchmark::State& state) {
    const std::string pasted = std::string(static_cast<std::size_t>(state.range(0)), 'a') + "\r";
    const Theme theme(true);
    const Canvas canvas(24, 80);
    std::size_t written = 0;
    for (auto _ : state) {
        TextPrompt prompt("Project name", "kavri-app", nullptr);
        Screen screen;
        std::string out = screen.draw(prompt.frame(theme, canvas), canvas.columns);
        bool answered = false;
        for (std::size_t at = 0; at < pasted.size() && !answered; at += read_size) {
            std::string_view chunk = std::string_view(pasted).substr(at, read_size);
            while (!chunk.empty() && !answered) {
                const auto decoded = decode_key(chunk, false);
                chunk.remove_prefix(decoded->length);
                if (auto answer = prompt.handle(decoded->key)) {
                    out += screen.settle(prompt.answered(theme, *answer));
                    answered = true;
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
}
BENCHMARK(paste_into_name_prompt)->Arg(20 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
