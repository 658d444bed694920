/* A stand-in for an installed tool on Windows: copied under the names of the
   tools a probe looks for (rustc.exe, cargo.exe, ...), it answers every
   probe as an installed tool would. Named cmake*.exe, it answers as CMake
   3.25 does to --version, and otherwise prints the arguments it was given,
   one a line. */
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    const char* name = argc > 0 ? argv[0] : "";
    for (const char* at = name; *at; ++at) {
        if (*at == '\\' || *at == '/') name = at + 1;
    }
    if (strncmp(name, "cmake", 5) == 0) {
        if (argc == 2 && strcmp(argv[1], "--version") == 0) fputs("cmake version 3.25.1\r\n", stdout);
        for (int i = 1; argc != 2 && i < argc; ++i) printf("%s\n", argv[i]);
        return 0;
    }
    fputs("kavri-cli 2.1.0\r\nwasm32-unknown-unknown\r\n", stdout);
    return 0;
}
