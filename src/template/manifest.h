// The .manifest file of a UI template: its commands, addresses and the
// shared assets it copies into a project.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "utils/error.h"

namespace kavri {

struct Manifest {
    std::optional<std::string> before_dev_command;
    std::optional<std::string> before_build_command;
    std::optional<std::string> dev_url;
    std::optional<std::string> frontend_dist;
    std::optional<bool> with_global_kavri;
    // Asset file name under _assets_/ to target path in the project.
    std::map<std::string, std::string> files;

    friend bool operator==(const Manifest&, const Manifest&) = default;
};

Result<Manifest> parse_manifest(std::string_view text);

}  // namespace kavri
