// The two major versions of the Kavri framework a project can target.
#pragma once

#include <array>
#include <string_view>

#include "utils/error.h"

namespace kavri {

enum class FrameworkVersion { V1, V2 };

inline constexpr std::array all_framework_versions = {FrameworkVersion::V1, FrameworkVersion::V2};
inline constexpr FrameworkVersion default_framework_version = FrameworkVersion::V2;

// "1" or "2" exactly; anything else fails with "unknown Kavri version".
Result<FrameworkVersion> parse_framework_version(std::string_view text);

// The single digit of the version: '1' or '2'.
char framework_version_digit(FrameworkVersion version);

}  // namespace kavri
