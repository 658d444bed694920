// The colour and emphasis sequences of the system's own messages, coloured
// name lists, the error line, and the colour switch of the interactive prompts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavri::style {

inline constexpr std::string_view BLACK = "\x1b[30m";
inline constexpr std::string_view RED = "\x1b[31m";
inline constexpr std::string_view GREEN = "\x1b[32m";
inline constexpr std::string_view YELLOW = "\x1b[33m";
inline constexpr std::string_view BLUE = "\x1b[34m";
inline constexpr std::string_view WHITE = "\x1b[37m";
inline constexpr std::string_view RESET = "\x1b[0m";
inline constexpr std::string_view BOLD = "\x1b[1m";
inline constexpr std::string_view ITALIC = "\x1b[3m";
inline constexpr std::string_view DIMMED = "\x1b[2m";
inline constexpr std::string_view NORMAL_INTENSITY = "\x1b[22m";

// Each name as GREEN, name, RESET; joined by ", ".
std::string colored_list(const std::vector<std::string_view>& names);

// The text without any of the eleven sequences above; other escapes stay.
std::string remove_colors(std::string_view text);

// BOLD RED "error" RESET ": " message, and a line end.
std::string error_line(std::string_view message);

// BOLD YELLOW "warning" RESET ": " message, and a line end.
std::string warning_line(std::string_view message);

// Whether the prompts may colour their decoration on standard error, where
// they draw: it must be a terminal with NO_COLOR unset, TERM not "dumb" and CLICOLOR not "0", unless
// CLICOLOR_FORCE is set to a value that does not start with "0".
bool prompt_colors_enabled();

// Whether the terminal the prompts draw on takes cursor movement and
// erasing: not when TERM is "dumb".
bool prompt_cursor_moves();

}  // namespace kavri::style
