// Error values: a message with the chain of causes that led to it, and the
// Result type that carries either a value or such an error up the call chain.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kavri {

class Error {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}

    // The operating system's own description of a failure, ending in
    // " (os error N)": a cause that names nothing it was about.
    static Error from_system(std::string description);

    // from_system with the description of errno.
    static Error from_errno(int code);

    // An outcome that has already been shown to the user and only asks the
    // host to end the process with this status (help, version).
    static Error exit_with(int status);

    // A refusal: `shown` is its whole text, styled as the user sees it, which
    // the host writes to standard error as it stands before it ends the
    // process with `status`.
    static Error refusal(std::string shown, int status);

    // Ctrl-C at a prompt: the interrupt handling decides what follows.
    static Error interrupted();

    // Wraps this error as the cause of a new, more general message.
    Error context(std::string message) const;

    // Adds what the failure left behind, shown after the causes and "; ".
    Error leaving(std::string outcome) const;

    const std::string& message() const { return message_; }
    const std::vector<std::string>& causes() const { return causes_; }
    std::optional<int> exit_status() const { return exit_status_; }
    // The text of a refusal; empty for every other error.
    const std::string& shown() const { return shown_; }
    bool is_interrupted() const { return interrupted_; }
    // Made by from_system and not yet given a context: the caller still has
    // to say what it concerns.
    bool is_bare_system_error() const { return bare_system_; }
    // What the failure left behind, as leaving() set it; empty if unsaid.
    const std::string& outcome() const { return outcome_; }

    // The message followed by every cause, joined by ": ", then what was
    // left behind.
    std::string display() const;

private:
    std::string message_;
    std::vector<std::string> causes_;
    std::string outcome_;
    std::optional<int> exit_status_;
    std::string shown_;
    bool interrupted_ = false;
    bool bare_system_ = false;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

using Status = Result<void>;

// Propagates the error of an expression that yields a Result.
#define KAVRI_TRY(expr)                                                                            \
    do {                                                                                           \
        if (auto kavri_try_result_ = (expr); !kavri_try_result_) return kavri_try_result_.error(); \
    } while (false)

}  // namespace kavri
