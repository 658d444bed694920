#include "sys/interrupt_drawing.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace kavri {
namespace {

// Two buffers: the prompt fills the one not published, then publishes it.
// Once the drawing is taken the prompt stops writing, and it only ever
// writes the buffer that was not published when it last looked, so the
// buffer being read is never written.
struct Drawing {
    std::array<char, 8192> bytes;
    std::atomic<std::size_t> length{0};
};
std::array<Drawing, 2> drawings;
std::atomic<int> published{0};
std::atomic<bool> taken{false};

}  // namespace

void set_interrupt_drawing(std::string_view bytes) {
    if (taken.load()) return;
    const int next = 1 - published.load();
    Drawing& drawing = drawings[static_cast<std::size_t>(next)];
    const bool fits = bytes.size() <= drawing.bytes.size();
    if (fits) bytes.copy(drawing.bytes.data(), bytes.size());
    drawing.length.store(fits ? bytes.size() : 0);
    published.store(next);
}

std::string_view take_interrupt_drawing() {
    if (taken.exchange(true)) return {};
    const Drawing& drawing = drawings[static_cast<std::size_t>(published.load())];
    return std::string_view(drawing.bytes.data(), drawing.length.load());
}

}  // namespace kavri
