#include "sys/windows/children.h"

namespace kavri::win {
namespace {

ChildRegistry<HANDLE> jobs;

}  // namespace

ChildJob register_child_job(HANDLE job) {
    return ChildJob(jobs, job);
}

void kill_child_jobs() {
    jobs.for_each([](HANDLE job) { ::TerminateJobObject(job, 1); });
}

}  // namespace kavri::win
