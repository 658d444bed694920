#include "sys/posix/children.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace kavri::posix {
namespace {

ChildRegistry<pid_t> groups;
std::atomic<int> starting{0};
std::atomic<bool> ending{false};

}  // namespace

// The counter goes up before the end is looked at, and the end is set before
// the counter is: either the start sees the end and does not begin, or the
// end sees the start and waits for its registration.
ChildStart::ChildStart() : allowed_(true) {
    starting.fetch_add(1);
    if (ending.load()) {
        starting.fetch_sub(1);
        allowed_ = false;
    }
}

ChildStart::~ChildStart() {
    if (allowed_) starting.fetch_sub(1);
}

void hold_if_ending() {
    while (ending.load()) ::pause();
}

void end_child_groups() {
    ending.store(true);
    // A start takes a moment; the bound only guards against a starting
    // thread that never comes back.
    const timespec pause = {0, 1'000'000};
    for (int waited = 0; starting.load() > 0 && waited < 2000; ++waited) ::nanosleep(&pause, nullptr);
    kill_child_groups();
}

ChildGroup register_child_group(pid_t group) {
    return ChildGroup(groups, group);
}

void kill_child_groups() {
    groups.for_each([](pid_t group) { ::kill(-group, SIGKILL); });
}

}  // namespace kavri::posix
