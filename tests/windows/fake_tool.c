/* A stand-in for an installed tool on Windows: copied under the names of the
   tools a probe looks for (rustc.exe, cargo.exe, ...), it answers every
   probe as an installed tool would. */
#include <stdio.h>

int main(void) {
    fputs("kavri-cli 2.1.0\r\nwasm32-unknown-unknown\r\n", stdout);
    return 0;
}
