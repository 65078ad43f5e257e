// The threshold picker in a shot-by-shot flow as the program runs it:
// "velmora SingleCPU" in a child process over a synthetic line whose traces
// each hold one spike at a known time.
#include "tests/app/programhome.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/data/Job/job_testsupport.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "tests/tools/setup_saves.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// One flow run on a fresh line; `namedColumn` names the pick column in the
// item's options, as the stream editor saves it, else the item's default
// column is the one written.
void runPickerFlow(bool namedColumn)
{
    SyntheticLine line;
    line.stations = 24;
    line.shots = 4;
    line.shotStep = 6;
    line.spikeDelay = 20.0;
    ProgramHome home;
    ASSERT_TRUE(buildLineMerge(home.root(), "Line1", line));
    // Only the stations of the western half lie inside the merge polygon,
    // and the picker is told to pick those alone.
    const int32_t lastInside = 100 + line.stations / 2 - 1;
    {
        // The inner block ends this object's life before the child process opens the same merge.
        // The polygon has to be stored by then, since the picker's station requirement is tested
        // against it.
        Program_Merge merge("Line1", VelmoraAppData::data_root(home.root()), false, -9999);
        ASSERT_TRUE(merge.valid());
        auto west = std::make_shared<Polygon>();
        // With 24 stations lastInside is 111, so stations 100 to 111 fall inside and 112 to 123
        // outside. The margin of 5 keeps the two end stations off the polygon's edge.
        const double x0 = line.easting(100) - 5.0, x1 = line.easting(lastInside) + 5.0;
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{{x0, 4990}, {x1, 4990}, {x1, 5010}, {x0, 5010}})
            west->addPoint(x, y);
        VELMORA_SETUP(merge.polygon_set(west));
    }

    auto picker = std::make_shared<DataStore>();
    // Without this value the item falls back on its own default column. The checks below read
    // Hdr::Pick_Threshhold in both cases, so they also pin down that default.
    if (namedColumn) picker->value_set("Pick", Hdr::Pick_Threshhold);
    picker->value_set("Threshhold", "50");
    picker->value_set("PickEvent", "Peak");
    picker->value_set_int(Hdr::PickerStationPolygonRequirement, 1);
    home.record_save(shotFlowRecord(home.root(), "Line1", {{"Stream_PickerTAP", picker}}));

    MessageLog log;
    QProcess process;
    home.start(process, {"SingleCPU"});
    ASSERT_TRUE(process.waitForStarted(10000));
    // Taken while the child still runs, because QProcess gives 0 as the id once the process has
    // ended. The id tells this run's messages from those of other processes.
    const std::string pid = std::to_string(process.processId());
    ASSERT_TRUE(log.waitForFinished(process, 120000));
    const std::string output = process.readAll().toStdString();
    // The exit code means something only after a normal exit, so the status is checked first.
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << output;
    ASSERT_EQ(process.exitCode(), 0) << output;
    std::vector<std::shared_ptr<DataStore>> updates;
    // Each poll refills the list, so the checks after it see the latest messages. The emptiness
    // test must come first, as back() on an empty vector is undefined.
    waitUntil([&] {
        updates = log.from(
            [&](DataStore& m) { return m.value_get("PID", "") == pid && eventOf(m) == "Event_JobUpdate"; }, 0, 0);
        return !updates.empty() && updates.back()->tree_get("JobData")->value_get("Status", "") == "Finished";
    });
    ASSERT_FALSE(updates.empty()) << output;
    std::string result;
    // The last update that carries a result wins; updates without one leave it unchanged.
    for (const auto& m : updates)
        if (m->tree_get("JobData")->value_exists("Result")) result = m->tree_get("JobData")->value_get("Result", "");
    // An empty result would pass the comparison with "Failed", so it is checked on its own.
    EXPECT_FALSE(result.empty()) << output;
    EXPECT_NE(result, "Failed") << output;

    Program_Merge merge("Line1", VelmoraAppData::data_root(home.root()), false, -9999);
    ASSERT_TRUE(merge.valid());
    int32_t picked = 0, left = 0;
    for (const int64_t id : tableIDs(*merge.shot_table())) {
        auto g = std::make_shared<Gather>();
        std::vector<std::string> names;
        merge.gather(g, id, Hdr::Shot, true, names, true);
        ASSERT_EQ(g->traceCount(), line.stations);
        ASSERT_TRUE(g->headerExists(Hdr::Trace, Hdr::Pick_Threshhold));
        for (int32_t i = 0; i < g->traceCount(); ++i) {
            // Header values are rounded, not truncated, so that 110.9999 counts as station 111.
            const auto shot = static_cast<int32_t>(std::lround(g->getHeader(i, Hdr::Shot, "PointNumber")));
            const auto station = static_cast<int32_t>(std::lround(g->getHeader(i, Hdr::Station, "PointNumber")));
            const double pick = g->getHeader(i, Hdr::Trace, Hdr::Pick_Threshhold);
            SCOPED_TRACE("shot " + std::to_string(shot) + " station " + std::to_string(station));
            if (station <= lastInside) {
                EXPECT_NEAR(pick, line.firstBreakMs(shot, station) + line.spikeDelay, line.sampleInterval);
                ++picked;
            } else {
                // Written as a negation so that zero, a negative no-pick value and NaN all count
                // as unpicked.
                EXPECT_FALSE(pick > 0.0) << pick;
                ++left;
            }
        }
    }
    // Both counts must be 4 * 24 / 2 = 48. Without them an empty shot table would skip the loop
    // and pass.
    EXPECT_EQ(picked, line.shots * line.stations / 2);
    EXPECT_EQ(left, line.shots * line.stations / 2);
}

}  // namespace

TEST(PickerFlowProgram, ThresholdPicksOfPickableTracesReachTheMerge)
{
    for (const bool namedColumn : {true, false}) {
        SCOPED_TRACE(namedColumn ? "pick column named" : "default pick column");
        // A fatal assertion inside returns from that call only, so the second case still runs, on
        // a home and line of its own.
        runPickerFlow(namedColumn);
    }
}
