/*
 * Builds Error values and the text they print. The factories set the flag, status or shown text
 * that tells special outcomes from plain failures. context() and leaving() return new errors, so
 * each caller can add to one without changing the original.
 */
#include "utils/error.h"

#include <cstring>

namespace kavri {

Error Error::from_system(std::string description) {
    Error error(std::move(description));
    error.bare_system_ = true;
    return error;
}

Error Error::from_errno(int code) {
    return from_system(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
}

Error Error::exit_with(int status) {
    Error error("the run was ended");
    error.exit_status_ = status;
    return error;
}

Error Error::refusal(std::string shown, int status) {
    Error error = exit_with(status);
    error.shown_ = std::move(shown);
    return error;
}

Error Error::interrupted() {
    Error error("interrupted");
    error.interrupted_ = true;
    return error;
}

// The old message becomes the first cause: "a" caused by "b", wrapped in "c", displays as "c: a:
// b". bare_system_ stays false because the new message supplies the context.
Error Error::context(std::string message) const {
    Error outer(std::move(message));
    outer.causes_.push_back(message_);
    outer.causes_.insert(outer.causes_.end(), causes_.begin(), causes_.end());
    outer.outcome_ = outcome_;
    outer.exit_status_ = exit_status_;
    outer.shown_ = shown_;
    outer.interrupted_ = interrupted_;
    return outer;
}

Error Error::leaving(std::string outcome) const {
    Error error = *this;
    error.outcome_ = std::move(outcome);
    return error;
}

std::string Error::display() const {
    std::string text = message_;
    for (const auto& cause : causes_) text += ": " + cause;
    if (!outcome_.empty()) text += "; " + outcome_;
    return text;
}

}  // namespace kavri
