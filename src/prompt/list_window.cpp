#include "prompt/list_window.h"

#include <algorithm>

namespace kavri::prompt {

void ListWindow::follow(std::size_t highlighted, std::size_t count, std::size_t height) {
    height = std::min(std::max<std::size_t>(height, 1), count);
    // The terminal may have grown, or the list may be shorter than before.
    first_ = std::min(first_, count - height);
    if (highlighted < first_) first_ = highlighted;
    if (highlighted >= first_ + height) first_ = highlighted + 1 - height;
    end_ = first_ + height;
}

}  // namespace kavri::prompt
