#include "sys/process.h"

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kavri {
namespace {

namespace fs = std::filesystem;

// A private directory of /bin/sh scripts, put first on PATH so that the
// scripts are found by name the way the probes find real tools.
class RunProcess : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing::make_scratch_dir("kavri-process");
        const char* path = ::getenv("PATH");
        saved_path_ = path ? path : "";
        ::setenv("PATH", (dir_.string() + ":/usr/bin:/bin").c_str(), 1);
    }

    void TearDown() override {
        ::setenv("PATH", saved_path_.c_str(), 1);
        fs::remove_all(dir_);
    }

    void script(const std::string& name, const std::string& body, fs::perms mode = fs::perms::owner_all) {
        std::ofstream(dir_ / name) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(dir_ / name, mode);
    }

    static ProcessOutcome run(const std::string& name, const std::vector<std::string>& args = {}) {
        return run_process(name, args, {std::chrono::seconds(1), 64 * 1024});
    }

    fs::path dir_;
    std::string saved_path_;
};

// Gone, or a zombie that only waits for its new parent to reap it.
bool is_running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto state = line.find(')');
    return state != std::string::npos && state + 2 < line.size() && line[state + 2] != 'Z' &&
           line[state + 2] != 'X';
}

// A killed process needs a moment to be scheduled and die.
bool stops_running(pid_t pid) {
    for (int tries = 0; tries < 500 && is_running(pid); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !is_running(pid);
}

TEST_F(RunProcess, ReportsHowTheProgramEnded) {
    script("zero", "exit 0");
    script("three", "exit 3");
    script("killed", "kill -KILL $$");
    const auto zero = run("zero");
    EXPECT_EQ(zero.end, ProcessEnd::Exited);
    EXPECT_TRUE(zero.succeeded());
    const auto three = run("three");
    EXPECT_EQ(three.end, ProcessEnd::Exited);
    EXPECT_EQ(three.exit_code, 3);
    EXPECT_FALSE(three.succeeded());
    const auto killed = run("killed");
    EXPECT_EQ(killed.end, ProcessEnd::Abnormal);
    EXPECT_FALSE(killed.succeeded());
}

TEST_F(RunProcess, NotStartedIsDistinctFromFailed) {
    script("not-executable", "exit 0", fs::perms::owner_read | fs::perms::owner_write);
    script("bad-interpreter", "exit 0");
    std::ofstream(dir_ / "bad-interpreter") << "#!/nonexistent/interpreter\n";
    for (const std::string name : {"no-such-tool-kavri", "not-executable", "bad-interpreter", ""}) {
        const auto outcome = run(name);
        EXPECT_EQ(outcome.end, ProcessEnd::NotStarted) << name;
        EXPECT_FALSE(outcome.started()) << name;
    }
}

TEST_F(RunProcess, KeepsStandardOutputOnlyAndPassesArguments) {
    script("talk", "printf '%s|' \"$@\"; echo oops >&2");
    const auto outcome = run("talk", {"a b", "", "c"});
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.output, "a b||c|");
}

TEST_F(RunProcess, StandardInputIsTheNullDevice) {
    script("reader", "cat; echo read");
    EXPECT_EQ(run("reader").output, "read\n");
}

TEST_F(RunProcess, FloodsAreDrainedAndOnlyAPrefixIsKept) {
    script("flood-out", "head -c 100000000 /dev/zero");
    script("flood-err", "head -c 100000000 /dev/zero >&2; echo done");
    const auto out = run("flood-out");
    EXPECT_TRUE(out.succeeded());
    EXPECT_EQ(out.output, std::string(64 * 1024, '\0'));
    // A child blocked on a full standard error pipe would never get here.
    const auto err = run("flood-err");
    EXPECT_TRUE(err.succeeded());
    EXPECT_EQ(err.output, "done\n");
}

TEST_F(RunProcess, HangingChildrenAreKilledWithTheirProcessGroup) {
    struct Case {
        std::string name, body;
    };
    const Case cases[] = {
        {"sleeper", "sleep 1000 & echo $!; wait"},
        // Closing its streams must not let the child escape the time limit.
        {"closer", "sleep 1000 & echo $!; exec >&- 2>&-; wait"},
    };
    for (const auto& c : cases) {
        script(c.name, c.body);
        const auto outcome = run(c.name);
        EXPECT_EQ(outcome.end, ProcessEnd::TimedOut) << c.name;
        EXPECT_FALSE(outcome.succeeded()) << c.name;
        const pid_t grandchild = std::stoi(outcome.output);
        EXPECT_TRUE(stops_running(grandchild)) << c.name;
    }
}

TEST_F(RunProcess, AChildThatAnsweredCountsEvenWhenWhatItLeftHoldsThePipe) {
    script("leaver", "sleep 1000 & echo $!");
    const auto outcome = run("leaver");
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_TRUE(stops_running(std::stoi(outcome.output)));
}

TEST_F(RunProcess, BackgroundLeftoversOfAFinishedChildAreKilled) {
    script("detacher", "sleep 1000 >/dev/null 2>&1 & echo $! >\"$1\"");
    const fs::path pid_file = dir_ / "pid";
    const auto outcome = run("detacher", {pid_file.string()});
    EXPECT_TRUE(outcome.succeeded());
    pid_t leftover = 0;
    std::ifstream(pid_file) >> leftover;
    ASSERT_GT(leftover, 0);
    EXPECT_TRUE(stops_running(leftover));
}

// The host ignores SIGPIPE (Node.js does) and may block signals; a tool
// must still start with default handling and an empty mask.
TEST_F(RunProcess, ChildStartsWithDefaultSignalHandling) {
    script("pipe", "kill -PIPE $$; exit 0");
    script("term", "kill -TERM $$; exit 0");
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    sigset_t blocked, previous_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask);

    const auto pipe = run("pipe");
    const auto term = run("term");

    ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(pipe.end, ProcessEnd::Abnormal);
    EXPECT_EQ(term.end, ProcessEnd::Abnormal);
}

}  // namespace
}  // namespace kavri
