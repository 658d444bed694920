#include "utils/edit_distance.h"

#include <algorithm>
#include <utility>

namespace kavri {

bool one_edit_apart(std::string_view a, std::string_view b) {
    if (a.size() > b.size()) std::swap(a, b);
    if (b.size() - a.size() > 1 || a == b) return false;
    const auto [a_end, b_end] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    const std::size_t at = static_cast<std::size_t>(a_end - a.begin());
    // A byte inserted at `at`.
    if (a.size() < b.size()) return a.substr(at) == b.substr(at + 1);
    // A byte replaced at `at`, or it and its neighbour swapped.
    if (a.substr(at + 1) == b.substr(at + 1)) return true;
    return at + 1 < a.size() && a[at] == b[at + 1] && a[at + 1] == b[at] && a.substr(at + 2) == b.substr(at + 2);
}

}  // namespace kavri
