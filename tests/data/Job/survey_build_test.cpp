// From gathers to a merge that serves both gather kinds: a synthetic 2-D
// line is built into a binary dataset, the dataset into a new merge, and the
// geometry sort job gives it station gathers holding the same traces.
#include "data/Job/geometrysort.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"

#include "tests/data/ProgramLogic/synthetic_line_testing.h"
#include "tests/tools/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Merge ID of every row of a merge table, by its PointNumber.
std::map<int32_t, int64_t> idsByPoint(const Table& table, const char* idColumn)
{
    // Keyed by point number, so two rows sharing a point would leave one entry; the test compares
    // the map sizes with the line's counts to notice that.
    std::map<int32_t, int64_t> ids;
    const int32_t id = table.column_index(idColumn, -1);
    const int32_t point = table.column_index(Hdr::PointNumber, -1);
    for (int64_t r = 0; r < table.row_count(); ++r)
        ids[table.getInt32(uint64_t(r), point)] = table.getInt64(uint64_t(r), id);
    return ids;
}

std::shared_ptr<Gather> gatherOf(Program_Merge& merge, int64_t id, const char* plane)
{
    // Nothing is checked here; a gather that came back short shows up in the caller's trace count.
    auto g = std::make_shared<Gather>();
    std::vector<std::string> names;
    merge.gather(g, id, plane, true, names, true);
    return g;
}

// Every trace of the gather is the line's trace of its shot and station,
// sample for sample (within the 16-bit coding) and with its first break.
void expectLineTraces(const SyntheticLine& line, Gather& g, const std::string& what)
{
    // A trace is identified by its own headers and not by its place in the gather, so one check
    // serves shot and station gathers whatever their trace order. A failed assertion leaves only
    // this helper; the caller goes on to its next gather.
    const int32_t shotPoint = g.headerIndex("Shot", "PointNumber");
    const int32_t stationPoint = g.headerIndex("Station", "PointNumber");
    const int32_t pick = g.headerIndex("Trace", "Pick_User");
    ASSERT_GE(shotPoint, 0) << what;
    ASSERT_GE(stationPoint, 0) << what;
    ASSERT_GE(pick, 0) << what;
    for (int32_t i = 0; i < g.traceCount(); ++i) {
        auto t = g.getTrace(i, false);
        // Rounding to the nearest integer keeps a point number read back as 6.9999 at 7, where a
        // plain cast would give 6.
        const auto shot = static_cast<int32_t>(std::lround(t->getHeader(shotPoint)));
        const auto station = static_cast<int32_t>(std::lround(t->getHeader(stationPoint)));
        EXPECT_NEAR(t->getHeader(pick), line.firstBreakMs(shot, station), 1e-3) << what << " trace " << i;
        const std::vector<float> samples = samplesOf(g, i);
        // Has to hold before the loop below, which indexes the samples up to line.samples.
        ASSERT_EQ(samples.size(), size_t(line.samples)) << what;
        double worst = 0.0;
        for (int32_t k = 0; k < line.samples; ++k)
            worst = std::max(worst, std::fabs(double(samples[size_t(k)]) - line.sample(shot, station, k)));
        EXPECT_LT(worst, 1e-3) << what << " trace " << i << " shot " << shot << " station " << station;
    }
}

}  // namespace

TEST(SurveyBuild, GathersBecomeAMergeThatServesShotAndThenStationGathers)
{
    QTemporaryDir root;
    const std::string dataRoot = root.path().toStdString();
    const SyntheticLine line;

    const std::string dataset = dataRoot + "/Datasets/Line1";
    {
        // The block ends the builder's life before the merge builder opens the folder it wrote.
        SeismicDatasetBuilder builder(Hdr::DatasetMethod_Seismic, VelmoraAppData::root_path_of(dataset), "Shot", "Meters", true, 25.0);
        builder.Digi = line.sampleInterval;
        builder.MaxTime = line.samples * line.sampleInterval;
        for (int32_t k = 0; k < line.shots; ++k) builder.add_gather(line.shotGather(k));
        ASSERT_TRUE(builder.finish());
    }

    MergeBuilder_SeismicDataset merging;
    merging.m_binaryDatasets = {VelmoraAppData::root_path_of(dataset)};
    // The outcome is kept in `built` and tested after the capture ends: a failing assertion
    // returns from the test at once and would leave standard output captured.
    testing::internal::CaptureStdout();
    const bool built = merging.build("Line1", VelmoraAppData::data_root(dataRoot), 25.0, "Meters");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(built);
    ASSERT_TRUE(merging.m_merge);
    Program_Merge& merge = *merging.m_merge;

    // Both maps are copies and outlive the merge. The station IDs are used again after the sort,
    // so the sort has to keep them.
    const auto shots = idsByPoint(*merge.shot_table(), "ShotID");
    const auto stations = idsByPoint(*merge.station_table(), "StationID");
    ASSERT_EQ(shots.size(), size_t(line.shots));
    ASSERT_EQ(stations.size(), size_t(line.stations));
    // Shows that the station gathers found further down are the sort job's work.
    EXPECT_FALSE(merge.has_station_gathers());
    for (const auto& [point, id] : shots) {
        auto g = gatherOf(merge, id, "Shot");
        ASSERT_EQ(g->traceCount(), line.stations) << "shot " << point;
        expectLineTraces(line, *g, "shot " + std::to_string(point));
    }
    // Lets go of the builder's merge before the job opens it by name. `merge` refers to this
    // object and must not be used from here on.
    merging.m_merge.reset();

    auto options = std::make_shared<DataStore>();
    options->value_set(Hdr::Merge_Name, "Line1");
    options->value_set(Hdr::VelmoraPath, dataRoot);
    GeometrySort sort;
    testing::internal::CaptureStdout();
    sort.launch(options);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(sort.info_get("Result"), "Success");

    // Opened anew, so the checks see what the job stored and not what the builder held in memory.
    Program_Merge reopened("Line1", VelmoraAppData::data_root(dataRoot), false, -9999);
    ASSERT_TRUE(reopened.has_station_gathers());
    int64_t traces = 0;
    for (const auto& [point, id] : stations) {
        auto g = gatherOf(reopened, id, "Station");
        ASSERT_EQ(g->traceCount(), line.shots) << "station " << point;
        expectLineTraces(line, *g, "station " + std::to_string(point));
        traces += g->traceCount();
    }
    // Sorting neither loses nor doubles a trace: 3 shots and 5 stations would give 5 station
    // gathers of 3 traces, 15 in total.
    EXPECT_EQ(traces, int64_t(line.shots) * line.stations);
}
