// How long clean_directory takes to empty a tree of 100,000 files, next to
// `rm -rf` on an identical tree made fresh for each of them. The "ratio"
// counter is clean_directory's time divided by rm's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver/target_directory.h"

namespace {

namespace fs = std::filesystem;

// 100 top directories of 10 subdirectories of 100 files each.
constexpr int top_dirs = 100, sub_dirs = 10, files_per_dir = 100;

// Files are named 0 to 99 relative to the open descriptor, so no full path is built for each one.
void make_files(int dir_fd) {
    for (int i = 0; i < files_per_dir; ++i) {
        const int fd = ::openat(dir_fd, std::to_string(i).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        // Anything but exactly one byte written aborts, since a half-made tree would make the
        // timings meaningless.
        if (fd < 0 || ::write(fd, "x", 1) != 1) std::abort();
        ::close(fd);
    }
}

// Returns an open descriptor that the caller must close. An existing directory makes mkdirat fail
// and aborts the run, so t and s directories left from an earlier tree are never mixed into a new
// one.
int make_dir(int parent_fd, const std::string& name) {
    if (::mkdirat(parent_fd, name.c_str(), 0755) != 0) std::abort();
    const int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) std::abort();
    return fd;
}

void make_tree(const fs::path& root) {
    // Succeeds when the root already exists, so an emptied root can be filled again on the next
    // iteration.
    fs::create_directories(root);
    const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int t = 0; t < top_dirs; ++t) {
        const int top = make_dir(root_fd, "t" + std::to_string(t));
        for (int s = 0; s < sub_dirs; ++s) {
            const int sub = make_dir(top, "s" + std::to_string(s));
            make_files(sub);
            ::close(sub);
        }
        ::close(top);
    }
    ::close(root_fd);
}

template <class Remove>
double seconds_to(Remove remove) {
    // steady_clock never runs backwards, so a change of the system time can't distort the result.
    const auto start = std::chrono::steady_clock::now();
    remove();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The measured time includes starting the process and waiting for it to end, as the call returns
// only after waitpid.
void rm_rf(const fs::path& path) {
    const std::string target = path.string();
    char* argv[] = {const_cast<char*>("rm"), const_cast<char*>("-rf"), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid;
    int status;
    // The order matters: pid is set only once the spawn has succeeded. A status of 0 means a
    // normal exit with code 0, so a signal or an error code aborts.
    if (::posix_spawnp(&pid, "rm", nullptr, nullptr, argv, environ) != 0 || ::waitpid(pid, &status, 0) != pid ||
        status != 0)
        std::abort();
}

void CleanDirectoryAgainstRmRf(benchmark::State& state) {
    const fs::path base = fs::temp_directory_path() / ("kavri-clean-bench-" + std::to_string(::getpid()));
    double clean_total = 0, rm_total = 0;
    for (auto _ : state) {
        // Each tree is built outside the timed lambda, so creating the files counts for neither
        // side.
        make_tree(base / "clean");
        const double clean = seconds_to([&] {
            if (!kavri::clean_directory(base / "clean")) std::abort();
        });
        make_tree(base / "rm");
        const double rm = seconds_to([&] { rm_rf(base / "rm"); });
        state.SetIterationTime(clean);
        clean_total += clean;
        rm_total += rm;
    }
    fs::remove_all(base);
    // kAvgIterations divides the summed seconds by the iteration count. The ratio needs no such
    // step: totals of 1.5 s and 3 s give 0.5.
    state.counters["clean_s"] = benchmark::Counter(clean_total, benchmark::Counter::kAvgIterations);
    state.counters["rm_rf_s"] = benchmark::Counter(rm_total, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = clean_total / rm_total;
}

// Manual time makes the library report what SetIterationTime was given, not the whole loop with
// its tree building.
BENCHMARK(CleanDirectoryAgainstRmRf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
