// The AANS tomography job as the program runs it: "velmora SingleCPU" in a
// child process over a synthetic half-space survey.

#include "tests/app/jobrun_testing.h"
#include "tests/app/programhome.h"
#include "tests/data/Job/TomoAANS/aans_survey.h"
#include "tests/data/Job/job_testsupport.h"

#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The survey supplies the job's options, so a test case names only the ones it changes.
JobRun runJob(ProgramHome& home, const AansSurvey& survey, const std::map<std::string, std::string>& options)
{
    return Test::runJob(home, survey.options(home.root(), options));
}

}  // namespace

TEST(AANSJobProgram, MeasuresAHalfSpaceAndFailsWithoutItsModel)
{
    ProgramHome home;
    const AansSurvey survey = AansSurvey::halfSpace(2000.0);
    survey.build(home.root());

    const JobRun run = runJob(home, survey, {{"JustComputeError", "1"}});
    // The checks below need a finished run, so a failure stops the test here and prints the
    // child's output.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.result, "Success");
    EXPECT_EQ(run.jobName, "AANS tomography");
    const std::vector<std::string> steps = {"Prep models and picks", "Iteration 1 of 1"};
    EXPECT_EQ(run.steps, steps);
    int64_t checked = 0;
    for (const auto& p : predictedPicks(home.root(), survey.line.merge))
        if (p.offset >= 100.0) {
            ++checked;
            EXPECT_NEAR(p.predicted, p.pick, 0.02 * p.pick) << "offset " << p.offset;
        }
    // Without this count an empty or short list of picks would pass the loop unnoticed.
    EXPECT_GT(checked, 700);

    const JobRun missing = runJob(home, survey, {{"ModelName_AANS", "missing"}});
    EXPECT_NE(missing.exitCode, 0) << missing.output;
    EXPECT_EQ(missing.result, "Failed");
    // The exact message ties the failure to the model name and not to some other error.
    EXPECT_NE(missing.output.find("AANS_Job_Base::prep no AANS model \"missing\""), std::string::npos);
    // Both runs share one home, so this also shows that the error-only run left no result folder.
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(
        VelmoraAppData::root_path_of(survey.modelFolder(home.root(), "result"))));
}
