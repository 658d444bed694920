// What giving the terminal back takes, recorded by the raw terminal while it
// is raw, so that the interrupt handling can restore it from any thread or
// signal handler.
#pragma once

#include <termios.h>

namespace kavri::posix {

void remember_terminal_mode(int fd, const termios& original);
void forget_terminal_mode();
void remember_cursor_hidden(bool hidden);
void remember_pastes_bracketed(bool bracketed);

// Puts the recorded mode back, shows a hidden cursor and ends bracketed
// paste. Async-signal-safe.
void restore_terminal();

}  // namespace kavri::posix
