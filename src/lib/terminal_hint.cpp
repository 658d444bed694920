#include "lib/terminal_hint.h"

#include "style/style.h"

namespace kavri {
namespace {

// What answers each kind of question without a terminal. The overwrite
// question is the only yes/no one, and `--yes` answers it with a no.
constexpr std::string_view answer_hint = "pass `--yes` with `--template` and `--manager` to run without prompts";
constexpr std::string_view overwrite_hint =
    "pass `--force` to overwrite the directory without a question, or name another one";

// The prompt layer's error for a missing terminal keeps its words and gains
// the hint on the next line; every other error passes as it came.
template <class T>
Result<T> hinted(Result<T> answer, std::string_view hint) {
    if (answer) return answer;
    const Error& error = answer.error();
    if (error.message() != "not a terminal" || !error.causes().empty() || error.exit_status()) return answer;
    return Error::refusal(style::error_line(error.display()) + "hint: " + std::string(hint) + "\n", 1);
}

}  // namespace

Result<std::string> HintingPrompter::text(std::string_view question, std::string_view default_value,
                                          const Validator& validator) {
    return hinted(inner_.text(question, default_value, validator), answer_hint);
}

Result<std::size_t> HintingPrompter::select(std::string_view question, const std::vector<std::string>& items) {
    return hinted(inner_.select(question, items), answer_hint);
}

Result<bool> HintingPrompter::confirm(std::string_view question) {
    return hinted(inner_.confirm(question), overwrite_hint);
}

}  // namespace kavri
