#include "prompt/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <ctime>

namespace kavri::prompt {
namespace {

constexpr int wait_steps = 50;
constexpr long wait_step_ns = 100'000'000;

bool sigint_ignored() {
    struct sigaction current = {};
    return ::sigaction(SIGINT, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_IGN;
}

}  // namespace

Error interrupt_process() {
    if (!sigint_ignored()) {
        ::kill(::getpid(), SIGINT);
        // Returning at once would let the caller end the process with its
        // error status before the handling thread ends it with status 0.
        for (int step = 0; step < wait_steps; ++step) {
            const timespec pause = {0, wait_step_ns};
            ::nanosleep(&pause, nullptr);
        }
    }
    return Error("interrupted");
}

}  // namespace kavri::prompt
