// How near two texts are, for suggesting what a mistyped word was meant to be.
#pragma once

#include <string_view>

namespace kavri {

// True when the texts differ by exactly one edit of a byte: one inserted,
// removed or replaced, or two neighbours swapped ("--frce", "-Y", "--yse").
bool one_edit_apart(std::string_view a, std::string_view b);

}  // namespace kavri
