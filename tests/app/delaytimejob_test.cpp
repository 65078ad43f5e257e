// The ungridded delay-time job as the program runs it: "velmora SingleCPU"
// in a child process over a synthetic survey with a known model.
#include "tests/app/programhome.h"
#include "tests/data/Job/delaytime_survey.h"
#include "tests/data/Job/job_testsupport.h"

#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

struct JobRun {
    int exitCode = -1;
    std::string output;
    // "Current" and "Result" of the job's updates, in order.
    std::vector<std::string> steps;
    std::string result;
};

JobRun runJob(ProgramHome& home, const DelayTimeSurvey& survey, bool memory)
{
    auto record = std::make_shared<DataStore>();
    record->value_set(JobInfo::ClassName, "DelayTimeJob_BigData");
    record->value_set(Hdr::Merge_Name, survey.merge);
    record->value_set(Hdr::VelmoraPath, home.root());
    record->value_set(Hdr::ModelName_DelayTime, survey.model);
    record->value_set(Hdr::DTA_Analysis, Hdr::DTA_Analysis_Sequence);
    record->value_set_bool("chk_memory", memory);
    home.record_save(record);

    JobRun run;
    MessageLog log;
    QProcess process;
    home.start(process, {"SingleCPU"});
    if (!process.waitForStarted(10000)) return run;
    const std::string pid = std::to_string(process.processId());
    if (!process.waitForFinished(240000)) return run;
    run.output = process.readAll().toStdString();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    const auto isUpdate = [&](DataStore& m) {
        return m.value_get("PID", "") == pid && eventOf(m) == "Event_JobUpdate";
    };
    // The last update of a job says "Finished".
    std::vector<std::shared_ptr<DataStore>> updates;
    waitUntil([&] {
        updates = log.from(isUpdate, 0, 0);
        return !updates.empty() && updates.back()->tree_get("JobData")->value_get("Status", "") == "Finished";
    });
    for (const auto& m : updates) {
        const auto job = m->tree_get("JobData");
        const std::string current = job->value_get("Current", "");
        if (!current.empty() && (run.steps.empty() || run.steps.back() != current)) run.steps.push_back(current);
        if (job->value_exists("Result")) run.result = job->value_get("Result", "");
    }
    return run;
}

}  // namespace

TEST(DelayTimeJobProgram, SolvesAKnownTwoLayerSurveyInMemoryAndOnDisk)
{
    const DelayTimeSurvey survey;
    std::vector<DelayTimeSolution> solutions;
    for (const bool memory : {true, false}) {
        SCOPED_TRACE(memory ? "memory mode" : "disk mode");
        ProgramHome home;
        survey.build(home.root());
        const JobRun run = runJob(home, survey, memory);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.result, "Success");
        EXPECT_NE(run.output.find("DelayTimeJob_BigData::prepDatasetTables() Pick_Count " +
                                  std::to_string(survey.refractedPickCount())),
                  std::string::npos);
        EXPECT_EQ(run.output.find("prepDatasetTables() prep memory arrays") != std::string::npos, memory);
        // Picks first, then the passes, ending with the delay times.
        ASSERT_GE(run.steps.size(), 4u);
        EXPECT_EQ(run.steps.front(), "Prepare picks");
        for (const char* step : {"Compute grid velocities", "Compute DT ", "Compute V "})
            EXPECT_NE(std::find(run.steps.begin(), run.steps.end(), step), run.steps.end()) << step;
        EXPECT_EQ(run.steps.back(), "Compute DT ");

        const auto description =
            VelmoraFileSystem::instance().dataStore_read(survey.modelFolder(home.root()) + "/Description.file");
        ASSERT_TRUE(description);
        EXPECT_EQ(description->value_get("ModelDirty", ""), "1");
        EXPECT_EQ(description->value_get("SolutionDirty", ""), "0");
        EXPECT_EQ(description->value_get("Analysis_UseGrid", ""), "0");
        EXPECT_TRUE(description->tree_exists("LastExecution"));
        EXPECT_EQ(description->tree_get("LastExecution")->value_get("Information", ""), "Ungridded, iteration 13");
        for (const char* table : {"/ShotTable/", "/StationTable/"})
            for (const char* column : {"DelayTime_1", "Velocity_1", "Error_1", "Count_1", "GeometryError_Azimuth",
                                       "GeometryError_Distance"})
                EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(survey.modelFolder(home.root()) + table +
                                                                      column + "_column.bin"))
                    << table << column;

        const DelayTimeSolution solved = survey.solution(home.root());
        ASSERT_TRUE(solved.found);
        EXPECT_LT(solved.velocityError, 0.02);
        EXPECT_LT(solved.stationDelayRms, 2.0);
        EXPECT_LT(solved.shotDelayRms, 2.0);
        solutions.push_back(solved);
    }
    ASSERT_EQ(solutions.size(), 2u);
    // The same picks, summed in another order.
    const auto near = [](const std::vector<double>& a, const std::vector<double>& b, double tolerance) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::fabs(a[i] - b[i]) > tolerance * std::max(1.0, std::fabs(a[i]))) return false;
        return true;
    };
    EXPECT_TRUE(near(solutions[0].stationDelays, solutions[1].stationDelays, 1e-4));
    EXPECT_TRUE(near(solutions[0].shotDelays, solutions[1].shotDelays, 1e-4));
    EXPECT_TRUE(near(solutions[0].stationVelocities, solutions[1].stationVelocities, 1e-4));
    EXPECT_TRUE(near(solutions[0].shotVelocities, solutions[1].shotVelocities, 1e-4));
}
