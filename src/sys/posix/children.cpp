#include "sys/posix/children.h"

#include <signal.h>

#include <array>
#include <atomic>

namespace kavri::posix {
namespace {

// Lock-free slots: a signal handler may read them at any moment. More
// children than slots run unregistered, and are still ended by their own
// runner's kill when it finishes with them.
std::array<std::atomic<pid_t>, 64> groups{};

}  // namespace

ChildGroup::ChildGroup(pid_t group) : slot_(-1) {
    for (std::size_t i = 0; i < groups.size(); ++i) {
        pid_t empty = 0;
        if (groups[i].compare_exchange_strong(empty, group)) {
            slot_ = static_cast<int>(i);
            return;
        }
    }
}

void ChildGroup::forget() {
    if (slot_ >= 0) groups[static_cast<std::size_t>(slot_)].store(0);
    slot_ = -1;
}

void kill_child_groups() {
    for (auto& group : groups)
        if (const pid_t id = group.load(); id > 0) ::kill(-id, SIGKILL);
}

}  // namespace kavri::posix
