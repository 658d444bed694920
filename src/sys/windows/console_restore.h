// What giving the console back takes, recorded by the raw terminal while it
// is raw, so that the interrupt handling can restore it from the console
// control handler's thread.
#pragma once

#include "sys/windows/win.h"

namespace kavri::win {

void remember_console_modes(HANDLE input, DWORD input_mode, HANDLE output, DWORD output_mode);
void forget_console_modes();
void remember_cursor_hidden(bool hidden);

// Puts the recorded modes back and shows a hidden cursor; doing it twice is
// harmless.
void restore_console();

}  // namespace kavri::win
