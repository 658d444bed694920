// Writing text straight to standard output or standard error, unbuffered,
// so that nothing is lost when the process ends right afterwards.
#pragma once

#include <functional>
#include <string_view>

#include "utils/error.h"

namespace kavri {

enum class Stream { Out, Err };

// Retries short writes and interruptions; the error says why the text could
// not be written whole (a closed stream, a full device).
Status write_stream(Stream stream, std::string_view text);

// For texts whose loss changes nothing the run decides: give up quietly.
void write_out(std::string_view text);
void write_err(std::string_view text);

// Where a report goes: standard output in a run, a string in a test.
using TextSink = std::function<void(std::string_view)>;

// True when the stream is a terminal.
bool is_terminal(Stream stream);

// Ends the process at once with `status`: no exit handlers, no destructors,
// which could race with the interrupt watcher's thread. Everything written
// through this unit is already out.
[[noreturn]] void exit_now(int status);

}  // namespace kavri
