// The yes/no question answered by a single key: y/Y is yes, n/N/Enter is
// no, every other key is ignored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "prompt/keys.h"
#include "prompt/screen.h"
#include "prompt/theme.h"

namespace kavri::prompt {

class ConfirmPrompt {
public:
    using Value = bool;
    static constexpr bool hides_cursor = true;
    static constexpr bool edits_text = false;

    explicit ConfirmPrompt(std::string_view question);

    Frame frame(const Theme& theme, const Canvas& canvas) const;
    std::optional<bool> handle(const Key& key) const;
    std::string answered(const Theme& theme, bool yes) const;
    std::string cancelled(const Theme& theme, const Canvas& canvas) const;

private:
    std::string question_;
};

}  // namespace kavri::prompt
