// Which operating system the scaffolder runs on, for the few decisions that
// depend on it outside the platform layer (which system libraries a new
// project needs, say).
#pragma once

namespace kavri {

enum class HostSystem { Linux, MacOS, Windows };

constexpr HostSystem host_system() {
#if defined(_WIN32)
    return HostSystem::Windows;
#elif defined(__APPLE__)
    return HostSystem::MacOS;
#else
    return HostSystem::Linux;
#endif
}

// A path's separator: a slash, and on Windows a backslash as well.
constexpr bool is_path_separator(char c) {
    return c == '/' || (host_system() == HostSystem::Windows && c == '\\');
}

}  // namespace kavri
