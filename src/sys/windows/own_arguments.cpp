#include "sys/own_arguments.h"

namespace kavri {

// The arguments are UTF-16 here, and what the host replaced were unpaired
// surrogates, which UTF-8 cannot hold: nothing to compare them with.
bool is_own_argument(std::string_view) {
    return false;
}

}  // namespace kavri
