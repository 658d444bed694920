#include "driver/stack_selection.h"

namespace kavri {

Result<Stack> select_stack(const CommandLineOptions&, std::optional<PackageManager>, Prompter&) {
    return Error("stack selection is not available yet");
}

}  // namespace kavri
