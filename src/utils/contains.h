// Whether a list holds a value: the one membership test the catalogs and
// file-name rules share.
#pragma once

#include <algorithm>
#include <vector>

namespace kavri {

template <class T, class U>
bool contains(const std::vector<T>& list, const U& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace kavri
