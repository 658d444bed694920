// Who runs the scaffolder, for the default application identifier.
#pragma once

#include <string>

namespace kavri {

// The effective user's login name as valid UTF-8, or "unknown".
std::string current_user_name();

}  // namespace kavri
