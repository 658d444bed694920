/*
 * Checks which stack select_stack settles on, what it asks on the way and how it refuses a pair
 * that does not fit. Tables of given options, a detected manager and scripted answers go through
 * `select`, which calls select_stack with a fake prompter; `asked` then turns the prompter's
 * record into `Question` values for comparison. Answers are indexes into the list shown at that
 * moment, so a changed order of items changes what a script picks.
 */
#include "driver/stack_selection.h"

#include <gtest/gtest.h>

#include "fake_prompter.h"

namespace kavri {
namespace {

using enum PackageManager;
using enum Template;
using fakes::choice;
using fakes::FakePrompter;

const std::string language_question = "Choose which language to use for your frontend";
const std::string manager_question = "Choose your package manager";
const std::string template_question = "Choose your UI template";
const std::string flavor_question = "Choose your UI flavor";

const std::string node_label = "TypeScript / JavaScript - (pnpm, yarn, npm, deno, bun)";
const std::string rust_label = "Rust - (cargo)";
const std::string dotnet_label = ".NET - (dotnet)";

// Labels come from template_display_name itself, so the tests below pin which templates are
// offered and in what order, not their wording.
std::vector<std::string> template_labels(std::initializer_list<Template> templates) {
    std::vector<std::string> labels;
    for (const auto t : templates) labels.emplace_back(template_display_name(t));
    return labels;
}

// Scripted choices index into these lists: choice(3) among the node templates is React, choice(6)
// is Preact.
const std::vector<std::string> node_templates = template_labels({Vanilla, Vue, Svelte, React, Solid, Angular, Preact});
const std::vector<std::string> cargo_templates = template_labels({Vanilla, Yew, Leptos, Sycamore, Dioxus});

struct Question {
    std::string question;
    std::vector<std::string> items;
    bool operator==(const Question&) const = default;
};

// gtest finds this through argument-dependent lookup and prints readable questions when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const Question& q) {
    out << q.question << " [";
    for (const auto& item : q.items) out << item << "; ";
    return out << "]";
}

// Keeps just the wording and the items of each recorded question; a default value is dropped.
std::vector<Question> asked(const FakePrompter& prompter) {
    std::vector<Question> questions;
    for (const auto& q : prompter.asked()) questions.push_back({q.question, q.items});
    return questions;
}

// Builds what the command line would give; the detected manager is put in by `select`.
StackAnswers options_with(std::optional<PackageManager> manager, std::optional<Template> template_, bool yes = false) {
    return {manager, template_, yes, std::nullopt};
}

// `given` is a copy, so setting the detected manager leaves the const table row as it was.
Result<ProjectStack> select(StackAnswers given, std::optional<PackageManager> detected, Prompter& prompter) {
    given.detected_manager = detected;
    return select_stack(given, prompter);
}

// A detected manager moves its language to the front, and itself to the front of its language's
// managers, while the others keep their order: with Dotnet detected, choice(1) means the node
// language, and the manager list stays as usual because dotnet is not in it. Angular, choice(5),
// brings no flavor question and ends after three answers. With --yes nothing is asked: the manager
// is the given one, then the detected one, then pnpm.
TEST(StackSelection, ChosenStacks) {
    const struct {
        const char* name;
        StackAnswers options;
        std::optional<PackageManager> detected;
        std::vector<FakePrompter::Answer> script;
        std::vector<Question> questions;
        ProjectStack stack;
    } cases[] = {
        {"everything asked",
         {},
         std::nullopt,
         {choice(0), choice(0), choice(0), choice(0)},
         {{language_question, {node_label, rust_label, dotnet_label}},
          {manager_question, {"pnpm", "yarn", "npm", "deno", "bun"}},
          {template_question, node_templates},
          {flavor_question, {"TypeScript", "JavaScript"}}},
         {Pnpm, VanillaTs}},
        {"javascript keeps the plain template",
         {},
         std::nullopt,
         {choice(0), choice(2), choice(3), choice(1)},
         {{language_question, {node_label, rust_label, dotnet_label}},
          {manager_question, {"pnpm", "yarn", "npm", "deno", "bun"}},
          {template_question, node_templates},
          {flavor_question, {"TypeScript", "JavaScript"}}},
         {Npm, React}},
        {"detected dotnet comes first",
         {},
         Dotnet,
         {choice(1), choice(0), choice(5)},
         {{language_question, {dotnet_label, node_label, rust_label}},
          {manager_question, {"pnpm", "yarn", "npm", "deno", "bun"}},
          {template_question, node_templates}},
         {Pnpm, Angular}},
        {"detected npm comes first among its language",
         {},
         Npm,
         {choice(0), choice(0), choice(1), choice(0)},
         {{language_question, {node_label, rust_label, dotnet_label}},
          {manager_question, {"npm", "pnpm", "yarn", "deno", "bun"}},
          {template_question, node_templates},
          {flavor_question, {"TypeScript", "JavaScript"}}},
         {Npm, VueTs}},
        {"cargo vanilla has no flavors",
         {},
         std::nullopt,
         {choice(1), choice(0)},
         {{language_question, {node_label, rust_label, dotnet_label}}, {template_question, cargo_templates}},
         {Cargo, Vanilla}},
        {"a single template is still asked for",
         {},
         std::nullopt,
         {choice(2), choice(0)},
         {{language_question, {node_label, rust_label, dotnet_label}}, {template_question, template_labels({Blazor})}},
         {Dotnet, Blazor}},
        {"--manager skips language and manager",
         options_with(Deno, std::nullopt),
         Bun,
         {choice(6), choice(0)},
         {{template_question, node_templates}, {flavor_question, {"TypeScript", "JavaScript"}}},
         {Deno, PreactTs}},
        {"--template leaves one language",
         options_with(std::nullopt, Vue),
         Bun,
         {choice(1)},
         {{manager_question, {"bun", "pnpm", "yarn", "npm", "deno"}}},
         {Pnpm, Vue}},
        {"--template yew asks nothing", options_with(std::nullopt, Yew), std::nullopt, {}, {}, {Cargo, Yew}},
        {"--template with --manager asks nothing", options_with(Deno, Angular), Npm, {}, {}, {Deno, Angular}},
        {"--yes", options_with(std::nullopt, std::nullopt, true), std::nullopt, {}, {}, {Pnpm, Vanilla}},
        {"--yes with detected bun", options_with(std::nullopt, std::nullopt, true), Bun, {}, {}, {Bun, Vanilla}},
        {"--yes with --template", options_with(std::nullopt, SvelteTs, true), std::nullopt, {}, {}, {Pnpm, SvelteTs}},
        {"--yes with --manager cargo", options_with(Cargo, std::nullopt, true), Npm, {}, {}, {Cargo, Vanilla}},
    };
    for (const auto& c : cases) {
        FakePrompter prompter(c.script);
        auto stack = select(c.options, c.detected, prompter);
        ASSERT_TRUE(stack) << c.name << ": " << stack.error().display();
        EXPECT_EQ(stack->package_manager, c.stack.package_manager) << c.name;
        EXPECT_EQ(stack->template_, c.stack.template_) << c.name;
        EXPECT_EQ(asked(prompter), c.questions) << c.name;
        // Answers left over would mean that fewer questions came than the script expects.
        EXPECT_TRUE(prompter.script_used_up()) << c.name;
    }
}

// Builds the whole expected message. `templates` and `managers` must arrive already coloured, as
// green_list returns them, while the two names are coloured here.
std::string refusal(const std::string& template_, const std::string& manager, const std::string& templates,
                    const std::string& managers) {
    return "\x1b[1m\x1b[31merror\x1b[0m: the \x1b[32m" + template_ +
           "\x1b[0m template is not suppported for the \x1b[32m" + manager +
           "\x1b[0m package manager\n"
           "       possible templates for \x1b[32m" +
           manager + "\x1b[0m are: [" + templates +
           "]\n"
           "       or maybe you meant to use another package manager\n"
           "       possible package managers for \x1b[32m" +
           template_ + "\x1b[0m are: [" + managers + "]\n";
}

// Writes the separator before each name but the first: {"a", "b"} gives a green a, a comma and a
// space, then a green b.
std::string green_list(std::initializer_list<const char*> names) {
    std::string text;
    for (const char* name : names) text += std::string(text.empty() ? "" : ", ") + "\x1b[32m" + name + "\x1b[0m";
    return text;
}

// A mismatch is caught however it came about: from two options, from --yes filling in Vanilla
// beside a detected dotnet, or from an answer. `vanilla-ts` still lets Rust be chosen, since cargo
// has Vanilla, and is refused afterwards, so that row has one question.
TEST(StackSelection, TemplateNotOfferedByTheManagerIsRefused) {
    const std::string node = green_list({"pnpm", "yarn", "npm", "deno", "bun"});
    const struct {
        const char* name;
        StackAnswers options;
        std::optional<PackageManager> detected;
        std::vector<FakePrompter::Answer> script;
        std::vector<std::string> questions;
        std::string message;
    } cases[] = {
        {"cargo with vue",
         options_with(Cargo, Vue),
         std::nullopt,
         {},
         {},
         refusal("vue", "cargo", green_list({"vanilla", "yew", "leptos", "sycamore", "dioxus"}), node)},
        {"--yes with detected dotnet",
         options_with(std::nullopt, std::nullopt, true),
         Dotnet,
         {},
         {},
         refusal("vanilla", "dotnet", green_list({"blazor"}),
                 green_list({"cargo", "pnpm", "yarn", "npm", "deno", "bun"}))},
        {"vanilla-ts through Rust",
         options_with(std::nullopt, VanillaTs),
         std::nullopt,
         {choice(1)},
         {language_question},
         refusal("vanilla-ts", "cargo", green_list({"vanilla", "yew", "leptos", "sycamore", "dioxus"}), node)},
        {"blazor with npm",
         options_with(Npm, Blazor),
         std::nullopt,
         {},
         {},
         refusal("blazor", "npm", green_list({"vanilla", "vue", "svelte", "react", "solid", "angular", "preact"}),
                 green_list({"dotnet"}))},
    };
    for (const auto& c : cases) {
        FakePrompter prompter(c.script);
        auto stack = select(c.options, c.detected, prompter);
        ASSERT_FALSE(stack) << c.name;
        // A refusal carries its own exit status and finished text, unlike the prompt failure
        // tested further down.
        EXPECT_EQ(stack.error().exit_status(), 1) << c.name;
        EXPECT_EQ(stack.error().shown(), c.message) << c.name;
        EXPECT_EQ(prompter.questions(), c.questions) << c.name;
    }
}

// Languages are filtered by the template without its flavor: .NET has just Blazor and drops out,
// Rust stays. Template and flavor are already settled by the option, so language and manager are
// the two questions left; choice(1) is yarn.
TEST(StackSelection, VanillaTsOffersTheLanguagesThatHaveVanilla) {
    FakePrompter prompter({choice(0), choice(1)});
    auto stack = select(options_with(std::nullopt, VanillaTs), std::nullopt, prompter);
    ASSERT_TRUE(stack);
    EXPECT_EQ(asked(prompter), (std::vector<Question>{{language_question, {node_label, rust_label}},
                                                      {manager_question, {"pnpm", "yarn", "npm", "deno", "bun"}}}));
    EXPECT_EQ(stack->package_manager, Yarn);
    EXPECT_EQ(stack->template_, VanillaTs);
}

// Makes each of the four questions fail in turn. With `failing` at 2, the language and the manager
// are answered and the template question gets the error. choice(0) throughout leads to Vanilla
// with pnpm, which has a flavor question, so the fourth failure is reached as well.
TEST(StackSelection, PromptFailureEndsTheRun) {
    for (std::size_t failing = 0; failing < 4; ++failing) {
        std::vector<FakePrompter::Answer> script(failing, choice(0));
        script.push_back(Error("not a terminal"));
        FakePrompter prompter(script);
        auto stack = select({}, std::nullopt, prompter);
        ASSERT_FALSE(stack);
        // The prompter's error passes through with its text unchanged and without an exit status.
        EXPECT_EQ(stack.error().display(), "not a terminal");
        EXPECT_FALSE(stack.error().exit_status());
    }
}

}  // namespace
}  // namespace kavri
