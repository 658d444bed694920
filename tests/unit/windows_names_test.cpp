/*
 * Checks which names and paths Windows would refuse, using plain strings and no file system. A
 * name is judged alone, as a yes or no or as an optional reason, while a path is split first and
 * the reason is reported together with the component at fault. The exact messages are part of what
 * is checked, so rewording one means changing it here too.
 */
#include "utils/windows_names.h"

#include <gtest/gtest.h>

#include <string>

namespace kavri {
namespace {

TEST(WindowsNames, OrdinaryNamesAreHeld) {
    // Most of these are near misses: com10 and lpt0 fall outside the digits 1 to 9, and nul-app
    // only begins with a device name. A single dot passes despite the rule on trailing dots.
    for (const char* name : {"my-app", "My App", "kavri-app", ".git", "a.b.c", "über", "console", "com10", "lpt0",
                             "nul-app", "aux_", "CONFIG.SYS", "."})
        EXPECT_TRUE(windows_can_hold(name)) << name;
    EXPECT_TRUE(windows_can_hold(""));
    EXPECT_TRUE(windows_can_hold(".."));
}

TEST(WindowsNames, DeviceNamesInAnyCaseAndWithAnyExtension) {
    // The part before the first dot decides, without its trailing spaces, so "NUL .txt" is
    // refused. The superscript digits count like plain ones.
    for (const char* name : {"CON", "con", "Prn", "aux", "NUL", "COM1", "com9", "LPT1", "lpt9", "nul.txt", "CON.tar.gz",
                             "aux.", "NUL .txt", "com\u00B9", "LPT\u00B3"}) {
        EXPECT_FALSE(windows_can_hold(name)) << name;
    }
    EXPECT_NE(windows_name_problem("con.txt")->find("names a device"), std::string::npos);
    EXPECT_TRUE(windows_can_hold("COM0"));
    EXPECT_TRUE(windows_can_hold("LPT10"));
    EXPECT_TRUE(windows_can_hold("CONS"));
    EXPECT_TRUE(windows_can_hold("xCON"));
}

TEST(WindowsNames, TrailingDotOrSpace) {
    EXPECT_EQ(windows_name_problem("app."), "it ends in a dot or a space, which Windows drops");
    EXPECT_EQ(windows_name_problem("app "), "it ends in a dot or a space, which Windows drops");
    // Only the end of a name matters; a leading space or dot is kept.
    EXPECT_TRUE(windows_can_hold(" app"));
    EXPECT_TRUE(windows_can_hold(".app"));
}

TEST(WindowsNames, ForbiddenCharacters) {
    for (const char c : std::string("<>:\"|?*")) {
        const std::string name = std::string("my") + c + "app";
        // An assertion, because the next line dereferences the result.
        ASSERT_TRUE(windows_name_problem(name).has_value()) << name;
        EXPECT_EQ(*windows_name_problem(name),
                  std::string("it holds `") + c + "`, which Windows does not allow in a name");
    }
    EXPECT_EQ(windows_name_problem("a\tb"), "it holds a control character");
}

TEST(WindowsNames, PathsAreJudgedComponentByComponent) {
    EXPECT_EQ(windows_path_problem("apps/demo"), std::nullopt);
    EXPECT_EQ(windows_path_problem("C:\\Users\\me\\apps\\demo"), std::nullopt);
    // The ? in this prefix and the colon after a drive letter are accepted, though neither may
    // stand in a name.
    EXPECT_EQ(windows_path_problem("\\\\?\\C:\\Users\\me"), std::nullopt);
    EXPECT_EQ(windows_path_problem("../x/./y"), std::nullopt);
    EXPECT_EQ(windows_path_problem("C:\\work\\CON"),
              "`CON` cannot be a file or directory name on Windows: it names a device (CON, PRN, AUX, NUL, COM1 to "
              "COM9 and LPT1 to LPT9, with any extension)");
    // The message names only the component at fault, so the directories around it make no
    // difference.
    EXPECT_EQ(windows_path_problem("apps/aux.js/x"), windows_path_problem("aux.js"));
    EXPECT_EQ(
        windows_path_problem("a/b:c"),
        "`b:c` cannot be a file or directory name on Windows: it holds `:`, which Windows does not allow in a name");
    EXPECT_EQ(
        windows_path_problem("demo./src"),
        "`demo.` cannot be a file or directory name on Windows: it ends in a dot or a space, which Windows drops");
    // The escape character is spelled out in the message, so printing it cannot change the
    // terminal's colours.
    EXPECT_EQ(windows_path_problem("a\x1b[31m/"),
              "`a\\u{1b}[31m` cannot be a file or directory name on Windows: it holds a control character");
}

}  // namespace
}  // namespace kavri
