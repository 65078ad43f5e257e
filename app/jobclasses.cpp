#include "app/jobclasses.h"

#include "data/Job/delaytimejob_bigdata.h"
#include "data/Job/delaytimejob_grid.h"
#include "data/Job/geometrysort.h"
#include "data/Job/job_test_noop.h"
#include "data/Job/jobclasstable.h"

namespace Tarnwick {

void jobClasses_register()
{
    static const bool registered = [] {
        // The job classes of the program join here as they are built, each
        // under its class name.
        jobClass_add<Job_Test_NoOp>(Job_Test_NoOp::kClassName);
        jobClass_add<GeometrySort>(GeometrySort::kClassName);
        jobClass_add<DelayTimeJob_BigData>(DelayTimeJob_BigData::kClassName);
        jobClass_add<DelayTimeJob_Grid>(DelayTimeJob_Grid::kClassName);
        return true;
    }();
    (void)registered;
}

}  // namespace Tarnwick
