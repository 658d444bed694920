// The C++ runtime's default terminate handler names the type of an uncaught
// exception through __cxa_demangle, which alone is a tenth of the addon. The
// addon throws nothing across its own code, so it keeps the message with the
// type's mangled name and links this in place of the demangler.
#include <cstddef>

extern "C" char* __cxa_demangle(const char*, char*, std::size_t*, int* status) {
    // -2: "not a valid name under the C++ ABI mangling rules"; the caller
    // then prints the name as it is.
    if (status) *status = -2;
    return nullptr;
}
