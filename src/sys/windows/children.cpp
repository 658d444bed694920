/*
 * Keeps job handles in one registry, filled by registration and walked to terminate them.
 */
#include "sys/windows/children.h"

#include "sys/interrupt_ending.h"

namespace kavri {
namespace win {
namespace {

ChildRegistry<HANDLE> jobs;

}  // namespace

ChildJob register_child_job(HANDLE job) {
    return ChildJob(jobs, job);
}

}  // namespace win

void kill_registered_children() {
    // Each process in the job ends with exit code 1.
    win::jobs.for_each([](HANDLE job) { ::TerminateJobObject(job, 1); });
}

}  // namespace kavri
