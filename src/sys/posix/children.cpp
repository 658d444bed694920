#include "sys/posix/children.h"

#include <signal.h>

namespace kavri::posix {
namespace {

ChildRegistry<pid_t> groups;

}  // namespace

ChildGroup register_child_group(pid_t group) {
    return ChildGroup(groups, group);
}

void kill_child_groups() {
    groups.for_each([](pid_t group) { ::kill(-group, SIGKILL); });
}

}  // namespace kavri::posix
