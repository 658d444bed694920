/*
 * Looks up the effective user's entry in the password database, retrying with a larger buffer
 * while it does not fit.
 */
#include "sys/user_name.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "utils/utf8.h"

namespace kavri {

std::string current_user_name() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no suggestion; 1024 bytes then double at most ten times, to
    // 1048576.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    passwd entry{};
    passwd* found = nullptr;
    int code;
    // The suggested size is only a hint; entries with long fields need more.
    while ((code = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // A user without an entry gives code 0 and a null `found`.
    if (code != 0 || found == nullptr || entry.pw_name == nullptr) return "unknown";
    std::string name = entry.pw_name;
    if (name.empty() || !utf8::validate(name)) return "unknown";
    return name;
}

}  // namespace kavri
