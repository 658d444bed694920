// A prompter that asks through another and, when no terminal can be had
// for a question, ends the run with the prompt layer's "not a terminal" and a
// line on what to pass instead: only the command line knows those options.
#pragma once

#include "prompt/prompter.h"

namespace kavri {

class HintingPrompter final : public Prompter {
public:
    explicit HintingPrompter(Prompter& inner) : inner_(inner) {}

    Result<std::string> text(std::string_view question, std::string_view default_value,
                             const Validator& validator) override;
    Result<std::size_t> select(std::string_view question, const std::vector<std::string>& items) override;
    Result<bool> confirm(std::string_view question) override;

private:
    Prompter& inner_;
};

}  // namespace kavri
