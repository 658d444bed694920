#include "prompt/key_queue.h"

#include <algorithm>
#include <utility>

#include "utils/utf8.h"

namespace kavri::prompt {
namespace {

constexpr std::string_view paste_end = "\x1b[201~";

// A paste is text: line ends, tabs, escape sequences and bytes that are
// not UTF-8 are dropped, so that nothing in it acts as a key.
std::string printable(std::string_view pasted) {
    std::string text;
    text.reserve(pasted.size());
    for (std::size_t at = 0; at < pasted.size();) {
        const std::size_t start = at;
        const auto code_point = utf8::decode(pasted, at);
        if (code_point && *code_point >= 0x20 && (*code_point < 0x7F || *code_point >= 0xA0))
            text.append(pasted.substr(start, at - start));
    }
    return text;
}

}  // namespace

void KeyQueue::feed(std::string_view bytes) {
    if (interrupted_) return;
    undecoded_.append(bytes);
    decode(true);
}

void KeyQueue::settle() {
    decode(false);
}

std::optional<Key> KeyQueue::take() {
    if (keys_.empty()) return std::nullopt;
    Key key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

std::optional<KeyKind> KeyQueue::next_kind() const {
    if (keys_.empty()) return std::nullopt;
    return keys_.front().kind;
}

void KeyQueue::decode(bool more_may_follow) {
    std::size_t at = 0;
    while (!interrupted_ && at < undecoded_.size()) {
        if (paste_) {
            if (!collect_paste(at)) break;
            continue;
        }
        auto decoded = decode_key(std::string_view(undecoded_).substr(at), more_may_follow);
        if (!decoded) break;
        at += decoded->length;
        add(std::move(decoded->key));
    }
    undecoded_.erase(0, interrupted_ ? undecoded_.size() : at);
}

void KeyQueue::add(Key key) {
    if (key.kind == KeyKind::PasteStart) {
        paste_.emplace();
        return;
    }
    if (key.kind == KeyKind::Interrupt) {
        interrupted_ = true;
        keys_.clear();
    }
    keys_.push_back(std::move(key));
}

// Moves the paste's text on from `at` up to its end, or, while the end has
// not come, up to the last few bytes, which may be the start of the end.
bool KeyQueue::collect_paste(std::size_t& at) {
    const std::string_view bytes = undecoded_;
    const std::size_t end = bytes.find(paste_end, at);
    if (end == std::string_view::npos) {
        const std::size_t kept = std::min(bytes.size() - at, paste_end.size() - 1);
        paste_->append(bytes.substr(at, bytes.size() - kept - at));
        at = bytes.size() - kept;
        return false;
    }
    paste_->append(bytes.substr(at, end - at));
    keys_.push_back({KeyKind::Paste, printable(*paste_)});
    paste_.reset();
    at = end + paste_end.size();
    return true;
}

}  // namespace kavri::prompt
