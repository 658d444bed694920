// The part of a long list that fits on the screen: a window of entries that
// follows the highlighted one and moves as little as possible.
#pragma once

#include <cstddef>

namespace kavri::prompt {

class ListWindow {
public:
    // Shifts the window so that `highlighted` (< `count`, and `count` > 0) is inside it.
    void follow(std::size_t highlighted, std::size_t count, std::size_t height);

    std::size_t first() const { return first_; }
    std::size_t end() const { return end_; }  // one past the last visible entry

private:
    std::size_t first_ = 0;
    std::size_t end_ = 0;
};

}  // namespace kavri::prompt
