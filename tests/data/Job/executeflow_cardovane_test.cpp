/*
 * Runs ExecuteFlow_Cardovane over small projects that SiblingProject writes into a temporary home
 * folder. Each test writes its project first, launches the flow with options naming that project,
 * and then looks at the result, the log of gathers the stream received and, in two of the tests,
 * the picks read back from the project. Covered are visiting by shot, visiting by station with
 * decimation and splitting, and projects that can't be opened.
 */
#include "data/Job/executeflow_cardovane.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/cardovane_project.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"

#include "tests/data/Job/flow_testing.h"
#include "tests/tools/siblingproject.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

class CardovaneFlowTest : public ::testing::Test {
protected:
    std::string home() const { return m_home.path().toStdString(); }
    // A complete, valid set for a project of the given name. Tests change single entries on top of
    // it, so a different outcome comes from the changed entry.
    std::shared_ptr<DataStore> options(const std::string& project) const
    {
        auto o = std::make_shared<DataStore>();
        o->value_set("project", project);
        o->value_set("version", "V1");
        o->value_set("brellinhome", home());
        return o;
    }
    static void run(Job_Base& job, const std::shared_ptr<DataStore>& o)
    {
        testing::internal::CaptureStdout();
        job.launch(o);
        testing::internal::GetCapturedStdout();
    }
    // Pick_User of every trace of the project's shot gathers.
    std::vector<double> picks(const SiblingProject& p)
    {
        testing::internal::CaptureStdout();
        // Opens the project afresh instead of asking the flow, so the values are those that were
        // really stored.
        Cardovane_Project project(VelmoraAppData::root_path_of(home()), p.m_project, p.m_version, false, false, true);
        std::vector<double> all;
        for (int32_t k = 0; k < p.shots; ++k) {
            // Assumes shot ids running from 1000 without gaps. The result is ordered by shot, then
            // by trace within the shot.
            auto g = project.gather_shot(1000 + k, false);
            for (int32_t i = 0; i < g->traceCount(); ++i) all.push_back(g->getHeader(i, "Trace", "Pick_User"));
        }
        testing::internal::GetCapturedStdout();
        return all;
    }

    QTemporaryDir m_home;
};

}  // namespace

TEST_F(CardovaneFlowTest, RunsTheStreamOverEveryShotGatherAndWritesThePicksIntoTheProject)
{
    SiblingProject p(home());
    p.write();
    RecordedFlow<ExecuteFlow_Cardovane> flow;
    run(flow, options("Survey"));
    ASSERT_EQ(flow.info_get("Result"), "Success");
    EXPECT_EQ(flow.info_get("Merge_Name"), "Survey");
    EXPECT_EQ(flow.info_get("JobName"), "Cardovane flow");
    const auto seen = flow.m_log->copy();
    ASSERT_EQ(seen.size(), 4u);
    // The first gather finds no picks waiting. From the second on, those of earlier gathers are
    // still pending, which shows that nothing was written in between.
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].traces, 50) << "shot " << i;
        // Fewer than 100 steps: the picks are written at the end only.
        EXPECT_EQ(seen[i].nothingPending, i == 0) << "shot " << i;
    }
    // Four shots of 50 traces make 200 picks, all replaced by the recorded stream's value.
    EXPECT_EQ(picks(p), std::vector<double>(200, 321.0));
}

TEST_F(CardovaneFlowTest, AStationSortedProjectIsVisitedByStationEveryNthRowAndSplitByTheHeader)
{
    SiblingProject p(home(), "ByStation");
    // Station changes slowest, so the rows are in station order: row 5 gets shot 1001 and station
    // 5001. The 200 rows make 50 stations of four traces, one from each shot. It has to be set
    // before write().
    p.ids = [](int64_t r) {
        return std::make_pair(1000 + static_cast<int32_t>(r % 4), 5000 + static_cast<int32_t>(r / 4));
    };
    p.write();
    struct Case {
        const char* decimation;
        size_t gathers;
    };
    // Decimation 3 visits stations 0, 3, up to 48, which makes 17 of the 50. A step larger than
    // the station count still visits the first one.
    for (const Case& c : {Case{"3", 17}, Case{"1", 50}, Case{"100", 1}}) {
        SCOPED_TRACE(std::string("leDec ") + c.decimation);
        auto o = options("ByStation");
        o->value_set("leDec", c.decimation);
        RecordedFlow<ExecuteFlow_Cardovane> flow;
        run(flow, o);
        ASSERT_EQ(flow.info_get("Result"), "Success");
        EXPECT_EQ(flow.m_log->copy().size(), c.gathers);
        for (const auto& s : flow.m_log->copy()) EXPECT_EQ(s.traces, 4) << "one trace per shot";
    }

    // Split by the shot of each trace: four gathers of one trace, by shot.
    auto o = options("ByStation");
    // A step of 50 leaves a single station, so the four gathers seen below come from the split
    // alone.
    o->value_set("leDec", "50");
    o->value_set_int("GatherGrouping_Method", 1);
    o->value_set("GatherGrouping_Table", "Trace");
    o->value_set("GatherGrouping_Column", "ShotID");
    RecordedFlow<ExecuteFlow_Cardovane> flow;
    // Names the header the log records as firstValue, so it must be set before the run.
    flow.m_log->valueColumn = "ShotID";
    run(flow, o);
    ASSERT_EQ(flow.info_get("Result"), "Success");
    const auto seen = flow.m_log->copy();
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].traces, 1);
        EXPECT_EQ(seen[i].firstValue, 1000.0 + double(i)) << "ascending";
    }
}

TEST_F(CardovaneFlowTest, AProjectThatCannotBeOpenedIsAFailure)
{
    SiblingProject p(home());
    p.write();
    struct Case {
        const char* what;
        const char* key;
        std::string value;
        const char* said;
    };
    // Each case spoils one entry of an otherwise valid set. The first two values contain ".." path
    // parts and are refused as names; the other two are well formed but lead to nothing that
    // exists.
    const std::vector<Case> cases = {
        {"refused project", "project", "../Survey", "refused project or version"},
        {"refused version", "version", "V1/../..", "refused project or version"},
        {"no home folder", "brellinhome", "/nonexistent/home", "does not exist"},
        {"no such project", "project", "Missing", "did not open as valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = options("Survey");
        o->value_set(c.key, c.value);
        RecordedFlow<ExecuteFlow_Cardovane> flow;
        run(flow, o);
        EXPECT_EQ(flow.info_get("Result"), "Failed");
        // Exactly one message is expected, and the assertion also protects the index on the next
        // line.
        ASSERT_EQ(flow.comments().size(), 1u);
        EXPECT_NE(flow.comments()[0].find(c.said), std::string::npos) << flow.comments()[0];
        EXPECT_TRUE(flow.m_log->copy().empty());
    }
    ExecuteFlow_Cardovane bare;
    run(bare, std::make_shared<DataStore>());
    EXPECT_EQ(bare.info_get("Result"), "Failed") << "the home folder \"error\" is not there";
    // Builds the picks the project was written with, row by row, to compare in order with what is
    // read back after all the failed runs.
    std::vector<double> untouched;
    for (int64_t r = 0; r < p.rowCount(); ++r) untouched.push_back(SiblingProject::pickUser(r));
    EXPECT_EQ(picks(p), untouched) << "the project's picks stay as they were";
}
