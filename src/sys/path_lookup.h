// Finding a program on PATH by the rules that exec follows, without starting
// anything, so that a tool that is not installed costs no child process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavri {

// The file that exec would run for `program` under this PATH value: a name
// holding a '/' as it stands; otherwise the first entry, in order, that holds
// an executable regular file of that name, an empty entry meaning the current
// directory. Nothing when no entry qualifies or the name is empty.
std::optional<std::string> find_program(std::string_view program, std::string_view path);

// The same under the PATH of this process (the C library's default search
// path when it has none).
std::optional<std::string> find_program(std::string_view program);

}  // namespace kavri
