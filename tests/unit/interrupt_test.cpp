/*
 * Checks how a process with interrupt handling installed ends: by which status or signal, and with
 * what text on standard error. Each case forks a child that installs the handling and then
 * receives a signal or calls finish_interrupted, while the parent reads the wait status. Exit
 * statuses from 10 to 13 are the children's own reports that a step failed or that the expected
 * end did not come.
 */
#include "sys/interrupt.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sys/interrupt_ending.h"

namespace kavri {
namespace {

// Linux lists each thread of the process as an entry here, next to "." and "..", which are
// skipped. The result is 0 if the directory cannot be opened.
int thread_count() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

// The status is the raw value from waitpid, to be read with WIFEXITED, WTERMSIG and the like.
struct ChildEnd {
    int status;
    std::string stderr_text;
};

// The interrupt handling changes process-wide state and ends the process
// it lives in, so each case runs in a child of its own.
ChildEnd in_child(const std::function<void()>& body) {
    int output[2];
    EXPECT_EQ(pipe(output), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDERR_FILENO);
        body();
        // Reached only if the body returns, so 12 means that nothing ended the process. _exit
        // keeps the child from running the parent's exit handlers and the remaining tests.
        _exit(12);
    }
    // Without this the read loop would never see the end of the pipe, as the parent itself would
    // still hold it open for writing.
    close(output[1]);
    int status = 0;
    // The pipe is read only after the child has ended, so a body may write no more than the pipe
    // can hold.
    EXPECT_EQ(waitpid(child, &status, 0), child);
    std::string text;
    char buffer[64];
    ssize_t got;
    while ((got = read(output[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    close(output[0]);
    return {status, text};
}

TEST(InterruptHandling, InstallsOnceAndEndsTheProcessWithStatusZeroOnSigint) {
    const auto end = in_child([] {
        const int before = thread_count();
        if (!install_interrupt_handling() || !install_interrupt_handling()) _exit(10);
        // The first call starts one thread; the second must succeed without starting another.
        if (thread_count() != before + 1) _exit(11);
        raise(SIGINT);
        // Gives the handling time to end the process. If it does not, the body returns and the
        // status is 12.
        sleep(5);
    });
    ASSERT_TRUE(WIFEXITED(end.status));
    EXPECT_EQ(WEXITSTATUS(end.status), 0);
    EXPECT_EQ(end.stderr_text, "\x1b[?25h");
}

TEST(InterruptHandling, AnInterruptReportedByAPromptEndsTheSameWay) {
    const auto end = in_child([] {
        if (!install_interrupt_handling()) _exit(10);
        finish_interrupted();
    });
    ASSERT_TRUE(WIFEXITED(end.status));
    EXPECT_EQ(WEXITSTATUS(end.status), 0);
    EXPECT_EQ(end.stderr_text, "\x1b[?25h");
}

// A different text for each state, so the output shows which one was chosen.
const InterruptedMessages told = {"untouched\n", "partly emptied\n", "emptied\n", "incomplete\n"};

// What an interrupt says, and its status, at each step of the change.
TEST(InterruptHandling, AnInterruptTellsWhatTheDiskHoldsAtThatMoment) {
    const struct {
        void (*steps)();
        // 0 as long as the disk is untouched, and 130 once a change has been marked done.
        int status;
        std::string said;
    } cases[] = {
        {[] {}, 0, "untouched\n"},
        // A change that failed changed nothing.
        {[] { DiskChange(DiskState::PartlyEmptied); }, 0, "untouched\n"},
        {[] { DiskChange(DiskState::PartlyEmptied).done(); }, 130, "partly emptied\n"},
        {[] {
             // Readiness turns "partly emptied" into "emptied", but by itself, with no change done
             // before, it leaves the state untouched.
             DiskChange(DiskState::PartlyEmptied).done();
             note_target_ready();
         },
         130, "emptied\n"},
        {[] { note_target_ready(); }, 0, "untouched\n"},
        {[] { DiskChange(DiskState::Incomplete).done(); }, 130, "incomplete\n"},
        {[] {
             DiskChange(DiskState::PartlyEmptied).done();
             note_target_ready();
             DiskChange(DiskState::Incomplete).done();
         },
         130, "incomplete\n"},
        {[] {
             DiskChange(DiskState::Incomplete).done();
             note_project_written();
         },
         130, ""},
    };
    for (const auto& c : cases) {
        const auto end = in_child([&] {
            if (!install_interrupt_handling()) _exit(10);
            note_disk_changing(told);
            c.steps();
            raise(SIGINT);
            sleep(5);
        });
        ASSERT_TRUE(WIFEXITED(end.status));
        EXPECT_EQ(WEXITSTATUS(end.status), c.status) << c.said;
        EXPECT_EQ(end.stderr_text, "\x1b[?25h" + c.said);
    }
}

// A change under way when the interrupt comes is waited for, and what it
// did is told; no change starts once the end has begun.
TEST(InterruptHandling, AChangeUnderWayIsWaitedFor) {
    const auto end = in_child([] {
        if (!install_interrupt_handling()) _exit(10);
        note_disk_changing(told);
        {
            const DiskChange change(DiskState::PartlyEmptied);
            raise(SIGINT);
            // Leaves time for the interrupt to be taken up while the change is still open. Only
            // then is it marked done, and its scope ends.
            usleep(200'000);
            change.done();
        }
        // Must not get through: if this change were carried out, the text would be "incomplete"
        // instead.
        const DiskChange later(DiskState::Incomplete);
        later.done();
        sleep(5);
    });
    ASSERT_TRUE(WIFEXITED(end.status));
    EXPECT_EQ(WEXITSTATUS(end.status), 130);
    EXPECT_EQ(end.stderr_text, "\x1b[?25hpartly emptied\n");
}

// Each forked child sets its own copy, so the value stays 0 in the parent and for later children.
volatile sig_atomic_t handled_elsewhere = 0;
void count_sample(int) {
    handled_elsewhere = 1;
}

// The parent sends the signal, as another process would. The signal that
// ended the child, or minus its exit status.
int ended_by_signal_from_outside(int signal, const std::function<void()>& before) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Runs before the installation, which thus finds the signal settings a host would have
        // made.
        before();
        if (!install_interrupt_handling()) _exit(10);
        // Tells the parent that the handling is in place. A signal sent earlier would meet the
        // settings from before it.
        [[maybe_unused]] const auto written = write(ready[1], "r", 1);
        // Waits up to 5 seconds, 500 times 10 ms, and stops early once count_sample has run.
        for (int i = 0; i < 500 && handled_elsewhere == 0; ++i) usleep(10000);
        _exit(12);
    }
    close(ready[1]);
    char byte;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    kill(child, signal);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    // The sign keeps the two apart: 15 is death by signal 15, -12 an exit with status 12.
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

TEST(InterruptHandling, EveryTerminatingSignalEndsTheProcessByThatSignal) {
    std::vector<int> signals = {SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM, SIGUSR1, SIGUSR2,
                                SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPIPE, SIGABRT};
#if defined(__linux__)
    signals.insert(signals.end(), {SIGIO, SIGPWR});
    // A loop, as the bounds of the real-time signals are not compile-time constants in glibc.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
#endif
    for (const int signal : signals) {
        // As Node.js has them: SIGPIPE and SIGXFSZ ignored.
        const auto as_node_has_them = [] {
            ::signal(SIGPIPE, SIG_IGN);
            ::signal(SIGXFSZ, SIG_IGN);
        };
        EXPECT_EQ(ended_by_signal_from_outside(signal, as_node_has_them), signal) << strsignal(signal);
    }
}

TEST(InterruptHandling, ASignalThatTheHostIgnoresStaysIgnoredWhenAWriteRaisesIt) {
    const auto end = in_child([] {
        ::signal(SIGPIPE, SIG_IGN);
        if (!install_interrupt_handling()) _exit(10);
        int ends[2];
        if (pipe(ends) != 0) _exit(11);
        close(ends[0]);
        // The reading end is closed, so the write raises SIGPIPE. The process must survive that
        // and see EPIPE, although the same signal sent from outside ends it in the test above.
        const bool refused = write(ends[1], "x", 1) < 0 && errno == EPIPE;
        raise(SIGPIPE);
        _exit(refused ? 0 : 13);
    });
    ASSERT_TRUE(WIFEXITED(end.status));
    EXPECT_EQ(WEXITSTATUS(end.status), 0);
}

TEST(InterruptHandling, ASignalThatSomeoneElseHandlesIsLeftToThemWhenItMayBeTheirs) {
    const auto profiled = [] { ::signal(SIGPROF, count_sample); };
    // The child exited by itself with 12, so the signal did not end it.
    EXPECT_EQ(ended_by_signal_from_outside(SIGPROF, profiled), -12);
    // Node's debugger hook on SIGUSR1 gives way.
    const auto debuggable = [] { ::signal(SIGUSR1, count_sample); };
    EXPECT_EQ(ended_by_signal_from_outside(SIGUSR1, debuggable), SIGUSR1);
}

TEST(InterruptHandling, WithoutItAnInterruptEndsTheProcessBySigint) {
    // Nothing is installed here, so the parent must see death by SIGINT rather than the exit
    // status 0 of the handled case.
    const auto end = in_child([] { finish_interrupted(); });
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), SIGINT);
}

}  // namespace
}  // namespace kavri
