// The failure text of a catalog lookup by name: the text as given, then
// every valid name.
#pragma once

#include <string_view>
#include <vector>

#include "utils/error.h"

namespace kavri {

// YELLOW text RESET, `complaint`, the coloured list of names and "]"; the
// complaint ends with the opening "[".
Error unknown_name(std::string_view text, std::string_view complaint, const std::vector<std::string_view>& names);

}  // namespace kavri
