/*
 * Checks how commands are quoted, found and run on Windows, from pure string functions up to real
 * child processes, mostly cmd.exe. The process tests first set PATH through ScopedVariable, since
 * programs are named without a directory, then build requests and inspect the end, exit code and
 * output of each outcome. The environment belongs to the whole process, so these tests must not
 * run on parallel threads.
 */
#include "sys/process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "sys/path_lookup.h"
#include "sys/windows/command_line.h"
#include "windows_scratch.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using testing::WindowsScratch;
using namespace std::chrono_literals;

// PATH and PATHEXT for one test, put back afterwards.
class ScopedVariable {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; string literals
    // do.
    ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
        // Windows limits a variable to 32767 characters, so this buffer holds the longest one with
        // its terminator.
        wchar_t buffer[32768];
        const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
        // A length of 0 is taken as unset, and the destructor then deletes the variable.
        had_ = length > 0;
        if (had_) old_.assign(buffer, length);
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    // A null value deletes the variable. Objects for the same name unwind in reverse order, so
    // each puts back what the one before it had set.
    ~ScopedVariable() { ::SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

private:
    const wchar_t* name_;
    std::wstring old_;
    bool had_ = false;
};

std::wstring system_directory() {
    wchar_t directory[MAX_PATH];
    // The call fills the buffer before the string constructor reads it, and returns the length
    // without the terminator.
    return std::wstring(directory, ::GetSystemDirectoryW(directory, MAX_PATH));
}

// Makes a request with a single command. Further entries in commands would be fallbacks, tried
// when earlier ones cannot start.
ProcessRequest request(std::string program, std::vector<std::string> args, OutputScan scan = keep_bytes(4096)) {
    ProcessRequest r;
    r.commands.push_back({std::move(program), std::move(args)});
    r.scan = std::move(scan);
    return r;
}

void write_batch(const fs::path& file, const std::string& text) {
    // Binary mode keeps each \r\n from being written as \r\r\n. The temporary stream closes at the
    // end of the statement, so the file is complete before a test runs it.
    std::ofstream(file, std::ios::binary) << text;
}

TEST(WindowsCommandLine, ArgumentsSurviveTheRuntimesSplitting) {
    EXPECT_EQ(win::quote_argument(L"plain"), L"plain");
    // Without quotes an empty argument would vanish from the command line.
    EXPECT_EQ(win::quote_argument(L""), L"\"\"");
    EXPECT_EQ(win::quote_argument(L"two words"), L"\"two words\"");
    EXPECT_EQ(win::quote_argument(L"say \"hi\""), L"\"say \\\"hi\\\"\"");
    EXPECT_EQ(win::quote_argument(L"C:\\dir\\"), L"C:\\dir\\");
    // The final backslash is doubled because it would otherwise escape the closing quote.
    // Unquoted, as in the case above, it stays single.
    EXPECT_EQ(win::quote_argument(L"C:\\my dir\\"), L"\"C:\\my dir\\\\\"");
    // One backslash before a quote becomes three: two that stand for the backslash and one that
    // escapes the quote.
    EXPECT_EQ(win::quote_argument(L"a\\\"b"), L"\"a\\\\\\\"b\"");
}

TEST(WindowsCommandLine, BatchFilesGoThroughCmdWithEveryWordQuoted) {
    // With /s, cmd strips the first and last quote of the command, so the outer pair goes and the
    // inner pairs remain to keep & literal.
    EXPECT_EQ(win::batch_command_line(L"C:\\Windows\\system32\\cmd.exe", L"C:\\tools\\npm.cmd", {L"-v", L"a&b"}),
              L"C:\\Windows\\system32\\cmd.exe /d /s /c \"\"C:\\tools\\npm.cmd\" \"-v\" \"a&b\"\"");
    // cmd reads %cd:~,% as an empty substring of the current directory, which leaves the lone % of
    // 100%. Inner quotes are doubled, as cmd does not treat a backslash as an escape.
    EXPECT_EQ(win::batch_command_line(L"cmd.exe", L"x.bat", {L"100%", L"say \"hi\""}),
              L"cmd.exe /d /s /c \"\"x.bat\" \"100%%cd:~,%\" \"say \"\"hi\"\"\"\"");
    // A line break would end the command inside cmd, so no command line is made at all.
    EXPECT_EQ(win::batch_command_line(L"cmd.exe", L"x.bat", {L"two\nlines"}), std::nullopt);
    EXPECT_TRUE(win::is_batch_file(L"C:\\x\\NPM.CMD"));
    EXPECT_TRUE(win::is_batch_file(L"run.bat"));
    EXPECT_FALSE(win::is_batch_file(L"node.exe"));
}

TEST(WindowsPathLookup, PathextFindsBatchFilesAndExecutablesByTheirBareNames) {
    WindowsScratch scratch;
    write_batch(scratch.path() / "tool.cmd", "@echo off\r\n");
    write_batch(scratch.path() / "other.bat", "@echo off\r\n");
    fs::create_directories(scratch.path() / "dir.exe");
    const std::string dir = scratch.path().string();
    // The name is the directory's plus the extension as PATHEXT spells it.
    ScopedVariable pathext(L"PATHEXT", L".com;.exe;.bat;.cmd");
    // The missing first directory is passed over, and the extensions are tried until .cmd matches.
    EXPECT_EQ(find_program("tool", "C:\\nowhere;" + dir), dir + "\\tool.cmd");
    EXPECT_EQ(find_program("tool.cmd", dir), dir + "\\tool.cmd");
    EXPECT_EQ(find_program("other", dir), dir + "\\other.bat");
    EXPECT_EQ(find_program("dir", dir), std::nullopt);  // a directory is no program
    EXPECT_EQ(find_program("missing", dir), std::nullopt);
    EXPECT_EQ(find_program("", dir), std::nullopt);
    // Quotes around a PATH entry are not part of the directory's name.
    EXPECT_EQ(find_program("tool", "\"" + dir + "\""), dir + "\\tool.cmd");
    ScopedVariable only_exe(L"PATHEXT", L".EXE");
    EXPECT_EQ(find_program("tool", dir), std::nullopt);
    // Scripts that only a file association starts are passed over.
    write_batch(scratch.path() / "script.js", "");
    ScopedVariable with_scripts(L"PATHEXT", L".JS;.cmd");
    EXPECT_EQ(find_program("script", dir), std::nullopt);
    EXPECT_EQ(find_program("tool", dir), dir + "\\tool.cmd");
}

TEST(WindowsProcesses, ExitCodesAndOutputOfACommand) {
    // With only the system directory on PATH, tools installed on the machine cannot affect the
    // result.
    ScopedVariable path(L"PATH", system_directory());
    const auto echoed = run_process(request("cmd", {"/d", "/c", "echo hello"}));
    EXPECT_EQ(echoed.end, ProcessEnd::Exited);
    EXPECT_EQ(echoed.exit_code, 0);
    EXPECT_EQ(echoed.output.substr(0, 5), "hello");
    const auto failed = run_process(request("cmd", {"/d", "/c", "exit 3"}));
    EXPECT_EQ(failed.end, ProcessEnd::Exited);
    EXPECT_EQ(failed.exit_code, 3);
    const auto found = run_process(request("cmd", {"/d", "/c", "echo one two three"}, find_text("two")));
    EXPECT_TRUE(found.found);
    EXPECT_EQ(run_process(request("no-such-tool", {})).end, ProcessEnd::NotStarted);
}

TEST(WindowsProcesses, BatchToolsOnPathRunByNameWithTheirArguments) {
    WindowsScratch scratch;
    // Every word comes quoted, so the batch file sees each as one argument.
    write_batch(scratch.path() / "fake-npm.cmd", "@echo off\r\necho args=[%1] [%2] [%3]\r\nexit /b 7\r\n");
    ScopedVariable path(L"PATH", scratch.path().wstring() + L";" + system_directory());
    // (A '%' is kept from expanding by a substring expansion that Wine's
    // cmd.exe does not know, so this run leaves it out.)
    const auto outcome = run_process(request("fake-npm", {"-v", "a & b", "(x)|<y>"}));
    EXPECT_EQ(outcome.end, ProcessEnd::Exited);
    EXPECT_EQ(outcome.exit_code, 7);
    // %1 keeps the quotes it was passed with, so they show in the echoed line. The cut drops the
    // line ending.
    EXPECT_EQ(outcome.output.substr(0, outcome.output.find_first_of("\r\n")),
              "args=[\"-v\"] [\"a & b\"] [\"(x)|<y>\"]");
}

TEST(WindowsProcesses, ALaterCommandRunsOnlyWhenNoneBeforeItCouldStart) {
    ScopedVariable path(L"PATH", system_directory());
    ProcessRequest r;
    r.commands = {{"missing-tool", {}}, {"cmd", {"/d", "/c", "echo second"}}};
    r.scan = keep_bytes(64);
    // The outcome is that of the command that ran, with no trace of the missing one.
    const auto outcome = run_process(r);
    EXPECT_EQ(outcome.end, ProcessEnd::Exited);
    EXPECT_EQ(outcome.output.substr(0, 6), "second");
}

TEST(WindowsProcesses, ManyRunSideBySideAndStandardErrorIsNeverKept) {
    ScopedVariable path(L"PATH", system_directory());
    std::vector<ProcessRequest> requests;
    // There is no space before the & because echo would print it, and the exact comparison below
    // would fail.
    for (int i = 0; i < 30; ++i)
        requests.push_back(request("cmd", {"/d", "/c", "echo out" + std::to_string(i) + "& echo err 1>&2"}));
    const auto outcomes = run_processes(requests);
    // Stops here on a wrong size, since the loop below indexes all 30. Each outcome must sit at
    // the index of its request.
    ASSERT_EQ(outcomes.size(), 30u);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(outcomes[i].end, ProcessEnd::Exited) << i;
        EXPECT_EQ(outcomes[i].output.substr(0, outcomes[i].output.find_first_of("\r\n")), "out" + std::to_string(i));
    }
}

TEST(WindowsProcesses, AHangingToolTimesOutWithItsWholeTree) {
    WindowsScratch scratch;
    // A batch file that starts another cmd.exe, which never ends either.
    write_batch(scratch.path() / "hang.cmd", "@echo off\r\necho started\r\ncmd /d /c \"for /l %%i in () do rem\"\r\n");
    ScopedVariable path(L"PATH", scratch.path().wstring() + L";" + system_directory());
    const auto begun = std::chrono::steady_clock::now();
    // The inner loop never ends, so only the 500 ms limit can bring this call back. The 10 s bound
    // below leaves room for slow process start and clean-up.
    const auto outcome = run_process(request("hang", {}), ProcessLimits{500ms});
    EXPECT_EQ(outcome.end, ProcessEnd::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 10s);
}

}  // namespace
}  // namespace kavri
