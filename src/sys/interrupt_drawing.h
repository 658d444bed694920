// What the screen should show when an interrupt or a terminating signal
// ends the process while a prompt is open: the prompt redrawn as cancelled.
// The prompt prepares the bytes each time it draws; the interrupt handling
// writes them, from its own thread or a signal handler, before it gives the
// terminal back.
#pragma once

#include <string_view>

namespace kavri {

// From the prompt's thread only. Bytes beyond a few kilobytes are not kept
// (nothing is drawn then); an empty text withdraws what was set.
void set_interrupt_drawing(std::string_view bytes);

// The bytes set last, once: later calls, and set_interrupt_drawing from then
// on, give and keep nothing. Async-signal-safe.
std::string_view take_interrupt_drawing();

}  // namespace kavri
