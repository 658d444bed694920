/*
 * Runs two independent jobs over a stream fed in chunks: searching for a text and keeping a
 * bounded run of bytes. Each stops working once it is done. The scanner only points at its
 * OutputScan, which must outlive it.
 */
#include "utils/output_scan.h"

#include <algorithm>

namespace kavri {

OutputScanner::OutputScanner(const OutputScan& scan) : scan_(&scan), keeping_(!scan.keep_after) {}

void OutputScanner::feed(std::string_view chunk) {
    if (!found_ && !scan_->find.empty()) look_for_text(chunk);
    if (kept_.size() < scan_->keep) keep_from(chunk);
}

void OutputScanner::look_for_text(std::string_view chunk) {
    const std::size_t overlap = scan_->find.size() - 1;
    // Only the bytes that a match across the boundary can span are joined;
    // the chunk itself is searched where it lies.
    std::string joined = tail_;
    // With find "abc" and the chunks "xab" and "cd", the tail is "ab" and joined is "abcd", which
    // holds the match.
    joined.append(chunk.substr(0, overlap));
    if (joined.find(scan_->find) != std::string::npos || chunk.find(scan_->find) != std::string_view::npos) {
        found_ = true;
        tail_.clear();
        return;
    }
    if (chunk.size() >= overlap) {
        tail_.assign(chunk.substr(chunk.size() - overlap));
    } else {
        tail_.append(chunk);
        // A short chunk may leave part of the old tail in reach of a match, so only the excess is
        // cut from the front.
        tail_.erase(0, tail_.size() - std::min(tail_.size(), overlap));
    }
}

void OutputScanner::keep_from(std::string_view chunk) {
    if (!keeping_) {
        const auto mark = chunk.find(*scan_->keep_after);
        if (mark == std::string_view::npos) return;
        keeping_ = true;
        chunk.remove_prefix(mark + 1);
    }
    kept_.append(chunk.substr(0, scan_->keep - kept_.size()));
}

}  // namespace kavri
