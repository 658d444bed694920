/*
 * Forks a child that installs the watcher twice and raises SIGINT, then checks from the parent
 * that the child ended with status 0 and wrote exactly the expected escape sequence to standard
 * error.
 */
#include "sys/interrupt_watcher.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kavri {
namespace {

int thread_count() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

// Run in a child process: the watcher changes process-wide state and ends
// the process it lives in.
TEST(InterruptWatcher, InstallsOnceAndEndsTheProcessWithStatusZeroOnSigint) {
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(output[1], STDERR_FILENO);
        const int before = thread_count();
        if (!install_interrupt_watcher() || !install_interrupt_watcher()) _exit(10);
        // A repeated install may not start another thread, so the count grows by one, not two.
        if (thread_count() != before + 1) _exit(11);
        raise(SIGINT);
        sleep(5);
        _exit(12);
    }
    close(output[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    char buffer[64] = {};
    const ssize_t got = read(output[0], buffer, sizeof buffer - 1);
    close(output[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // A failed read gives -1, which is turned into length 0 here, because cast to std::size_t it
    // would become a huge length.
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), "\x1b[?25h");
}

}  // namespace
}  // namespace kavri
