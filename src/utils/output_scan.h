// What a caller wants from a child's standard output, taken from the stream
// as it is read: a tool may print any amount, and only a bounded part of it
// is ever held in memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kavri {

struct OutputScan {
    // Looked for anywhere in the output, also across the reads that split it.
    std::string find;
    // Bytes kept: the beginning of the output, or, when `keep_after` is set,
    // of what follows the first occurrence of that byte.
    std::size_t keep = 0;
    std::optional<char> keep_after;
};

// Whether the output holds `text` anywhere.
inline OutputScan find_text(std::string text) {
    OutputScan scan;
    scan.find = std::move(text);
    return scan;
}

// Up to `bytes` of the output, or of what follows the first `after` byte.
inline OutputScan keep_bytes(std::size_t bytes, std::optional<char> after = std::nullopt) {
    OutputScan scan;
    scan.keep = bytes;
    scan.keep_after = after;
    return scan;
}

class OutputScanner {
public:
    explicit OutputScanner(const OutputScan& scan);

    // Takes the next piece of the stream, in order.
    void feed(std::string_view chunk);

    bool found() const { return found_; }
    std::string& kept() { return kept_; }

private:
    void look_for_text(std::string_view chunk);
    void keep_from(std::string_view chunk);

    const OutputScan* scan_;
    bool found_ = false;
    bool keeping_;
    std::string kept_;
    // The last find.size() - 1 bytes seen, which a match may begin in.
    std::string tail_;
};

}  // namespace kavri
