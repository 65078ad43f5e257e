#include "data/Job/job_test_noop.h"

#include "data/Shared/hdr.h"

namespace Tarnwick {

void Job_Test_NoOp::run()
{
    setJobName("No-op test job");
    setCurrent("Doing nothing");
    setPercent(50.0);
    info_set(JobInfo::Result, JobInfo::Success);
}

std::string Job_Test_NoOp::title() { return "No-op test job"; }

}  // namespace Tarnwick
