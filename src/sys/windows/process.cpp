#include "sys/process.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sys/interrupt_ending.h"
#include "sys/path_lookup.h"
#include "sys/windows/children.h"
#include "sys/windows/command_line.h"
#include "sys/windows/win.h"

namespace kavri {
namespace {

using Clock = std::chrono::steady_clock;
using win::Handle;

// Once a child has ended, how long its output may still take to arrive.
// A process that it left behind can keep the pipes open for ever; that
// must not turn a tool that answered into one that timed out.
constexpr auto output_grace = std::chrono::milliseconds(250);

// A child's end and its two pipes are waited for together, and one wait
// takes at most MAXIMUM_WAIT_OBJECTS handles; past that the rest are looked
// at this often.
constexpr DWORD look_interval_ms = 10;

// Anonymous pipes cannot be waited on, so each output stream is a named
// pipe whose reading end is overlapped: one thread then watches every
// child at once, as poll() does on POSIX.
class PipeReader {
public:
    PipeReader() = default;
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    ~PipeReader() { close(); }

    // Makes the pipe; `write_end` is the inheritable end for the child.
    bool create(Handle& write_end) {
        static std::atomic<unsigned> counter{0};
        const std::wstring name = L"\\\\.\\pipe\\create-kavri-app-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(counter.fetch_add(1));
        pipe_.reset(::CreateNamedPipeW(
            name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 64 * 1024, 0, nullptr));
        if (!pipe_.is_open()) return false;
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        write_end.reset(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr));
        event_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        return write_end.is_open() && event_.is_open();
    }

    bool is_open() const { return pipe_.is_open(); }
    HANDLE event() const { return event_.get(); }

    // Starts the next read; false once the pipe is at its end.
    bool start_read() {
        overlapped_ = {};
        overlapped_.hEvent = event_.get();
        if (::ReadFile(pipe_.get(), buffer_.get(), buffer_size, nullptr, &overlapped_) ||
            ::GetLastError() == ERROR_IO_PENDING) {
            pending_ = true;
            return true;
        }
        close();
        return false;
    }

    // Takes a finished read, if there is one, and starts the next.
    void collect(OutputScanner* scanner) {
        if (!pending_) return;
        DWORD got = 0;
        if (!::GetOverlappedResult(pipe_.get(), &overlapped_, &got, FALSE)) {
            if (::GetLastError() == ERROR_IO_INCOMPLETE) return;
            pending_ = false;
            close();
            return;
        }
        pending_ = false;
        if (scanner && got > 0) scanner->feed({buffer_.get(), got});
        start_read();
    }

    // A read still in flight owns the buffer and the OVERLAPPED until it
    // is cancelled and has said so.
    void close() {
        if (pending_) {
            ::CancelIoEx(pipe_.get(), &overlapped_);
            DWORD ignored = 0;
            ::GetOverlappedResult(pipe_.get(), &overlapped_, &ignored, TRUE);
            pending_ = false;
        }
        pipe_.reset();
    }

private:
    static constexpr DWORD buffer_size = 64 * 1024;
    Handle pipe_;
    Handle event_;
    OVERLAPPED overlapped_{};
    bool pending_ = false;
    std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(buffer_size);
};

struct Child {
    Child(const OutputScan& scan, ProcessOutcome& result) : scanner(scan), outcome(&result) {}

    Handle process;
    // Every process the child starts is in its job, and closing the job's
    // last handle ends them all.
    Handle job;
    win::ChildJob registration;
    std::unique_ptr<PipeReader> out = std::make_unique<PipeReader>();
    std::unique_ptr<PipeReader> err = std::make_unique<PipeReader>();
    bool ended = false;
    bool done = false;
    Clock::time_point deadline;
    OutputScanner scanner;
    ProcessOutcome* outcome;
};

std::wstring system_cmd_exe() {
    wchar_t directory[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(directory, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"cmd.exe";
    return std::wstring(directory, length) + L"\\cmd.exe";
}

Handle null_input() {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    return Handle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                0, nullptr));
}

Handle kill_on_close_job() {
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job.is_open()) return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) job.reset();
    return job;
}

// What stops any process from starting now, as opposed to this program
// failing to run (not a program, no permission), which counts as the tool
// being absent.
constexpr DWORD no_room_errors[] = {ERROR_NOT_ENOUGH_MEMORY,   ERROR_OUTOFMEMORY,      ERROR_NO_SYSTEM_RESOURCES,
                                    ERROR_COMMITMENT_LIMIT,    ERROR_NOT_ENOUGH_QUOTA, ERROR_TOO_MANY_OPEN_FILES};

bool is_no_room(DWORD error) {
    return std::find(std::begin(no_room_errors), std::end(no_room_errors), error) != std::end(no_room_errors);
}

// The outcome of a child that the system could not start.
void fail(ProcessOutcome& outcome, DWORD error) {
    outcome.end = ProcessEnd::SystemError;
    outcome.error = win::error_from(error);
}

// Starts the program suspended, puts it in its job, then lets it run, so
// that nothing it starts can escape the job. Only the three handles are
// inherited: the list attribute keeps every other inheritable handle of the
// host, and the pipes of the other children, out of it. Returns
// ERROR_SUCCESS, or why it could not be started.
DWORD spawn(const std::wstring& file, const CommandLine& command, HANDLE input, HANDLE output, HANDLE error,
            Child& child) {
    std::vector<std::wstring> args;
    for (const auto& arg : command.args) args.push_back(win::widen(arg));
    std::wstring application = file;
    std::wstring line;
    if (win::is_batch_file(file)) {
        application = system_cmd_exe();
        auto batch = win::batch_command_line(application, file, args);
        if (!batch) return ERROR_BAD_ARGUMENTS;
        line = std::move(*batch);
    } else {
        line = win::program_command_line(file, args);
    }

    HANDLE inherited[] = {input, output, error};
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    const bool have_list = ::InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
                           ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                       sizeof inherited, nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = error;
    if (have_list) startup.lpAttributeList = attributes;
    // No console of the user's: the child cannot write on the screen or get
    // its Ctrl-C, and no window flashes up for it.
    const DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                        (have_list ? EXTENDED_STARTUPINFO_PRESENT : 0);
    PROCESS_INFORMATION info{};
    const BOOL started = ::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                          nullptr, &startup.StartupInfo, &info);
    const DWORD refusal = started ? ERROR_SUCCESS : ::GetLastError();
    if (have_list) ::DeleteProcThreadAttributeList(attributes);
    if (!started) return refusal;
    Handle thread(info.hThread);
    child.process.reset(info.hProcess);
    child.job = kill_on_close_job();
    if (child.job.is_open() && !::AssignProcessToJobObject(child.job.get(), child.process.get())) child.job.reset();
    if (child.job.is_open()) child.registration = win::register_child_job(child.job.get());
    ::ResumeThread(thread.get());
    return ERROR_SUCCESS;
}

// The first command of the request that can be started. The pipes are made
// only once a program has been found. When the system has no room for a
// child, the later commands are not tried: they would meet the same.
bool start(const ProcessRequest& request, Child& child) {
    const ChildStart starting;
    if (!starting.allowed()) return false;
    Handle out_write, err_write;
    Handle input;
    bool pipes = false;
    for (const auto& command : request.commands) {
        const auto file = find_program(command.program);
        if (!file) continue;
        if (!pipes) {
            input = null_input();
            if (!input.is_open() || !child.out->create(out_write) || !child.err->create(err_write)) {
                fail(*child.outcome, ::GetLastError());
                return false;
            }
            pipes = true;
        }
        const DWORD refusal = spawn(win::widen(*file), command, input.get(), out_write.get(), err_write.get(), child);
        if (refusal == ERROR_SUCCESS) break;
        if (is_no_room(refusal)) {
            fail(*child.outcome, refusal);
            return false;
        }
    }
    if (!child.process.is_open()) return false;
    // Only the child holds the write ends once they are closed here, so the
    // reads see an end when it (and whatever it started) is done.
    out_write.reset();
    err_write.reset();
    child.out->start_read();
    child.err->start_read();
    return true;
}

bool is_abnormal(DWORD code) {
    // NTSTATUS error values: an access violation, a stack overflow, an
    // abort, an unhandled Ctrl-C; what a POSIX system reports as a signal.
    return (code & 0xC0000000u) == 0xC0000000u;
}

// Whatever the child left running in its job goes with it.
void finish(Child& child, bool answered) {
    if (child.job.is_open()) ::TerminateJobObject(child.job.get(), 1);
    if (!answered) ::TerminateProcess(child.process.get(), 1);
    ::WaitForSingleObject(child.process.get(), INFINITE);
    child.registration.forget();
    ProcessOutcome& outcome = *child.outcome;
    DWORD code = 0;
    if (!answered) {
        outcome.end = ProcessEnd::TimedOut;
    } else if (::GetExitCodeProcess(child.process.get(), &code) && !is_abnormal(code)) {
        outcome.end = ProcessEnd::Exited;
        outcome.exit_code = static_cast<int>(code);
    } else {
        outcome.end = ProcessEnd::Abnormal;
    }
    child.out->close();
    child.err->close();
    outcome.output = std::move(child.scanner.kept());
    outcome.found = child.scanner.found();
    child.job.reset();
    child.process.reset();
    child.done = true;
}

int milliseconds_until(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 0x7FFFFFFF));
}

// One wait over every child's end and pipes, until each child has ended and
// its pipes are at their end (or the grace after its end is over) or its
// deadline has passed. Both pipes of a child are drained: one blocked on a
// full standard error pipe would otherwise never finish its standard output.
void watch(std::vector<Child>& children) {
    std::size_t running = children.size();
    std::vector<HANDLE> waited;
    while (running > 0) {
        const auto now = Clock::now();
        auto next = Clock::time_point::max();
        for (auto& child : children) {
            if (child.done) continue;
            child.out->collect(&child.scanner);
            child.err->collect(nullptr);
            if (!child.ended && ::WaitForSingleObject(child.process.get(), 0) == WAIT_OBJECT_0) {
                child.ended = true;
                child.deadline = std::min(child.deadline, now + output_grace);
            }
            if ((child.ended && !child.out->is_open() && !child.err->is_open()) || now >= child.deadline) {
                finish(child, child.ended);
                --running;
                continue;
            }
            next = std::min(next, child.deadline);
        }
        if (running == 0) return;

        waited.clear();
        for (auto& child : children) {
            if (child.done) continue;
            if (!child.ended) waited.push_back(child.process.get());
            if (child.out->is_open()) waited.push_back(child.out->event());
            if (child.err->is_open()) waited.push_back(child.err->event());
        }
        DWORD timeout = static_cast<DWORD>(milliseconds_until(next));
        if (waited.size() > MAXIMUM_WAIT_OBJECTS) {
            waited.resize(MAXIMUM_WAIT_OBJECTS);
            timeout = std::min(timeout, look_interval_ms);
        }
        if (waited.empty()) {
            ::Sleep(std::min(timeout, look_interval_ms));
            continue;
        }
        ::WaitForMultipleObjects(static_cast<DWORD>(waited.size()), waited.data(), FALSE, timeout);
    }
}

}  // namespace

std::vector<ProcessOutcome> run_processes(std::span<const ProcessRequest> requests, const ProcessLimits& limits) {
    std::vector<ProcessOutcome> outcomes(requests.size());
    std::vector<Child> children;
    children.reserve(requests.size());
    const auto deadline = Clock::now() + limits.time_limit;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        Child child(requests[i].scan, outcomes[i]);
        child.deadline = deadline;
        if (start(requests[i], child)) {
            children.push_back(std::move(child));
        } else if (child.process.is_open()) {
            // A child that started but whose pipes failed is not left running.
            finish(child, false);
            outcomes[i] = ProcessOutcome{};
        }
    }
    watch(children);
    hold_if_ending();
    return outcomes;
}

}  // namespace kavri
