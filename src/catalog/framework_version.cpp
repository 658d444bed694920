/*
 * Converts between text and version by exact comparison, so "2" parses while "v2", "2.0" and empty
 * text are errors.
 */
#include "catalog/framework_version.h"

namespace kavri {

Result<FrameworkVersion> parse_framework_version(std::string_view text) {
    if (text == "1") return FrameworkVersion::V1;
    if (text == "2") return FrameworkVersion::V2;
    return Error("unknown Kavri version");
}

char framework_version_digit(FrameworkVersion version) {
    return version == FrameworkVersion::V1 ? '1' : '2';
}

}  // namespace kavri
