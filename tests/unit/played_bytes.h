// The bytes the prompts write, taken apart as a terminal reads them, for
// the small terminals of the tests: control sequences (parameters and final
// byte), the controls CR, LF, BS and BEL, and text cluster by cluster.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "utils/grapheme.h"

namespace kavri::prompt {

// `terminal` takes sequence(params, final), control(byte) and text(cluster).
template <class Terminal>
void play_bytes(std::string_view bytes, Terminal& terminal) {
    for (std::size_t at = 0; at < bytes.size();) {
        if (bytes.substr(at, 2) == "\x1b[") {
            std::size_t end = at + 2;
            while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
            terminal.sequence(bytes.substr(at + 2, end - at - 2), end < bytes.size() ? bytes[end] : '\0');
            at = end + 1;
        } else if (std::string_view("\r\n\b\a").find(bytes[at]) != std::string_view::npos) {
            terminal.control(bytes[at++]);
        } else {
            const std::size_t end = unicode::next_grapheme_break(bytes, at);
            terminal.text(std::string(bytes.substr(at, end - at)));
            at = end;
        }
    }
}

}  // namespace kavri::prompt
