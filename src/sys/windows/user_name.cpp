#include "sys/user_name.h"

#include <vector>

#include "sys/windows/win.h"
#include "utils/utf8.h"

namespace kavri {

// The account's name, as the system spells it; the domain part is not
// included, which matches the login name that POSIX systems give.
std::string current_user_name() {
    std::vector<wchar_t> buffer(257);  // UNLEN + 1
    DWORD size = static_cast<DWORD>(buffer.size());
    while (!::GetUserNameW(buffer.data(), &size)) {
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= buffer.size()) return "unknown";
        buffer.resize(size);
    }
    // The size counts the terminating null.
    const std::string name = win::narrow({buffer.data(), size > 0 ? size - 1 : 0});
    if (name.empty() || !utf8::validate(name)) return "unknown";
    return name;
}

}  // namespace kavri
