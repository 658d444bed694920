// Writing text straight to a file descriptor, unbuffered, so that nothing is
// lost when the process ends right afterwards.
#pragma once

#include <string_view>

namespace kavri {

void write_out(std::string_view text);  // standard output
void write_err(std::string_view text);  // standard error

// Retries short writes and interruptions; gives up quietly on other errors.
void write_all(int fd, std::string_view text);

}  // namespace kavri
