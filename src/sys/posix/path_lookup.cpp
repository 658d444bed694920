#include "sys/path_lookup.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavri {
namespace {

// What exec would accept: a regular file that the effective ids may execute
// (a directory of the same name passes the access check, but exec refuses it).
bool is_executable_file(const std::string& file) {
    struct stat info;
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::faccessat(AT_FDCWD, file.c_str(), X_OK, AT_EACCESS) == 0;
}

// What the C library's execvp searches when PATH is not set at all.
#if defined(__APPLE__)
constexpr std::string_view default_search_path = "/usr/bin:/bin";
#else
constexpr std::string_view default_search_path = "/bin:/usr/bin";
#endif

}  // namespace

std::optional<std::string> find_program(std::string_view program, std::string_view path) {
    if (program.empty()) return std::nullopt;
    if (program.find('/') != std::string_view::npos) return std::string(program);
    while (true) {
        const auto colon = path.find(':');
        const auto entry = path.substr(0, colon);
        std::string file = entry.empty() ? "./" : std::string(entry) + "/";
        file += program;
        if (is_executable_file(file)) return file;
        if (colon == std::string_view::npos) return std::nullopt;
        path.remove_prefix(colon + 1);
    }
}

std::optional<std::string> find_program(std::string_view program) {
    const char* path = ::getenv("PATH");
    return find_program(program, path ? std::string_view(path) : default_search_path);
}

}  // namespace kavri
