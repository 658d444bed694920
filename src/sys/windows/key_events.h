// Console key events turned into the bytes a POSIX terminal sends for the
// same keys (UTF-8 text, DEL for Backspace, ESC [ A for Up, ESC [ 1 ; 5 D
// for Ctrl-Left, ESC b for Alt-B...), so that the prompts' key decoder reads
// both alike.
#pragma once

#include <string>

#include "sys/windows/win.h"

namespace kavri::win {

class KeyTranslator {
public:
    // Appends the bytes of one event; key releases add nothing, except the
    // release of Alt that ends an Alt+numpad code.
    void translate(const KEY_EVENT_RECORD& event, std::string& into);

    // Whether translate() would append anything for the event, surrogate
    // halves counted as text.
    static bool makes_bytes(const KEY_EVENT_RECORD& event);

private:
    void append_unit(wchar_t unit, std::string& into);

    // A high surrogate waits for the low one that follows in the next event.
    wchar_t pending_high_ = 0;
};

}  // namespace kavri::win
