// Command lines for CreateProcessW. Windows hands a program one string and
// leaves the splitting to it, so each argument is quoted for the rules that
// the C runtime's parser follows; a batch file is read by cmd.exe instead,
// whose own rules the quoting must survive too.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kavri::win {

// One argument as the C runtime splits it back: quoted when it is empty or
// holds a blank or a quote, with the backslashes before a quote doubled.
std::wstring quote_argument(const std::wstring& argument);

// The command line of a program and its arguments.
std::wstring program_command_line(const std::wstring& program, const std::vector<std::wstring>& args);

// The arguments of `cmd.exe /d /s /c "..."` that run a .cmd or .bat file:
// every word quoted, '"' doubled and '%' kept from expanding. Nothing when
// an argument holds a line break, which cmd.exe would take as the end of
// the command.
std::optional<std::wstring> batch_command_line(const std::wstring& cmd_exe, const std::wstring& batch_file,
                                               const std::vector<std::wstring>& args);

// Whether the file is run through cmd.exe (.cmd or .bat, in any case).
bool is_batch_file(const std::wstring& file);

}  // namespace kavri::win
