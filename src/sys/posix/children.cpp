/*
 * Keeps one process-wide registry of child process groups; kill() gets the negated id, which
 * signals the whole group.
 */
#include "sys/posix/children.h"

#include <signal.h>

#include "sys/interrupt_ending.h"

namespace kavri {
namespace posix {
namespace {

ChildRegistry<pid_t> groups;

}  // namespace

ChildGroup register_child_group(pid_t group) {
    return ChildGroup(groups, group);
}

}  // namespace posix

void kill_registered_children() {
    posix::groups.for_each([](pid_t group) { ::kill(-group, SIGKILL); });
}

}  // namespace kavri
