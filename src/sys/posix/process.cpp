#include "sys/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#include "sys/posix/children.h"
#include "sys/posix/fd.h"

extern char** environ;

namespace kavri {
namespace {

using Clock = std::chrono::steady_clock;

using posix::Fd;

// The child gets its own process group, so that a time-out can kill whatever
// a wrapper script started too, and default handling for the signals that the
// host may ignore (Node.js ignores SIGPIPE, and ignored signals survive exec).
pid_t spawn(std::string_view program, const std::vector<std::string>& args, int out_fd, int err_fd) {
    std::string name(program);
    std::vector<char*> argv;
    argv.push_back(name.data());
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    sigset_t no_signals, default_signals;
    sigemptyset(&no_signals);
    sigemptyset(&default_signals);
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) sigaddset(&default_signals, signal);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    // The duplications come before the open so that none of them can land on
    // a descriptor that a previous action has just replaced.
    const bool ready =
        posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO) == 0 &&
        posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO) == 0 &&
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
        posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
        posix_spawnattr_setsigmask(&attributes, &no_signals) == 0 &&
        posix_spawnattr_setsigdefault(&attributes, &default_signals) == 0;
    pid_t pid = -1;
    // glibc reports a failed exec (not found, not executable) as the result
    // of the call itself, which is what separates "not started" from "failed".
    if (ready && posix_spawnp(&pid, name.c_str(), &actions, &attributes, argv.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Looks without reaping: while the child is an unreaped zombie its id, and so
// its process group id, cannot be reused, which keeps the final group kill safe.
bool has_ended(pid_t pid) {
    siginfo_t info = {};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        if (errno != EINTR) return true;  // nothing left to wait for
    return info.si_pid != 0;
}

std::optional<int> reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return std::nullopt;
    return status;
}

int milliseconds_until(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

class Collector {
public:
    explicit Collector(std::size_t kept) : kept_(kept), buffer_(64 * 1024) {}

    // Reads what is ready; false once the pipe is at its end or unreadable.
    bool read_from(int fd, std::string* keep) {
        const ssize_t got = ::read(fd, buffer_.data(), buffer_.size());
        if (got < 0) return errno == EINTR || errno == EAGAIN;
        if (got == 0) return false;
        if (keep && keep->size() < kept_)
            keep->append(buffer_.data(), std::min(static_cast<std::size_t>(got), kept_ - keep->size()));
        return true;
    }

private:
    std::size_t kept_;
    std::vector<char> buffer_;
};

// Readable once the child has ended; -1 on kernels without pidfds. Called
// through syscall(2): glibc 2.36 declares pidfd_open without C linkage.
int open_pidfd([[maybe_unused]] pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    return -1;
#endif
}

// Without a pidfd the end of the child is only seen by asking now and then.
constexpr int ask_interval_ms = 10;

// Once the child has ended, how long its output may still take to arrive.
// A process that it left behind can keep the pipes open for ever; that
// must not turn a tool that answered into one that timed out.
constexpr auto output_grace = std::chrono::milliseconds(250);

// Reads both pipes until the child has ended and both are at their end (or
// the grace after its end is over). False when the deadline passes before
// the child ends, or the pipes cannot be watched any more. Both are watched together: a child blocked on a full standard error
// pipe would otherwise never finish its standard output.
bool watch_child(pid_t pid, Fd& out, Fd& err, const ProcessLimits& limits, std::string& output) {
    auto deadline = Clock::now() + limits.time_limit;
    const Fd ended_fd(open_pidfd(pid));
    Collector collector(limits.kept_output);
    bool ended = false;
    while (true) {
        if (!ended && (ended = has_ended(pid))) deadline = std::min(deadline, Clock::now() + output_grace);
        if (ended && !out.is_open() && !err.is_open()) return true;
        int timeout = milliseconds_until(deadline);
        if (timeout == 0) return ended;
        pollfd watched[3];
        nfds_t count = 0;
        if (out.is_open()) watched[count++] = {out.get(), POLLIN, 0};
        if (err.is_open()) watched[count++] = {err.get(), POLLIN, 0};
        if (!ended && ended_fd.is_open()) watched[count++] = {ended_fd.get(), POLLIN, 0};
        if (!ended && !ended_fd.is_open()) timeout = std::min(timeout, ask_interval_ms);
        if (::poll(watched, count, timeout) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (watched[i].revents == 0) continue;
            if (watched[i].fd == out.get() && !collector.read_from(out.get(), &output))
                out.reset();
            else if (watched[i].fd == err.get() && !collector.read_from(err.get(), nullptr))
                err.reset();
        }
    }
}

}  // namespace

ProcessOutcome run_process(std::string_view program, const std::vector<std::string>& args,
                           const ProcessLimits& limits) {
    ProcessOutcome outcome;
    Fd out_read, out_write, err_read, err_write;
    if (!posix::open_pipe(out_read, out_write) || !posix::open_pipe(err_read, err_write)) return outcome;
    const pid_t pid = spawn(program, args, out_write.get(), err_write.get());
    if (pid < 0) return outcome;
    // Known to the interrupt handling until it is reaped: while it is an
    // unreaped zombie its group id cannot be reused, so a kill can never
    // reach a stranger.
    posix::ChildGroup group(pid);
    // Only the child may hold the write ends now, so the reads see an end.
    out_write.reset();
    err_write.reset();

    const bool finished = watch_child(pid, out_read, err_read, limits, outcome.output);
    // Whatever the child left running in its group goes with it; the direct
    // kill covers a child that moved itself to another group.
    ::kill(-pid, SIGKILL);
    if (!finished) ::kill(pid, SIGKILL);
    group.forget();
    const auto status = reap(pid);
    if (!finished) {
        outcome.end = ProcessEnd::TimedOut;
    } else if (status && WIFEXITED(*status)) {
        outcome.end = ProcessEnd::Exited;
        outcome.exit_code = WEXITSTATUS(*status);
    } else {
        outcome.end = ProcessEnd::Abnormal;
    }
    return outcome;
}

}  // namespace kavri
