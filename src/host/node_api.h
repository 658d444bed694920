// The part of Node's stable C interface (N-API) that the addon calls, declared
// here from its documented signatures so that a build needs no Node headers.
// Node itself defines every function: the addon resolves them by name from
// the process that loads it (on Windows through an import library of
// node.exe, made from the names declared below).
//
// Each type is the ABI's own: handles are opaque pointers, and the enums are
// C enums, the size of an int.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct napi_env__* napi_env;
typedef struct napi_value__* napi_value;
typedef struct napi_callback_info__* napi_callback_info;

typedef napi_value (*napi_callback)(napi_env env, napi_callback_info info);

// In N-API's order; Node may add values after the last, so a status is
// never assumed to be one of these.
enum napi_status : int {
    napi_ok,
    napi_invalid_arg,
    napi_object_expected,
    napi_string_expected,
    napi_name_expected,
    napi_function_expected,
    napi_number_expected,
    napi_boolean_expected,
    napi_array_expected,
    napi_generic_failure,
    napi_pending_exception,
    napi_cancelled,
    napi_escape_called_twice,
    napi_handle_scope_mismatch,
    napi_callback_scope_mismatch,
    napi_queue_full,
    napi_closing,
    napi_bigint_expected,
    napi_date_expected,
    napi_arraybuffer_expected,
    napi_detachable_arraybuffer_expected,
    napi_would_deadlock,
    napi_no_external_buffers_allowed,
};

enum napi_valuetype : int {
    napi_undefined,
    napi_null,
    napi_boolean,
    napi_number,
    napi_string,
    napi_symbol,
    napi_object,
    napi_function,
    napi_external,
    napi_bigint,
};

// The Windows build lists the name of every declaration below that begins
// with "napi_status napi_" in the import library of node.exe.
napi_status napi_create_function(napi_env env, const char* name, std::size_t length, napi_callback callback, void* data,
                                 napi_value* result);
napi_status napi_set_named_property(napi_env env, napi_value object, const char* name, napi_value value);
napi_status napi_get_cb_info(napi_env env, napi_callback_info info, std::size_t* argc, napi_value* argv,
                             napi_value* this_arg, void** data);
napi_status napi_get_array_length(napi_env env, napi_value value, std::uint32_t* result);
napi_status napi_get_element(napi_env env, napi_value object, std::uint32_t index, napi_value* result);
napi_status napi_typeof(napi_env env, napi_value value, napi_valuetype* result);
napi_status napi_get_value_string_utf8(napi_env env, napi_value value, char* buffer, std::size_t size,
                                       std::size_t* result);
napi_status napi_get_value_bool(napi_env env, napi_value value, bool* result);
napi_status napi_get_value_double(napi_env env, napi_value value, double* result);
napi_status napi_get_undefined(napi_env env, napi_value* result);
napi_status napi_create_string_utf8(napi_env env, const char* text, std::size_t length, napi_value* result);
napi_status napi_create_error(napi_env env, napi_value code, napi_value message, napi_value* result);
napi_status napi_throw(napi_env env, napi_value error);
napi_status napi_is_exception_pending(napi_env env, bool* result);

}  // extern "C"

// A length that tells N-API to measure a NUL-terminated string itself.
inline constexpr std::size_t NAPI_AUTO_LENGTH = SIZE_MAX;
