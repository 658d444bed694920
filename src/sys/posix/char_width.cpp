#include "sys/char_width.h"

#include <locale.h>
#include <wchar.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace kavri {

// wcwidth follows the thread's LC_CTYPE, which in a host process is often
// "C"; the built-in C.UTF-8 locale carries the C library's width data.
int terminal_char_width(char32_t code_point) {
    static const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8_locale == locale_t{}) return 1;
    const locale_t previous = uselocale(utf8_locale);
    const int width = wcwidth(static_cast<wchar_t>(code_point));
    uselocale(previous);
    return width < 0 ? 1 : width;
}

}  // namespace kavri
