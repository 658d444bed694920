#include "sys/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
#if defined(__APPLE__)
#include <crt_externs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#include "sys/file_system.h"
#include "sys/interrupt_ending.h"
#include "sys/path_lookup.h"
#include "sys/posix/children.h"
#include "sys/posix/fd.h"

#if !defined(__APPLE__)
extern char** environ;
#endif

namespace kavri {
namespace {

// A bundle or dylib on macOS has no `environ` of its own to link against: the
// host's environment is reached through the accessor that libSystem provides.
char** current_environment() {
#if defined(__APPLE__)
    return *::_NSGetEnviron();
#else
    return environ;
#endif
}

using Clock = std::chrono::steady_clock;

using posix::Fd;

// A session of its own leaves the child without a controlling terminal, so a
// tool that opens /dev/tty cannot write on the user's screen; as the session
// leader its process group id is its pid, which the group kills rely on.
// Without the flag (glibc before 2.26) a process group of its own still
// keeps it out of the terminal's foreground signals. Headers newer than the
// C library at run time (the prebuilt addons target glibc 2.17) name a flag
// that the library refuses, so the group is also what the refusal falls back to.
#ifdef POSIX_SPAWN_SETSID
constexpr short detach_flags[] = {POSIX_SPAWN_SETSID, POSIX_SPAWN_SETPGROUP};
#else
constexpr short detach_flags[] = {POSIX_SPAWN_SETPGROUP};
#endif

// 0, or the error of the last flags refused.
int set_detached(posix_spawnattr_t& attributes) {
    int error = EINVAL;
    for (const short detach : detach_flags)
        if ((error = posix_spawnattr_setflags(&attributes, detach | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)) ==
            0)
            break;
    return error;
}

// What stops any process from starting now, as opposed to this program
// failing to run (bad interpreter, wrong format, no permission), which
// counts as the tool being absent.
constexpr int no_room_errors[] = {EAGAIN, ENOMEM, EMFILE, ENFILE};

bool is_no_room(int error) {
    return std::find(std::begin(no_room_errors), std::end(no_room_errors), error) != std::end(no_room_errors);
}

struct Spawned {
    pid_t pid = -1;
    int error = 0;  // when pid is -1
};

// Started by its full path: the lookup has been done, so a missing tool never
// gets this far. The child gets default handling for the signals that the
// host may ignore (Node.js ignores SIGPIPE, and ignored signals survive exec).
Spawned spawn(const std::string& file, const CommandLine& command, int out_fd, int err_fd) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    sigset_t no_signals, default_signals;
    sigemptyset(&no_signals);
    sigemptyset(&default_signals);
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) sigaddset(&default_signals, signal);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (const int error = posix_spawn_file_actions_init(&actions); error != 0) return {-1, error};
    if (const int error = posix_spawnattr_init(&attributes); error != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return {-1, error};
    }
    Spawned spawned;
    const auto done = [&spawned](int error) { return (spawned.error = error) == 0; };
    // The duplications come before the open so that none of them can land on
    // a descriptor that a previous action has just replaced. glibc, and macOS
    // where posix_spawn is one system call, report a failed exec (bad
    // interpreter, wrong format) as the result of the call itself, which is
    // what separates "not started" from "failed".
    const bool started = done(posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO)) &&
                         done(posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO)) &&
                         done(posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) &&
                         done(set_detached(attributes)) && done(posix_spawnattr_setpgroup(&attributes, 0)) &&
                         done(posix_spawnattr_setsigmask(&attributes, &no_signals)) &&
                         done(posix_spawnattr_setsigdefault(&attributes, &default_signals)) &&
                         done(posix_spawn(&spawned.pid, file.c_str(), &actions, &attributes, argv.data(),
                                          current_environment()));
    if (!started) spawned.pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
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

// Readable once the child has ended; -1 on kernels without pidfds. Called
// through syscall(2): glibc 2.36 declares pidfd_open without C linkage.
int open_pidfd([[maybe_unused]] pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    return -1;
#endif
}

// Without a pidfd the end of a child is only seen by asking now and then.
constexpr int ask_interval_ms = 10;

// Once a child has ended, how long its output may still take to arrive.
// A process that it left behind can keep the pipes open for ever; that
// must not turn a tool that answered into one that timed out.
constexpr auto output_grace = std::chrono::milliseconds(250);

struct Child {
    Child(const OutputScan& scan, ProcessOutcome& result) : scanner(scan), outcome(&result) {}

    pid_t pid = -1;
    // Known to the interrupt handling until it is reaped: while it is an
    // unreaped zombie its group id cannot be reused, so a kill can never
    // reach a stranger.
    posix::ChildGroup group;
    Fd out, err, ended_fd;
    bool ended = false;
    bool end_signalled = false;  // its pidfd has become readable
    bool done = false;
    bool keyed = false;  // ended by the terminal's interrupt or quit key
    Clock::time_point deadline;
    OutputScanner scanner;
    ProcessOutcome* outcome;
};

// The outcome of a child that the system could not start or watch.
void fail(ProcessOutcome& outcome, Error error) {
    outcome.end = ProcessEnd::SystemError;
    outcome.error = std::move(error);
}

// The first command of the request that can be started. The pipes are made
// only once a program has been found. When the system has no room for a
// child, the later commands are not tried: they would meet the same.
bool start(const ProcessRequest& request, Child& child) {
    const ChildStart starting;
    if (!starting.allowed()) return false;
    Fd out_write, err_write;
    for (const auto& command : request.commands) {
        const auto file = find_program(command.program);
        if (!file) continue;
        if (!child.out.is_open()) {
            auto pipes = posix::open_pipe(child.out, out_write);
            if (pipes) pipes = posix::open_pipe(child.err, err_write);
            if (!pipes) {
                fail(*child.outcome, pipes.error());
                return false;
            }
        }
        const auto spawned = spawn(*file, command, out_write.get(), err_write.get());
        child.pid = spawned.pid;
        if (child.pid > 0) break;
        if (is_no_room(spawned.error)) {
            fail(*child.outcome, Error::from_errno(spawned.error));
            return false;
        }
    }
    if (child.pid <= 0) return false;
    child.group = posix::register_child_group(child.pid);
    child.ended_fd = Fd(open_pidfd(child.pid));
    // Only the child holds the write ends once they are closed here, so the
    // reads see an end when it (and whatever it started) is done.
    return true;
}

// Whatever the child left running in its group goes with it; the direct
// kill covers a child that moved itself to another group. A child that has
// not answered timed out, unless `unwatched` says why it could not be
// watched to its end.
void finish(Child& child, bool answered, std::optional<Error> unwatched = std::nullopt) {
    ::kill(-child.pid, SIGKILL);
    if (!answered) ::kill(child.pid, SIGKILL);
    child.group.forget();
    const auto status = reap(child.pid);
    ProcessOutcome& outcome = *child.outcome;
    if (unwatched) {
        fail(outcome, std::move(*unwatched));
    } else if (!answered) {
        outcome.end = ProcessEnd::TimedOut;
    } else if (status && WIFEXITED(*status)) {
        outcome.end = ProcessEnd::Exited;
        outcome.exit_code = WEXITSTATUS(*status);
    } else {
        outcome.end = ProcessEnd::Abnormal;
        child.keyed = status && WIFSIGNALED(*status) && (WTERMSIG(*status) == SIGINT || WTERMSIG(*status) == SIGQUIT);
    }
    outcome.output = std::move(child.scanner.kept());
    outcome.found = child.scanner.found();
    child.out.reset();
    child.err.reset();
    child.ended_fd.reset();
    child.done = true;
}

// Reads what is ready; false once the pipe is at its end or unreadable.
bool read_from(int fd, std::vector<char>& buffer, OutputScanner* scanner) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    if (got == 0) return false;
    if (scanner) scanner->feed({buffer.data(), static_cast<std::size_t>(got)});
    return true;
}

enum class Source { Out, Err, End };

// One poll over every child's pipes and pidfd, until each child has ended and
// its pipes are at their end (or the grace after its end is over) or its
// deadline has passed. Both pipes of a child are drained: one blocked on a
// full standard error pipe would otherwise never finish its standard output.
void watch(std::vector<Child>& children) {
    std::vector<char> buffer(64 * 1024);
    std::vector<pollfd> watched;
    std::vector<std::pair<Child*, Source>> owners;
    std::size_t running = children.size();
    while (running > 0) {
        const auto now = Clock::now();
        auto next = Clock::time_point::max();
        bool asking = false;
        for (auto& child : children) {
            if (child.done) continue;
            const bool may_have_ended = child.end_signalled || !child.ended_fd.is_open();
            if (!child.ended && may_have_ended && (child.ended = has_ended(child.pid)))
                child.deadline = std::min(child.deadline, now + output_grace);
            if ((child.ended && !child.out.is_open() && !child.err.is_open()) || now >= child.deadline) {
                finish(child, child.ended);
                --running;
                continue;
            }
            next = std::min(next, child.deadline);
            asking = asking || (!child.ended && !child.ended_fd.is_open());
        }
        if (running == 0) return;

        watched.clear();
        owners.clear();
        for (auto& child : children) {
            if (child.done) continue;
            const auto add = [&](const Fd& fd, Source source) {
                watched.push_back({fd.get(), POLLIN, 0});
                owners.emplace_back(&child, source);
            };
            if (child.out.is_open()) add(child.out, Source::Out);
            if (child.err.is_open()) add(child.err, Source::Err);
            if (!child.ended && child.ended_fd.is_open()) add(child.ended_fd, Source::End);
        }
        int timeout = milliseconds_until(next);
        if (asking) timeout = std::min(timeout, ask_interval_ms);
        if (::poll(watched.data(), watched.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            const auto error = Error::from_errno(errno);
            for (auto& child : children)
                if (!child.done) finish(child, false, error);
            return;
        }
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (watched[i].revents == 0) continue;
            auto& [child, source] = owners[i];
            switch (source) {
                case Source::Out:
                    if (!read_from(child->out.get(), buffer, &child->scanner)) child->out.reset();
                    break;
                case Source::Err:
                    if (!read_from(child->err.get(), buffer, nullptr)) child->err.reset();
                    break;
                case Source::End: child->end_signalled = true; break;
            }
        }
    }
}

// A running child holds three descriptors (two pipes and a pidfd), and
// starting one takes two more for a moment: as many run side by side as the
// free descriptors allow, at least one, leaving two to the host.
std::size_t side_by_side(std::size_t wanted) {
    const std::size_t free = free_descriptors(3 * wanted + 4);
    return std::clamp<std::size_t>(free >= 4 ? (free - 4) / 3 : 0, 1, std::max<std::size_t>(wanted, 1));
}

}  // namespace

std::vector<ProcessOutcome> run_processes(std::span<const ProcessRequest> requests, const ProcessLimits& limits) {
    std::vector<ProcessOutcome> outcomes(requests.size());
    const std::size_t batch = side_by_side(requests.size());
    for (std::size_t first = 0; first < requests.size(); first += batch) {
        const std::size_t end = std::min(requests.size(), first + batch);
        std::vector<Child> children;
        children.reserve(end - first);
        const auto deadline = Clock::now() + limits.time_limit;
        for (std::size_t i = first; i < end; ++i) {
            Child child(requests[i].scan, outcomes[i]);
            child.deadline = deadline;
            if (start(requests[i], child)) children.push_back(std::move(child));
        }
        watch(children);
        if (std::any_of(children.begin(), children.end(), [](const Child& child) { return child.keyed; }))
            hold_if_interrupt_coming();
        hold_if_ending();
    }
    return outcomes;
}

}  // namespace kavri
