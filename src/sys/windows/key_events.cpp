#include "sys/windows/key_events.h"

#include <array>
#include <string>
#include <string_view>

#include "utils/utf8.h"

namespace kavri::win {
namespace {

// The keys whose events carry no character, as xterm sends them: ESC [ and
// the final byte, or ESC [ n ~; with Alt or Ctrl held, ESC [ 1 ; m X or
// ESC [ n ; m ~.
struct NamedKey {
    WORD virtual_key;
    std::string_view number;
    char final;
};

constexpr std::array<NamedKey, 9> named_keys = {{
    {VK_UP, "", 'A'},
    {VK_DOWN, "", 'B'},
    {VK_RIGHT, "", 'C'},
    {VK_LEFT, "", 'D'},
    {VK_HOME, "", 'H'},
    {VK_END, "", 'F'},
    {VK_DELETE, "3", '~'},
    {VK_PRIOR, "5", '~'},  // Page Up
    {VK_NEXT, "6", '~'},   // Page Down
}};

bool alt_held(const KEY_EVENT_RECORD& event) {
    return (event.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
}
bool ctrl_held(const KEY_EVENT_RECORD& event) {
    return (event.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
}

// What a POSIX terminal sends for the key, when that is not its character
// (Enter as CR, Backspace as DEL); empty for the keys told by character.
std::string sequence_of(const KEY_EVENT_RECORD& event) {
    const WORD virtual_key = event.wVirtualKeyCode;
    if (virtual_key == VK_RETURN) return "\r";
    if (virtual_key == VK_BACK) return alt_held(event) ? "\x1b\x7f" : "\x7f";
    for (const auto& key : named_keys) {
        if (key.virtual_key != virtual_key) continue;
        const int modifiers = (alt_held(event) ? 2 : 0) + (ctrl_held(event) ? 4 : 0);
        std::string sequence = "\x1b[" + std::string(key.number);
        if (modifiers != 0) sequence += (key.number.empty() ? "1;" : ";") + std::to_string(1 + modifiers);
        return sequence + key.final;
    }
    return {};
}

// Alt with a character comes as ESC and the character. Ctrl and Alt
// together are AltGr, which types characters of their own.
bool alt_prefixed(const KEY_EVENT_RECORD& event) {
    return alt_held(event) && !ctrl_held(event);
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
    return !sequence_of(event).empty() || event.uChar.UnicodeChar != 0;
}

void KeyTranslator::translate(const KEY_EVENT_RECORD& event, std::string& into) {
    if (ends_alt_code(event)) {
        append_unit(event.uChar.UnicodeChar, into);
        return;
    }
    if (!event.bKeyDown) return;
    const WORD repeat = event.wRepeatCount > 0 ? event.wRepeatCount : 1;
    for (WORD i = 0; i < repeat; ++i) {
        if (const auto sequence = sequence_of(event); !sequence.empty()) {
            into.append(sequence);
        } else if (event.uChar.UnicodeChar != 0) {
            if (alt_prefixed(event)) into.push_back('\x1b');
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
