// The residual statics job run by the program as a batch job.
#include "tests/app/programhome.h"
#include "tests/data/Job/Residual/residual_survey.h"
#include "tests/data/Job/job_testsupport.h"

#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

// Writes a survey and its dictionary into a new home, saves an execution record that names the job
// and its settings, and starts the program as a child with SingleCPU as its only argument. The
// record is the child's only word of the input files, so it is saved before the start. The message
// log then gives back the job updates sent under the child's process id, and the test replays them
// in order to get the steps, the percentages and the closing message.
TEST(ResidualStaticsProgram, SingleCPURunsTheStepsToSuccessAndFinishesOnce)
{
    ProgramHome home;
    const std::string segy = home.root() + "/cmp.sgy", dictionary = home.root() + "/cmp.segy_csv";
    writeSurvey(segy, dictionary, surveyTraces());
    auto record = std::make_shared<DataStore>();
    record->value_set("ClassName", "ResidualStatics_Segy");
    record->value_set(Hdr::VelmoraPath, home.root());
    record->stringList_set("fileWidget", {segy});
    record->value_set("dictFile", dictionary);
    record->value_set("outpath", home.root() + "/out");
    record->value_set("leName", "rs");
    record->value_set("leMaxTime", "200");
    record->value_set("leiter", "5");
    home.record_save(record);

    // The log exists before the child starts; one made later could miss the first updates.
    MessageLog log;
    QProcess process;
    home.start(process, {"SingleCPU"});
    ASSERT_TRUE(process.waitForStarted(10000));
    // Read while the child runs, because QProcess gives 0 as the id once the process has ended.
    const int64_t pid = process.processId();
    ASSERT_TRUE(log.waitForFinished(process, 120000));
    const std::string output = process.readAll().toStdString();
    ASSERT_EQ(process.exitCode(), 0) << output;
    EXPECT_NE(output.find("ResidualStatics_Segy::run() ThreadCount "), std::string::npos);

    std::vector<std::string> steps;
    std::vector<std::string> percents;
    int finished = 0;
    std::shared_ptr<DataStore> last;
    const auto messages = log.sentSoFarByPid(pid);
    for (const auto& m : messages) {
        if (eventOf(*m) != "Event_JobUpdate") continue;
        const auto job = m->tree_get("JobData");
        const std::string current = job->value_get("Current", "");
        // Repeats in a row collapse: updates for A, A, B leave A, B.
        if (!current.empty() && (steps.empty() || steps.back() != current)) steps.push_back(current);
        if (job->value_get("Status", "") == "Finished") {
            ++finished;
            last = job;
        } else if (percents.empty() || percents.back() != job->value_get("Percent", "")) {
            // Percentages of a finishing update are not collected, so the values looked for below
            // were sent while the job still ran.
            percents.push_back(job->value_get("Percent", ""));
        }
    }
    ASSERT_TRUE(last);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(last->value_get("Result", ""), "Success");
    EXPECT_EQ(last->value_get("MergeGeometryModified", ""), "True");
    EXPECT_EQ(last->value_get("JobName", ""), "Residual statics");
    // Seven are needed before the next check may form begin() + 7.
    ASSERT_GE(steps.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 7),
              (std::vector<std::string>{"Scan SEGY files", "Prepare gathers", "Generate stacks", "Make pilot picks",
                                        "PILOT decomposition", "Prepare NCOR picks", "NCOR decomposition"}));
    // 50 iterations: 2 % a step.
    EXPECT_NE(std::find(percents.begin(), percents.end(), "2.000000"), percents.end());
    // Sent with 49 of the 50 iterations done: 49 x 2 = 98.
    EXPECT_NE(std::find(percents.begin(), percents.end(), "98.000000"), percents.end());
    EXPECT_TRUE(
        VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(home.root() + "/out/rs/history.txt")));
}
