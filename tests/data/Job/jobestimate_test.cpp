/*
 * Compares a job's estimated memory, disk and unit figures with the room a machine has, and checks
 * the exact refusal text. A second test asks the real machine for its room through a temporary
 * folder. The first test passes its room in by hand, so its results do not depend on the machine.
 */
#include "data/Job/jobestimate.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// The limit on units is fixed at 1000 here, so 1000 units fit and 1001 are refused; the job's name
// and the folder reappear in the expected texts.
JobEstimate sized(double memory, double disk, double units)
{
    JobEstimate e;
    e.what = "Job: a survey";
    e.memoryBytes = memory;
    e.diskBytes = disk;
    e.diskFolder = "/out";
    e.units = units;
    e.unitsMax = 1000.0;
    e.unitName = "traces";
    return e;
}

}  // namespace

// Every figure beyond what the run may do or the machine has is named with
// both numbers, memory, disk and units in turn; a figure that fits says
// nothing, and one that is no number never fits.
TEST(JobEstimate, RefusesEachFigureBeyondTheMachineOrTheRunWithBothNumbers)
{
    constexpr double GB = 1073741824.0;
    const MachineRoom room{2.0 * GB, 1.0 * GB};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        JobEstimate estimate;
        MachineRoom room;
        std::string refusal;
    };
    // A room of -1 bytes of disk stands for free space unknown, so even 1e15 bytes pass. With one
    // decimal 0.43 and 0.41 GB would both read 0.4, so that case expects two decimals.
    const std::vector<Case> cases = {
        {"all fit, the bounds themselves", sized(2.0 * GB, 1.0 * GB, 1000.0), room, ""},
        {"memory", sized(3.3 * GB, 0.0, 1.0), room,
         "Job: a survey would need about 3.3 GB of memory, more than the 2.0 GB this process can be given"},
        {"disk", sized(0.0, 4.2 * GB, 1.0), room,
         "Job: a survey would write about 4.2 GB into /out, more than the 1.0 GB free there"},
        {"units", sized(0.0, 0.0, 1000001.0), room,
         "Job: a survey: 1,000,001 traces, more than the 1,000 one run may do"},
        {"all three", sized(3.3 * GB, 4.2 * GB, 1001.0), room,
         "Job: a survey would need about 3.3 GB of memory, more than the 2.0 GB this process can be given; "
         "Job: a survey would write about 4.2 GB into /out, more than the 1.0 GB free there; "
         "Job: a survey: 1,001 traces, more than the 1,000 one run may do"},
        {"small figures in MB", sized(50.0 * 1048576.0, 0.0, 1.0), {10.0 * 1048576.0, -1.0},
         "Job: a survey would need about 50.0 MB of memory, more than the 10.0 MB this process can be given"},
        {"figures that round alike told apart", sized(0.43 * GB, 0.0, 1.0), {0.41 * GB, -1.0},
         "Job: a survey would need about 0.43 GB of memory, more than the 0.41 GB this process can be given"},
        {"free disk unknown", sized(0.0, 1e15, 1.0), {2.0 * GB, -1.0}, ""},
        {"no number", sized(nan, 0.0, nan), room,
         "Job: a survey would need about more than 1e9 GB of memory, more than the 2.0 GB this process can be "
         "given; Job: a survey: more than 9e18 traces, more than the 1,000 one run may do"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole text is compared, so the order of the parts and the "; " between them count
        // too; an empty text means the job fits.
        EXPECT_EQ(estimate_refusal(c.estimate, c.room), c.refusal);
    }
}

// The free space of a folder the job is yet to make is its parent's.
TEST(JobEstimate, TheMachineRoomOfAFolderNotYetMadeIsItsParents)
{
    QTemporaryDir dir;
    const MachineRoom here = machine_room(dir.path().toStdString());
    const MachineRoom below = machine_room(dir.path().toStdString() + "/not/yet/made");
    EXPECT_GT(here.memoryBytes, 0.0);
    // Zero is allowed because a disk may be full, while a negative figure, which means unknown,
    // fails.
    EXPECT_GE(here.diskBytes, 0.0);
    EXPECT_GE(below.diskBytes, 0.0);
    // The two readings are taken one after the other and other programs may write in between, so
    // they need only agree to within 1e9 bytes.
    EXPECT_LT(std::abs(below.diskBytes - here.diskBytes), 1e9) << "the same file system";
}
