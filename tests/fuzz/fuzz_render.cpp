// Renders arbitrary bytes against a fixed context and checks what every
// successful render must satisfy.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "utils/lte/lte.h"
#include "utils/utf8.h"

namespace {

// Short names the fuzzer finds quickly, with values of every kind: true,
// false, empty, text that looks like a tag, and bytes that are not UTF-8
// on their own.
const kavri::lte::TemplateContext& context() {
    static const kavri::lte::TemplateContext names = {
        {"a", "true"}, {"b", "false"}, {"c", ""}, {"x", "{% x %}"}, {"y", "\xC3"}, {"z", "\xA9"},
    };
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto result = kavri::lte::render(input, context());
    if (result && !kavri::utf8::validate(*result)) __builtin_trap();
    // Without an opening tag the template is plain text and renders as itself.
    if (input.find("{%") == std::string_view::npos) {
        const bool valid = kavri::utf8::validate(input).ok();
        if (result.ok() != valid || (valid && *result != input)) __builtin_trap();
    }
    return 0;
}
