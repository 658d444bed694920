// Time to write one whole project from the embedded tree into an empty
// directory, for a few templates of different sizes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "template/project_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace kavri;

struct Stack {
    Template chosen;
    PackageManager manager;
};

// The benchmark argument is an index into this table, so a new row is measured without further
// changes.
constexpr Stack stacks[] = {
    {Template::Vanilla, PackageManager::Npm},   {Template::ReactTs, PackageManager::Pnpm},
    {Template::Angular, PackageManager::Npm},   {Template::Leptos, PackageManager::Cargo},
    {Template::Blazor, PackageManager::Dotnet},
};

void write_whole_project(benchmark::State& state) {
    const Stack stack = stacks[state.range(0)];
    // mkdtemp overwrites the X characters in place, so it needs a mutable string, and the path may
    // be taken from `pattern` only afterwards.
    std::string pattern = (fs::temp_directory_path() / "kavri-writer-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const fs::path scratch = pattern;
    const fs::path target = scratch / "my-app";
    const ProjectSettings settings{target,   stack.chosen,    stack.manager,       "my-app",
                                   "my-app", "com.me.my-app", FrameworkVersion::V2};
    const AssetStore& store = embedded_assets();
    for (auto _ : state) {
        // Removing the last project and making the empty directory happen with the clock stopped,
        // so only write_project is timed. On the first pass there is nothing to remove, which is
        // no error.
        state.PauseTiming();
        fs::remove_all(target);
        fs::create_directory(target);
        state.ResumeTiming();
        const Status written = write_project(settings, store);
        if (!written) {
            state.SkipWithError(written.error().display().c_str());
            // Leaves the loop instead of returning, so the scratch directory is still removed
            // below.
            break;
        }
    }
    state.SetLabel(std::string(template_name(stack.chosen)));
    fs::remove_all(scratch);
}

// DenseRange includes both ends, hence the - 1: five rows give arguments 0 to 4.
BENCHMARK(write_whole_project)->DenseRange(0, std::size(stacks) - 1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
