// How many terminal columns a text takes, so that the prompts can place the
// cursor and know how many rows a wrapped line covers.
#pragma once

#include <cstddef>
#include <string_view>

namespace kavri::prompt {

// Wide (East Asian) characters count two, combining marks none, and
// escape sequences (CSI) nothing; invalid bytes count one each.
std::size_t display_width(std::string_view text);

}  // namespace kavri::prompt
