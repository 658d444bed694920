/*
 * Runs one scaffolding session from arguments to printed report inside a scratch directory, with a
 * scripted prompter in place of a user and fake probes in place of the machine's tools. The
 * current directory is switched first, since the project lands below it, and stdout is captured
 * around the run. The questions, the files written, the probes made and the report are then
 * compared one after another.
 */
#include "lib/scaffolding.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "captured_stream.h"
#include "fake_prompter.h"
#include "fake_tools.h"
#include "scratch_dir.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using fakes::FakePrompter;
using fakes::FakeTools;

// Moves the whole process into a directory for as long as the object lives. `saved_` is read in
// the initialiser, before the constructor's body changes the path, so the destructor returns to
// the old place.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
    ~WorkingDirectory() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

// A file that cannot be opened gives an empty string and no exception, so a missing file shows up
// as a failed search in the caller.
std::string read_file(const fs::path& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// The whole order of a run, from the command line to the report, with the
// questions answered by a script and the machine's tools faked.
TEST(Scaffolding, AWholeRunAsksWritesAndReports) {
    const fs::path scratch = testing::make_scratch_dir("kavri-run");
    WorkingDirectory in(scratch);
    // Project name typed at the prompt, the default identifier taken.
    FakePrompter prompter({std::string("Demo App"), std::string(""), std::string("")});
    FakeTools tools;
    fakes::CapturedStream out(STDOUT_FILENO);
    const Status status =
        run_scaffolding({"-m", "npm", "-t", "react-ts"}, std::nullopt, std::nullopt, prompter, tools.runner());
    // Read before the first assertion, because gtest prints its failures to stdout too.
    const std::string report = out.text();
    ASSERT_TRUE(status) << status.error().display();

    EXPECT_EQ(prompter.questions(), (std::vector<std::string>{"Project name", "Package name", "Identifier"}));
    EXPECT_EQ(prompter.asked()[1].default_value, "demo-app");
    // The directory keeps the typed name with its space, hence the quotes in the report's `cd`
    // line.
    const fs::path project = scratch / "Demo App";
    EXPECT_NE(read_file(project / "package.json").find("\"name\": \"demo-app\""), std::string::npos);
    EXPECT_NE(read_file(project / "src-kavri" / "kavri.conf.json").find("\"identifier\": \"com."), std::string::npos);
    EXPECT_TRUE(fs::exists(project / "src" / "App.tsx"));

    // Only the probes of this stack, each once; Node.js is the one missing.
    EXPECT_EQ(tools.asked, (std::multiset<std::string>{"rustc -V", "cargo -V", "pkg-config webkit2gtk-4.1",
                                                       "pkg-config librsvg-2.0", "node -v"}));
    EXPECT_EQ(report,
              "\nTemplate created!\n\nYour system is \x1b[33mmissing dependencies\x1b[0m (or they do not exist in "
              "\x1b[33m$PATH\x1b[0m):\n"
              "╭─────────┬──────────────────────────────────────╮\n"
              "│ \x1b[33mNode.js\x1b[0m │ Visit \x1b[34m\x1b[1mhttps://nodejs.org/en/download\x1b[0m │\n"
              "╰─────────┴──────────────────────────────────────╯\n"
              "\n"
              "Make sure you have installed the prerequisites for your OS: \x1b[34m\x1b[1m"
              "https://v2.kavri.app/start/prerequisites/\x1b[0m, then run:\n"
              "  cd \"Demo App\"\n"
              "  npm install\n"
              "  npm run kavri android init\n"
              "\n"
              "For Desktop development, run:\n"
              "  npm run kavri dev\n"
              "\n"
              "For Android development, run:\n"
              "  npm run kavri android dev\n"
              "\n");
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace kavri
