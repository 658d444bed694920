// Whether a name can stand for a .NET project: its project file, the
// commands that name that file and the C# namespace that its code uses.
#pragma once

#include <string_view>

namespace kavri {

// Parts separated by "." (at least one), each a C# identifier: a letter or
// "_", then letters, ASCII digits and "_", and not a C# keyword. Such a name
// is also a single shell word that no shell reads anything into.
bool is_valid_dotnet_name(std::string_view name);

}  // namespace kavri
