#include "sys/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include "scratch_dir.h"
#include "sys/path_lookup.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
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
        // Copied at once, because setenv may invalidate the pointer from getenv. An unset PATH is
        // saved as empty and comes back as empty, not as unset.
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

    // Keeps the beginning of standard output, for the tests that read it.
    static ProcessRequest request(const std::string& name, const std::vector<std::string>& args = {}) {
        // One command with its arguments; a test that wants a fallback appends further commands to
        // the request.
        return {{{name, args}}, keep_bytes(64 * 1024)};
    }

    static constexpr ProcessLimits limits{std::chrono::seconds(1)};

    static ProcessOutcome run(const std::string& name, const std::vector<std::string>& args = {}) {
        return run_process(request(name, args), limits);
    }

    fs::path dir_;
    std::string saved_path_;
};

// Gone, or a zombie that only waits for its new parent to reap it.
bool is_running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The line looks like "12 (sh) S 1 ...": the program's name stands in parentheses, and the
    // state letter comes two characters after the closing one. Z is a zombie and X a dead process.
    // A missing or malformed line counts as not running.
    const auto state = line.find(')');
    return state != std::string::npos && state + 2 < line.size() && line[state + 2] != 'Z' && line[state + 2] != 'X';
}

// A killed process needs a moment to be scheduled and die.
bool stops_running(pid_t pid) {
    // At most 500 naps of 10 ms, so a process that survives costs about 5 seconds before the test
    // fails.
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
    // Rewrites the file but keeps its executable mode, so the start fails over the missing
    // interpreter and not over permissions.
    std::ofstream(dir_ / "bad-interpreter") << "#!/nonexistent/interpreter\n";
    for (const std::string name : {"no-such-tool-kavri", "not-executable", "bad-interpreter", ""}) {
        const auto outcome = run(name);
        EXPECT_EQ(outcome.end, ProcessEnd::NotStarted) << name;
        EXPECT_FALSE(outcome.started()) << name;
    }
}

// No descriptor to spare for the pipes: the tool may well be there, and the
// outcome says why it could not be asked.
TEST_F(RunProcess, NoRoomToStartIsASystemErrorWithItsCause) {
    script("zero", "exit 0");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    int highest = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    rlimit none = saved;
    // The limit is one above the highest number allowed: with 7 as the highest open descriptor it
    // becomes 8, so only gaps below it can still be handed out.
    none.rlim_cur = static_cast<rlim_t>(highest) + 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    // The gaps below the limit are filled, so that not one descriptor is free.
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    const auto outcome = run("zero");
    // Descriptors and limit are given back before the checks, so that an ASSERT that leaves the
    // test cannot starve the later ones.
    for (const int fd : fillers) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(outcome.end, ProcessEnd::SystemError);
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->display(), "Too many open files (os error 24)");
}

TEST_F(RunProcess, KeepsStandardOutputOnlyAndPassesArguments) {
    // printf repeats its format for each argument, so "a b", "" and "c" give "a b||c|": the space
    // did not split the first and the empty one was not lost. The echo goes to standard error and
    // must not show up in the output.
    script("talk", "printf '%s|' \"$@\"; echo oops >&2");
    const auto outcome = run("talk", {"a b", "", "c"});
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.output, "a b||c|");
}

// Keys typed ahead wait on the user's standard input for the prompts; a
// probe that reads its own must neither take them nor wait for more.
TEST_F(RunProcess, StandardInputIsTheNullDevice) {
    int typed[2];
    ASSERT_EQ(::pipe(typed), 0);
    ASSERT_EQ(::write(typed[1], "y\n", 2), 2);
    ::close(typed[1]);
    const int saved = ::dup(STDIN_FILENO);
    ::dup2(typed[0], STDIN_FILENO);
    ::close(typed[0]);
    script("reader", "cat; echo read");
    const auto output = run("reader").output;
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    EXPECT_EQ(output, "read\n");
}

// The descriptors above standard error that this process lets a child inherit.
std::size_t inheritable_descriptors() {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        const int flags = ::fcntl(fd, F_GETFD);
        if (fd > STDERR_FILENO && flags >= 0 && !(flags & FD_CLOEXEC)) ++count;
    }
    return count;
}

// Probes run side by side: one that holds another's pipe ends open keeps
// that one's output from ending while it runs. A child gets its own two
// pipes as standard output and error and nothing else of ours, so `ls` sees
// only the folder it lists besides what this test process passes on.
TEST_F(RunProcess, ChildInheritsNoOtherDescriptor) {
    script("descriptors", "exec ls /proc/self/fd");
    const std::size_t inherited = inheritable_descriptors();
    const std::vector<ProcessRequest> batch = {request("descriptors"), request("descriptors")};
    const auto outcomes = run_processes(batch, limits);
    ASSERT_EQ(outcomes.size(), 2u);
    for (const auto& outcome : outcomes) {
        ASSERT_TRUE(outcome.succeeded());
        const auto lines = std::count(outcome.output.begin(), outcome.output.end(), '\n');
        EXPECT_EQ(static_cast<std::size_t>(lines), 4 + inherited) << outcome.output;
    }
}

TEST_F(RunProcess, FloodsAreDrainedAndOnlyWhatTheScanAsksForIsKept) {
    script("flood-out", "head -c 100000000 /dev/zero");
    script("flood-err", "head -c 100000000 /dev/zero >&2; echo done");
    const auto out = run("flood-out");
    EXPECT_TRUE(out.succeeded());
    // Of 100 MB only the first 65536 bytes are kept; success shows that the rest was read as well,
    // as head would otherwise block on a full pipe.
    EXPECT_EQ(out.output, std::string(64 * 1024, '\0'));
    // A child blocked on a full standard error pipe would never get here.
    const auto err = run("flood-err");
    EXPECT_TRUE(err.succeeded());
    EXPECT_EQ(err.output, "done\n");
    // Found after 5 MB of other output, with nothing kept.
    script("late", "head -c 5000000 /dev/zero | tr '\\0' x; echo wasm32-unknown-unknown");
    const auto late = run_process({{{"late", {}}}, find_text("wasm32-unknown-unknown")});
    EXPECT_TRUE(late.found);
    EXPECT_EQ(late.output, "");
}

TEST_F(RunProcess, ABatchRunsSideBySideAndAnswersInRequestOrder) {
    // Each waits for the other's mark, so both succeed only when they overlap.
    const std::string wait_for = "i=0; while [ ! -e \"$2\" ] && [ $i -lt 200 ]; do sleep 0.01; i=$((i+1)); done; ";
    // The script leaves its own mark, then polls up to 200 times, 0.01 s apart, for the other one.
    // Run one after the other, the first would give up after some 2 seconds and fail, well inside
    // the 10 second limit, so the test would report a failure and not a timeout.
    script("meet", "touch \"$1\"; " + wait_for + "[ -e \"$2\" ]");
    script("three", "exit 3");
    const std::string a = (dir_ / "a").string(), b = (dir_ / "b").string();
    const std::vector<ProcessRequest> batch = {request("meet", {a, b}), request("no-such-tool-kavri"), request("three"),
                                               request("meet", {b, a})};
    const auto outcomes = run_processes(batch, {std::chrono::seconds(10)});
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_TRUE(outcomes[0].succeeded());
    EXPECT_EQ(outcomes[1].end, ProcessEnd::NotStarted);
    EXPECT_EQ(outcomes[2].exit_code, 3);
    EXPECT_TRUE(outcomes[3].succeeded());
    EXPECT_TRUE(run_processes({}, limits).empty());
}

TEST_F(RunProcess, ALaterCommandRunsOnlyWhenTheEarlierOnesCannotStart) {
    // Fails on purpose: what counts is whether a program could start, not whether it succeeded, so
    // second must not run after it.
    script("first", "echo first; exit 1");
    script("second", "echo second");
    script("bad-interpreter", "exit 0");
    std::ofstream(dir_ / "bad-interpreter") << "#!/nonexistent/interpreter\n";
    struct Case {
        std::vector<std::string> programs;
        std::string output;
    };
    const Case cases[] = {
        {{"no-such-tool-kavri", "second"}, "second\n"},
        {{"bad-interpreter", "second"}, "second\n"},
        {{"first", "second"}, "first\n"},
        {{"no-such-tool-kavri", "bad-interpreter"}, ""},
    };
    for (const auto& c : cases) {
        ProcessRequest both = request(c.programs[0]);
        both.commands.push_back({c.programs[1], {}});
        EXPECT_EQ(run_process(both, limits).output, c.output) << c.programs[0];
    }
}

// A tool cannot reach the user's terminal: it leads a session of its own,
// whose group the kills address by its pid, with no controlling terminal.
TEST_F(RunProcess, ChildLeadsASessionWithoutATerminal) {
    script("where", "cat /proc/$$/stat; echo; if (: </dev/tty) 2>/dev/null; then echo tty; else echo none; fi");
    const auto outcome = run("where");
    ASSERT_TRUE(outcome.succeeded());
    // The fields are pid, name in parentheses, state, parent, group, session and terminal. The
    // name may itself hold spaces or parentheses, so reading starts two characters after the last
    // closing one.
    std::istringstream stat(outcome.output.substr(outcome.output.rfind(')') + 2));
    std::string state, last;
    long parent = 0, group = 0, session = 0, terminal = -1;
    stat >> state >> parent >> group >> session >> terminal;
    const long pid = std::stol(outcome.output);
    EXPECT_EQ(group, pid);
    EXPECT_EQ(session, pid);
    EXPECT_EQ(terminal, 0);
    // The output ends in "\nnone\n". Searching back from size() - 2 passes over the final line
    // feed and finds the one before the word, which >> skips as white space.
    std::istringstream(outcome.output.substr(outcome.output.rfind('\n', outcome.output.size() - 2))) >> last;
    EXPECT_EQ(last, "none");
}

TEST_F(RunProcess, HangingChildrenAreKilledWithTheirProcessGroup) {
    struct Case {
        std::string name, body;
    };
    // Each body prints the pid of its background sleep before it waits, which is how the test
    // finds the grandchild later. The runner did not start that process itself, so the kill has to
    // reach it through the group.
    const Case cases[] = {
        {"sleeper", "sleep 1000 & echo $!; wait"},
        // Closing its streams must not let the child escape the time limit.
        {"closer", "sleep 1000 & echo $!; exec >&- 2>&-; wait"},
    };
    std::vector<ProcessRequest> batch;
    for (const auto& c : cases) {
        script(c.name, c.body);
        batch.push_back(request(c.name));
    }
    // Side by side, each one is killed with its own group.
    const auto outcomes = run_processes(batch, limits);
    ASSERT_EQ(outcomes.size(), std::size(cases));
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_EQ(outcomes[i].end, ProcessEnd::TimedOut) << cases[i].name;
        EXPECT_FALSE(outcomes[i].succeeded()) << cases[i].name;
        const pid_t grandchild = std::stoi(outcomes[i].output);
        EXPECT_TRUE(stops_running(grandchild)) << cases[i].name;
    }
}

TEST_F(RunProcess, AChildThatAnsweredCountsEvenWhenWhatItLeftHoldsThePipe) {
    // The shell exits at once, but the sleep has inherited its standard output, so the pipe does
    // not reach end of file on its own. The outcome must still be a success and not a timeout.
    script("leaver", "sleep 1000 & echo $!");
    const auto outcome = run("leaver");
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_TRUE(stops_running(std::stoi(outcome.output)));
}

TEST_F(RunProcess, BackgroundLeftoversOfAFinishedChildAreKilled) {
    // The redirected sleep holds no pipe, so nothing but the group ties it to the finished child;
    // its pid travels through a file.
    script("detacher", "sleep 1000 >/dev/null 2>&1 & echo $! >\"$1\"");
    const fs::path pid_file = dir_ / "pid";
    const auto outcome = run("detacher", {pid_file.string()});
    EXPECT_TRUE(outcome.succeeded());
    pid_t leftover = 0;
    std::ifstream(pid_file) >> leftover;
    // Without a pid the next check would prove nothing: there is no /proc/0/stat, so
    // stops_running(0) is true at once.
    ASSERT_GT(leftover, 0);
    EXPECT_TRUE(stops_running(leftover));
}

// The host ignores SIGPIPE (Node.js does) and may block signals; a tool
// must still start with default handling and an empty mask.
TEST_F(RunProcess, ChildStartsWithDefaultSignalHandling) {
    // If the signal were still ignored or blocked, the script would go on to exit 0 and count as
    // Exited; an Abnormal end shows that the default action was in force.
    script("pipe", "kill -PIPE $$; exit 0");
    script("term", "kill -TERM $$; exit 0");
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    sigset_t blocked, previous_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask);

    // Both tools run while the parent ignores SIGPIPE and blocks SIGTERM; the parent's own
    // handling is restored before the results are compared.
    const auto pipe = run("pipe");
    const auto term = run("term");

    ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(pipe.end, ProcessEnd::Abnormal);
    EXPECT_EQ(term.end, ProcessEnd::Abnormal);
}

TEST(FindProgram, FollowsTheRulesOfExec) {
    const fs::path dir = testing::make_scratch_dir("kavri-lookup");
    const auto make = [&](const std::string& relative, fs::perms mode) {
        fs::create_directories((dir / relative).parent_path());
        std::ofstream(dir / relative) << "#!/bin/sh\n";
        fs::permissions(dir / relative, mode);
    };
    // The same name lies in a without and in b with the right to execute, so a search over a and
    // then b has to go on to b.
    make("a/plain", fs::perms::owner_read | fs::perms::owner_write);
    make("b/plain", fs::perms::owner_all);
    make("b/tool", fs::perms::owner_all);
    make("c/tool", fs::perms::owner_all);
    fs::create_directories(dir / "d" / "tool");
    fs::create_directories(dir / "d" / "dironly");
    make("here", fs::perms::owner_all);
    const std::string a = (dir / "a").string(), b = (dir / "b").string(), c = (dir / "c").string(),
                      d = (dir / "d").string();
    struct Case {
        std::string program, path;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {"tool", b + ":" + c, b + "/tool"},
        {"tool", c + ":" + b, c + "/tool"},
        // A directory of the same name and a file that may not be executed are passed over.
        {"tool", d + ":" + c, c + "/tool"},
        {"plain", a + ":" + b, b + "/plain"},
        {"plain", a, std::nullopt},
        {"dironly", d, std::nullopt},
        // An empty entry, wherever it stands, is the current directory.
        {"here", "::" + a, "./here"},
        {"here", a + ":", "./here"},
        {"here", a, std::nullopt},
        // A name with a slash is used as it stands, found or not.
        {dir.string() + "/b/tool", c, dir.string() + "/b/tool"},
        {"sub/missing", b, "sub/missing"},
        {"missing", b + ":" + c, std::nullopt},
        {"", b, std::nullopt},
    };
    const fs::path saved = fs::current_path();
    // The empty entries in the cases refer to this directory, where "here" lies. The old one is
    // restored before the tree is removed, so the process is not left in a deleted directory.
    fs::current_path(dir);
    for (const auto& c : cases) EXPECT_EQ(find_program(c.program, c.path), c.found) << c.program << " in " << c.path;
    fs::current_path(saved);
    fs::remove_all(dir);
}

TEST(OutputScanner, FindsAndKeepsAcrossAnySplitOfTheStream) {
    struct Case {
        OutputScan scan;
        std::string stream;
        bool found;
        std::string kept;
    };
    // The second argument of keep_bytes sets where keeping starts: "kavri-cli 2.1.0" gives "2.",
    // the 2 bytes after the first space, and "a b c" gives "b ". With no space, or nothing after
    // it, the result is empty. After the run of 100000 n the match begins only at the next n, so a
    // failed attempt has to restart without losing that byte.
    const Case cases[] = {
        {find_text("needle"), "hay needle hay", true, ""},
        {find_text("needle"), "hay needl ehay", false, ""},
        {find_text("needle"), std::string(100000, 'n') + "needle", true, ""},
        {[] {
             auto both = find_text("needle");
             both.keep = 3;
             return both;
         }(),
         "needle", true, "nee"},
        {keep_bytes(2, ' '), "kavri-cli 2.1.0", false, "2."},
        {keep_bytes(2, ' '), "a b c", false, "b "},
        {keep_bytes(2, ' '), "none", false, ""},
        {keep_bytes(2, ' '), "end ", false, ""},
        {OutputScan{}, "anything", false, ""},
    };
    for (const auto& c : cases) {
        // Pieces of 1 split a match at every possible place, and the last size feeds the whole
        // stream at once; the results must not depend on it.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, c.stream.size()}) {
            OutputScanner scanner(c.scan);
            for (std::size_t at = 0; at < c.stream.size(); at += piece)
                scanner.feed(std::string_view(c.stream).substr(at, piece));
            EXPECT_EQ(scanner.found(), c.found) << c.stream.substr(0, 20) << " in pieces of " << piece;
            EXPECT_EQ(scanner.kept(), c.kept) << c.stream.substr(0, 20) << " in pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace kavri
