/*
 * Turns SIGINT into a byte on a pipe, since a signal handler may call very little, and leaves the
 * real work to a detached thread blocked on the other end. That thread kills the running child,
 * shows the cursor and exits with status 0. The setup goes pipe, handler, thread, and runs once;
 * later callers get its stored outcome.
 */
#include "sys/interrupt_watcher.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include "checks/process.h"
#include "utils/output.h"

namespace kavri {
namespace {

std::atomic<int> wake_fd{-1};

void on_sigint(int) {
    // The signal may land between a failed call and the reading of its errno.
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const auto ignored = ::write(wake_fd.load(std::memory_order_relaxed), &byte, 1);
    errno = saved;
}

void watch(int read_fd) {
    while (true) {
        char byte;
        const ssize_t got = ::read(read_fd, &byte, 1);
        if (got == 1) {
            kill_running_child();
            write_err("\x1b[?25h");
            // _exit: the JavaScript thread may be anywhere; running exit
            // handlers and destructors here could race with it.
            ::_exit(0);
        }
        if (got < 0 && errno == EINTR) continue;
        const int error = got < 0 ? errno : 0;
        write_err("Critical system error while waiting for Ctrl-C: " +
                  (got == 0 ? std::string("end of file") : Error::from_errno(error).message()) + "\n");
        return;
    }
}

Status install() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Error::from_errno(errno);
    // A full pipe must not block the handler; the byte lost then is harmless, since one unread
    // byte already wakes the thread.
    const int flags = ::fcntl(fds[1], F_GETFL);
    if (flags < 0 || ::fcntl(fds[1], F_SETFL, flags | O_NONBLOCK) != 0) return Error::from_errno(errno);
    // Set before sigaction, or an early signal would write to descriptor -1.
    wake_fd.store(fds[1]);

    struct sigaction action = {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGINT, &action, nullptr) != 0) return Error::from_errno(errno);

    try {
        std::thread(watch, fds[0]).detach();
    } catch (const std::system_error& error) {
        return Error::from_errno(error.code().value());
    }
    return {};
}

}  // namespace

Status install_interrupt_watcher() {
    static std::once_flag installed;
    static Status outcome;
    std::call_once(installed, [] { outcome = install(); });
    return outcome;
}

}  // namespace kavri
