#include "sys/char_width.h"

#include <locale.h>
#include <wchar.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace kavri {

namespace {

// macOS has no C.UTF-8; its plain "UTF-8" locale is the same character type.
locale_t open_utf8_locale() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
#if defined(__APPLE__)
    if (locale == locale_t{}) locale = newlocale(LC_CTYPE_MASK, "UTF-8", locale_t{});
#endif
    return locale;
}

}  // namespace

// wcwidth follows the thread's LC_CTYPE, which in a host process is often
// "C"; the built-in C.UTF-8 locale carries the C library's width data.
int terminal_char_width(char32_t code_point) {
    static const locale_t utf8_locale = open_utf8_locale();
    if (utf8_locale == locale_t{}) return 1;
    const locale_t previous = uselocale(utf8_locale);
    const int width = wcwidth(static_cast<wchar_t>(code_point));
    uselocale(previous);
    return width < 0 ? 1 : width;
}

}  // namespace kavri
