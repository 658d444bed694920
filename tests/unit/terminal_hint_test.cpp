/*
 * Drives HintingPrompter over a scripted FakePrompter and checks which results come through
 * unchanged and which error gains a second line. The script lists the inner prompter's results in
 * order and each prompt takes the next one, so results and calls must stay in step. The hint is
 * added to the bare missing-terminal error, and its text depends on the kind of question asked.
 */
#include "lib/terminal_hint.h"

#include <gtest/gtest.h>

#include "fake_prompter.h"

namespace kavri {
namespace {

using fakes::FakePrompter;

constexpr std::string_view error_start = "\x1b[1m\x1b[31merror\x1b[0m: not a terminal\n";

// Answers, and every error but the missing terminal, pass as they came.
TEST(HintingPrompter, PassesAnswersAndOtherErrorsOn) {
    // The last error holds the same words as the missing terminal, but under a context, so it must
    // come through without a hint.
    FakePrompter inner({std::string("my-app"), fakes::choice(1), true, Error("EIO").context("could not read a key"),
                        Error::interrupted(), Error("not a terminal").context("could not ask")});
    HintingPrompter prompts(inner);
    EXPECT_EQ(*prompts.text("Project name", "kavri-app", {}), "my-app");
    EXPECT_EQ(*prompts.select("Choose", {"a", "b"}), 1u);
    EXPECT_TRUE(*prompts.confirm("Overwrite?"));
    EXPECT_EQ(prompts.text("Identifier", "x", {}).error().display(), "could not read a key: EIO");
    EXPECT_TRUE(prompts.select("Choose", {"a"}).error().is_interrupted());
    EXPECT_EQ(prompts.confirm("Overwrite?").error().display(), "could not ask: not a terminal");
    EXPECT_TRUE(inner.script_used_up());
}

// The prompt layer's words stay on their line; the next says what answers
// the question from the command line.
TEST(HintingPrompter, AMissingTerminalEndsWithTheOptionsThatAnswerInstead) {
    FakePrompter inner({Error("not a terminal"), Error("not a terminal"), Error("not a terminal")});
    HintingPrompter prompts(inner);
    // Text and select share this hint; confirm gets the one about overwriting.
    const std::string answers = std::string(error_start) +
                                "hint: pass `--yes` with `--template` and `--manager` to run without prompts\n";
    const std::string overwrite = std::string(error_start) +
                                  "hint: pass `--force` to overwrite the directory without a question, or name "
                                  "another one\n";
    const Error text = prompts.text("Project name", "kavri-app", {}).error();
    EXPECT_EQ(text.shown(), answers);
    EXPECT_EQ(text.exit_status(), 1);
    EXPECT_EQ(prompts.select("Choose", {"a"}).error().shown(), answers);
    EXPECT_EQ(prompts.confirm("Overwrite?").error().shown(), overwrite);
}

}  // namespace
}  // namespace kavri
