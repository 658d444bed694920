// A fresh directory under %TEMP% for one test, removed with everything in it
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "sys/windows/win.h"

namespace kavri::testing {

class WindowsScratch {
public:
    WindowsScratch() {
        // All objects in the process share this counter, and the process id keeps parallel test
        // processes apart: process 1234 gets kavri-test-1234-0, then kavri-test-1234-1.
        static std::atomic<unsigned> counter{0};
        wchar_t temp[MAX_PATH + 1];
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
        path_ = std::filesystem::path(std::wstring(temp, length)) /
                (L"kavri-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++));
        std::error_code ignored;
        // Process ids are reused, so an earlier run may have left this name behind. The creation
        // below returns true only if the directory is new.
        std::filesystem::remove_all(long_form(), ignored);
        EXPECT_TRUE(std::filesystem::create_directories(long_form()));
    }
    ~WindowsScratch() {
        std::error_code ignored;
        // Windows refuses to delete read-only files, so the attribute must go before the removal.
        clear_read_only(long_form());
        std::filesystem::remove_all(long_form(), ignored);
    }
    // A copy would remove the same directory a second time.
    WindowsScratch(const WindowsScratch&) = delete;
    WindowsScratch& operator=(const WindowsScratch&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The "\\?\" form, for paths past MAX_PATH in test code.
    std::filesystem::path long_form() const { return std::filesystem::path(L"\\\\?\\" + path_.wstring()); }

private:
    static void clear_read_only(const std::filesystem::path& dir) {
        std::error_code error;
        // The error_code overloads keep this from throwing inside the destructor; the walk stops
        // at the first error.
        for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }

    std::filesystem::path path_;
};

}  // namespace kavri::testing
