// The small pieces the Windows implementations of the platform layer share:
// UTF-8 and UTF-16 conversions, errors from GetLastError codes, and an owned
// handle.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "utils/error.h"

namespace kavri::win {

// Invalid UTF-8 becomes U+FFFD, as the system's own conversion does it.
std::wstring widen(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

// The value of an environment variable as the system holds it, nothing when
// it is not set.
std::optional<std::wstring> environment_variable(const wchar_t* name);

// The system's description of the code and " (os error N)".
Error error_from(DWORD code);
inline Error last_error() {
    return error_from(::GetLastError());
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    HANDLE get() const { return handle_; }
    bool is_open() const { return handle_ != nullptr; }
    HANDLE release() { return std::exchange(handle_, nullptr); }
    void reset(HANDLE handle = nullptr) {
        if (handle_ != nullptr) ::CloseHandle(handle_);
        handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    }

private:
    HANDLE handle_ = nullptr;
};

// True when the handle is a console (screen buffer or input).
bool is_console(HANDLE handle);

}  // namespace kavri::win
