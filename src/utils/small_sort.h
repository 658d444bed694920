// A sort for the short or nearly sorted lists of the store and the help
// text: insertion, stable, linear on a list already in order (the embedded
// tree comes sorted by path), and a few dozen bytes of code where each
// std::sort instantiation is several kilobytes.
#pragma once

#include <iterator>
#include <utility>

namespace kavri {

template <class Iterator, class Before>
void small_sort(Iterator first, Iterator last, Before before) {
    if (first == last) return;
    for (Iterator next = std::next(first); next != last; ++next) {
        auto value = std::move(*next);
        Iterator hole = next;
        for (Iterator previous = std::prev(hole); before(value, *previous); --previous) {
            *hole = std::move(*previous);
            hole = previous;
            if (previous == first) break;
        }
        *hole = std::move(value);
    }
}

}  // namespace kavri
