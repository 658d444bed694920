// Asks the prompts named on its command line, as a scaffolding run would,
// and prints each answer on standard output: the prompt layer on a real
// terminal without the addon. With the interrupt handling installed (unless
// --no-watcher comes first) and failures ending the process as the host does.
//
//   prompt_probe [--no-watcher] STEP...
//   STEP: text QUESTION DEFAULT | checked QUESTION DEFAULT
//       | select QUESTION COUNT ITEM... | confirm QUESTION
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prompt/prompter.h"
#include "style/style.h"
#include "sys/interrupt.h"
#include "sys/output.h"

namespace {

using kavri::Result;

// Lowercase ASCII letters and hyphens, as a stand-in for a real rule.
std::optional<std::string> lowercase_words(std::string_view answer) {
    for (const char c : answer)
        if ((c < 'a' || c > 'z') && c != '-') return "only lowercase letters and hyphens";
    return std::nullopt;
}

[[noreturn]] void fail(const kavri::Error& error) {
    if (error.is_interrupted()) kavri::finish_interrupted();
    kavri::write_err(kavri::style::error_line(error.display()));
    kavri::exit_now(1);
}

template <class T>
T answer_of(Result<T> result) {
    if (!result) fail(result.error());
    return std::move(result).value();
}

[[noreturn]] void usage() {
    fail(kavri::Error("usage: prompt_probe [--no-watcher] STEP..."));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t at = 0;
    if (at < args.size() && args[at] == "--no-watcher") {
        ++at;
    } else {
        (void)kavri::install_interrupt_handling();
    }
    kavri::Prompter& prompter = kavri::terminal_prompter();
    const auto next = [&]() -> const std::string& {
        if (at >= args.size()) usage();
        return args[at++];
    };
    while (at < args.size()) {
        const std::string kind = next();
        const std::string question = next();
        if (kind == "text" || kind == "checked") {
            const std::string default_value = next();
            const kavri::Validator validator = kind == "checked" ? kavri::Validator(lowercase_words) : nullptr;
            kavri::write_out("text: " + answer_of(prompter.text(question, default_value, validator)) + "\n");
        } else if (kind == "select") {
            std::vector<std::string> items(static_cast<std::size_t>(std::atoi(next().c_str())));
            for (auto& item : items) item = next();
            kavri::write_out("select: " + std::to_string(answer_of(prompter.select(question, items))) + "\n");
        } else if (kind == "confirm") {
            kavri::write_out(std::string("confirm: ") + (answer_of(prompter.confirm(question)) ? "yes" : "no") + "\n");
        } else {
            usage();
        }
    }
    return 0;
}
