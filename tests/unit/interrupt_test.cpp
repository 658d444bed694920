#include "sys/interrupt.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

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
        _exit(12);
    }
    close(output[1]);
    int status = 0;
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
        if (thread_count() != before + 1) _exit(11);
        raise(SIGINT);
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

TEST(InterruptHandling, AfterTheDiskChangedTheStatusIs130AndAnUnfinishedProjectIsNamed) {
    const auto unfinished = in_child([] {
        if (!install_interrupt_handling()) _exit(10);
        note_disk_changing("the project is incomplete\n");
        raise(SIGINT);
        sleep(5);
    });
    ASSERT_TRUE(WIFEXITED(unfinished.status));
    EXPECT_EQ(WEXITSTATUS(unfinished.status), 130);
    EXPECT_EQ(unfinished.stderr_text, "\x1b[?25hthe project is incomplete\n");

    const auto written = in_child([] {
        if (!install_interrupt_handling()) _exit(10);
        note_disk_changing("the project is incomplete\n");
        note_project_written();
        finish_interrupted();
    });
    ASSERT_TRUE(WIFEXITED(written.status));
    EXPECT_EQ(WEXITSTATUS(written.status), 130);
    EXPECT_EQ(written.stderr_text, "\x1b[?25h");
}

TEST(InterruptHandling, WithoutItAnInterruptEndsTheProcessBySigint) {
    const auto end = in_child([] { finish_interrupted(); });
    ASSERT_TRUE(WIFSIGNALED(end.status));
    EXPECT_EQ(WTERMSIG(end.status), SIGINT);
}

}  // namespace
}  // namespace kavri
