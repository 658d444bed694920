#include "sys/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kavri {
namespace {

// The console takes UTF-16: the variables that name a character set on
// POSIX systems change nothing.
TEST(WindowsLocale, NamesNoCharacterSet) {
    ::_putenv("LC_ALL=C");
    EXPECT_EQ(character_locale(), "");
    ::_putenv("LC_ALL=");
}

}  // namespace
}  // namespace kavri
