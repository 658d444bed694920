#include "prompt/prompter.h"

namespace kavri {
namespace {

class TerminalPrompter final : public Prompter {
public:
    Result<std::string> text(std::string_view, std::string_view, const Validator&) override {
        return Error("not a terminal");
    }
    Result<std::size_t> select(std::string_view, const std::vector<std::string>&) override {
        return Error("not a terminal");
    }
    Result<bool> confirm(std::string_view) override { return Error("not a terminal"); }
};

}  // namespace

Prompter& terminal_prompter() {
    static TerminalPrompter prompter;
    return prompter;
}

}  // namespace kavri
