#include "sys/windows/key_events.h"

#include <string_view>

#include "utils/utf8.h"

namespace kavri::win {
namespace {

// The keys whose events carry no character, or one that a POSIX terminal
// would not send (Enter as CR, Backspace as DEL), by virtual-key code.
std::string_view sequence_of(WORD virtual_key) {
    switch (virtual_key) {
        case VK_UP: return "\x1b[A";
        case VK_DOWN: return "\x1b[B";
        case VK_RIGHT: return "\x1b[C";
        case VK_LEFT: return "\x1b[D";
        case VK_HOME: return "\x1b[H";
        case VK_END: return "\x1b[F";
        case VK_DELETE: return "\x1b[3~";
        case VK_BACK: return "\x7f";
        case VK_RETURN: return "\r";
        default: return {};
    }
}

bool is_high_surrogate(wchar_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(wchar_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// An Alt+numpad code is delivered with the release of Alt.
bool ends_alt_code(const KEY_EVENT_RECORD& event) {
    return !event.bKeyDown && event.wVirtualKeyCode == VK_MENU && event.uChar.UnicodeChar != 0;
}

}  // namespace

bool KeyTranslator::makes_bytes(const KEY_EVENT_RECORD& event) {
    if (ends_alt_code(event)) return true;
    if (!event.bKeyDown) return false;
    return !sequence_of(event.wVirtualKeyCode).empty() || event.uChar.UnicodeChar != 0;
}

void KeyTranslator::translate(const KEY_EVENT_RECORD& event, std::string& into) {
    if (ends_alt_code(event)) {
        append_unit(event.uChar.UnicodeChar, into);
        return;
    }
    if (!event.bKeyDown) return;
    const WORD repeat = event.wRepeatCount > 0 ? event.wRepeatCount : 1;
    for (WORD i = 0; i < repeat; ++i) {
        if (const auto sequence = sequence_of(event.wVirtualKeyCode); !sequence.empty()) {
            into.append(sequence);
        } else if (event.uChar.UnicodeChar != 0) {
            append_unit(event.uChar.UnicodeChar, into);
        }
    }
}

void KeyTranslator::append_unit(wchar_t unit, std::string& into) {
    if (is_high_surrogate(unit)) {
        if (pending_high_ != 0) utf8::append(into, 0xFFFD);
        pending_high_ = unit;
        return;
    }
    if (is_low_surrogate(unit)) {
        if (pending_high_ == 0) {
            utf8::append(into, 0xFFFD);
            return;
        }
        const char32_t code_point =
            0x10000 + ((static_cast<char32_t>(pending_high_) - 0xD800) << 10) + (static_cast<char32_t>(unit) - 0xDC00);
        pending_high_ = 0;
        utf8::append(into, code_point);
        return;
    }
    if (pending_high_ != 0) {
        utf8::append(into, 0xFFFD);
        pending_high_ = 0;
    }
    utf8::append(into, static_cast<char32_t>(unit));
}

}  // namespace kavri::win
