// The addon's only export: `run(args, binName, detectedManager)`. This file
// is the whole N-API boundary; it converts the arguments into plain C++
// values, runs the scaffolder and turns the outcome back.
#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/node_api.h"
#include "lib/scaffolding.h"
#include "style/style.h"
#include "sys/interrupt.h"
#include "sys/output.h"
#include "utils/number_text.h"

namespace {

// A failed N-API call, carried back as a plain return value. The conversion helpers below only
// build and pass these on; `run` and the module registration hand them to `throw_failure`, so a
// helper can give up at any depth without touching JavaScript's exception state.
struct Failure {
    napi_status status;
    std::string message;
};

// Holds the value at index 0 or the failure at index 1. Callers test for `Failure` with
// `std::get_if` and return first, which is what makes a later `std::get<0>` certain to find the
// value.
template <class T>
using Converted = std::variant<T, Failure>;

// Gives the text used as the `code` of the thrown error. The status is itself the index, so the
// names must stay in the order of `napi_status`: `napi_string_expected` is 3 and gives
// "StringExpected".
std::string_view status_name(napi_status status) {
    static constexpr std::array<std::string_view, 23> names = {"Ok",
                                                               "InvalidArg",
                                                               "ObjectExpected",
                                                               "StringExpected",
                                                               "NameExpected",
                                                               "FunctionExpected",
                                                               "NumberExpected",
                                                               "BooleanExpected",
                                                               "ArrayExpected",
                                                               "GenericFailure",
                                                               "PendingException",
                                                               "Cancelled",
                                                               "EscapeCalledTwice",
                                                               "HandleScopeMismatch",
                                                               "CallbackScopeMismatch",
                                                               "QueueFull",
                                                               "Closing",
                                                               "BigintExpected",
                                                               "DateExpected",
                                                               "ArrayBufferExpected",
                                                               "DetachableArraybufferExpected",
                                                               "WouldDeadlock",
                                                               "NoExternalBuffersAllowed"};
    const auto index = static_cast<std::size_t>(status);
    // "Ok" only keeps the other names at their index and is never returned. A status of 23 or
    // more, which a newer Node may send, gives "Unknown", and so does a negative one, since the
    // cast to an unsigned type makes it huge.
    return index > 0 && index < names.size() ? names[index] : "Unknown";
}

// A pending JavaScript exception (a throwing getter, say) wins over our own.
void throw_failure(napi_env env, const Failure& failure) {
    bool pending = false;
    if (napi_is_exception_pending(env, &pending) == napi_ok && pending) return;
    const std::string_view code_text = status_name(failure.status);
    napi_value code, message, error;
    // The error object needs both strings, so the calls run in this order and the first that fails
    // ends the attempt with nothing thrown from here.
    if (napi_create_string_utf8(env, code_text.data(), code_text.size(), &code) != napi_ok ||
        napi_create_string_utf8(env, failure.message.data(), failure.message.size(), &message) != napi_ok ||
        napi_create_error(env, code, message, &error) != napi_ok)
        return;
    napi_throw(env, error);
}

// Names a value in an error message without running any of its code.
std::string describe(napi_env env, napi_value value) {
    napi_valuetype type;
    if (napi_typeof(env, value, &type) != napi_ok) return "a value";
    switch (type) {
        case napi_undefined: return "undefined";
        case napi_null: return "null";
        case napi_boolean: {
            bool flag = false;
            napi_get_value_bool(env, value, &flag);
            return flag ? "true" : "false";
        }
        case napi_number: {
            double number = 0;
            napi_get_value_double(env, value, &number);
            return "the number " + kavri::javascript_number_text(number);
        }
        case napi_symbol: return "a symbol";
        case napi_object: return "an object";
        case napi_function: return "a function";
        case napi_external: return "an external value";
        case napi_bigint: return "a bigint";
        // Strings land here too, as do types that a later Node may add.
        default: return "a value";
    }
}

// Takes JavaScript strings only: nothing is coerced, so the number 5 is a failure that reads
// "Failed to convert the number 5 into a string".
Converted<std::string> to_string(napi_env env, napi_value value) {
    std::size_t length = 0;
    // With no buffer, the call only reports the length in UTF-8 bytes, without the ending NUL.
    napi_status status = napi_get_value_string_utf8(env, value, nullptr, 0, &length);
    if (status != napi_ok) return Failure{status, "Failed to convert " + describe(env, value) + " into a string"};
    std::string text(length, '\0');
    // The size passed counts the NUL that N-API writes, which lands on the string's own
    // terminator. "né" is 3 bytes, so 4 is passed; with 3, its last character would be cut off.
    status = napi_get_value_string_utf8(env, value, text.data(), length + 1, &length);
    if (status != napi_ok) return Failure{status, "Failed to convert " + describe(env, value) + " into a string"};
    return text;
}

// Converts the elements in order and stops at the first that fails, so a partly converted list is
// never returned. A hole in the array reads as undefined and fails like any other non-string.
Converted<std::vector<std::string>> to_string_list(napi_env env, napi_value array) {
    uint32_t length = 0;
    napi_status status = napi_get_array_length(env, array, &length);
    if (status != napi_ok) return Failure{status, "Failed to get Array length"};
    std::vector<std::string> items;
    for (uint32_t index = 0; index < length; ++index) {
        napi_value element;
        // Reading an element can run a getter. If that throws, its exception stays pending, and
        // `throw_failure` later leaves it in place.
        status = napi_get_element(env, array, index, &element);
        if (status != napi_ok)
            return Failure{status, "Failed to get element with index `" + std::to_string(index) + "`"};
        auto text = to_string(env, element);
        if (auto* failure = std::get_if<Failure>(&text)) return *failure;
        items.push_back(std::move(std::get<std::string>(text)));
    }
    return items;
}

// Undefined and null both mean "not given". An empty string counts as given, and any other type is
// a failure.
Converted<std::optional<std::string>> to_optional_string(napi_env env, napi_value value) {
    napi_valuetype type;
    const napi_status status = napi_typeof(env, value, &type);
    if (status != napi_ok) return Failure{status, "Failed to convert napi value into an optional value"};
    if (type == napi_undefined || type == napi_null) return std::optional<std::string>();
    auto text = to_string(env, value);
    if (auto* failure = std::get_if<Failure>(&text)) return *failure;
    return std::optional<std::string>(std::move(std::get<std::string>(text)));
}

// Converts all three arguments before any work starts, so a bad argument reaches JavaScript as an
// exception with nothing done yet.
napi_value run(napi_env env, napi_callback_info info) {
    std::size_t argc = 3;
    std::array<napi_value, 3> argv{};
    // N-API fills the slots of omitted arguments with undefined. `run(args)` therefore leaves both
    // optional strings empty, while `run()` fails on the array; arguments past the third are
    // ignored.
    if (napi_status status = napi_get_cb_info(env, info, &argc, argv.data(), nullptr, nullptr); status != napi_ok) {
        throw_failure(env, {status, "Failed to initialize napi function call."});
        return nullptr;
    }
    auto args = to_string_list(env, argv[0]);
    if (auto* failure = std::get_if<Failure>(&args)) return throw_failure(env, *failure), nullptr;
    auto bin_name = to_optional_string(env, argv[1]);
    if (auto* failure = std::get_if<Failure>(&bin_name)) return throw_failure(env, *failure), nullptr;
    auto detected = to_optional_string(env, argv[2]);
    if (auto* failure = std::get_if<Failure>(&detected)) return throw_failure(env, *failure), nullptr;

    // Without it Ctrl-C still ends the process, only less tidily.
    (void)kavri::install_interrupt_handling();

    // Runs on the calling thread, so JavaScript waits until the scaffolder is done.
    const kavri::Status outcome =
        kavri::run_scaffolding(std::get<0>(args), std::get<0>(bin_name), std::get<0>(detected));
    // From here on a failure ends the process instead of being thrown. An interruption is dealt
    // with before anything is printed. An error that brings its own exit status gets no error
    // line, only its `shown` text if there is any; one without a status exits with 1.
    if (!outcome) {
        const auto& error = outcome.error();
        if (error.is_interrupted()) kavri::finish_interrupted();
        if (!error.exit_status()) kavri::write_err(kavri::style::error_line(error.display()));
        if (!error.shown().empty()) kavri::write_err(error.shown());
        kavri::exit_now(error.exit_status().value_or(1));
    }
    napi_value undefined;
    if (napi_status status = napi_get_undefined(env, &undefined); status != napi_ok) {
        throw_failure(env, {status, "Failed to create napi undefined value"});
        return nullptr;
    }
    return undefined;
}

}  // namespace

// Node looks this symbol up by name when it loads the addon, so it needs C linkage and default
// visibility. The object returned becomes what `require` gives.
extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env, napi_value exports) {
    napi_value function;
    if (napi_status status = napi_create_function(env, "run", NAPI_AUTO_LENGTH, run, nullptr, &function);
        status != napi_ok) {
        throw_failure(env, {status, "Failed to register function `run`"});
        return nullptr;
    }
    if (napi_status status = napi_set_named_property(env, exports, "run", function); status != napi_ok) {
        throw_failure(env, {status, "Failed to register export `run`"});
        return nullptr;
    }
    return exports;
}
