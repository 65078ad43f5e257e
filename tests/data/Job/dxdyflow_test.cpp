/*
 * Runs DxDyFlow on a small merge in a temporary folder, with an in-memory dataset supplying the
 * traces, and checks what the flow asked for, cut up and wrote back. The fixture creates the merge
 * first, because the flow reopens it by name and data root. Each reopening goes through an
 * overridden merge_open that attaches a fresh dataset, and that dataset describes the sort, hands
 * out gathers and collects picks. Strips are noted in the flow's log. The tests read the log and
 * the datasets after launch has returned.
 */
#include "data/Job/dxdyflow.h"

#include "data/Gather/gather.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include "tests/data/Job/flow_testing.h"
#include "tests/data/ProgramLogic/empty_dataset_testing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The geometry: shot 1000 at (0, 0) and shot 1001 at (2000, 800), so the
// shots spread further east than north and the guide lines run east-west at
// northing 0 and 400 (radius 400). Stations 2000..2003 put the midpoints of
// their traces from shot 1000 at (500, 200), (600, 200), (100, 700) and
// (900, 700).
std::shared_ptr<Table> geometryTable(const char* name, const std::vector<std::pair<double, double>>& points,
                                     int32_t firstID)
{
    auto t = std::make_shared<Table>(name, int64_t(points.size()));
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    const int32_t p = t->column_add(Hdr::PointNumber, ColumnType::Int32);
    for (size_t r = 0; r < points.size(); ++r) {
        // Ids run on from firstID in row order, so a firstID of 2000 with four points gives
        // stations 2000 to 2003. dxdy_gather puts these same ids in its trace headers, so the two
        // must be changed together.
        t->putInt32(r, id, firstID + int32_t(r));
        t->putDouble(r, e, points[r].first);
        t->putDouble(r, n, points[r].second);
        t->putInt32(r, p, 100 + int32_t(r));
    }
    t->prepMapID();
    return t;
}

// A connection with a DX/DY sort "dxdy" of bin size 25 over the cells ix
// -1..1, iy 0..1: every cell of iy 0 holds the four traces from shot 1000
// (Counter 10 ix + station), the cells of iy 1 are empty. Picks handed to
// it are kept.
class DxDyDataset : public EmptyDataset {
public:
    // Opened, as a dataset the flow may work on.
    DxDyDataset() : EmptyDataset(nullptr)
    {
        // This id is also stamped into the ConnectionID header of the traces that dxdy_gather
        // builds, which ties them to this dataset.
        m_connection_id = 7;
        m_loaded = true;
    }

    std::shared_ptr<DeltaX_DeltaY_Sort_Map> dxdy_info(const std::string& name) override
    {
        // Any other name yields null, which ASortTheMergeLacksIsAFailure relies on when it asks
        // for "other".
        if (name != "dxdy") return nullptr;
        auto map = std::make_shared<DeltaX_DeltaY_Sort_Map>(25);
        // Cell indices times the bin size give the offsets the flow asks for: ix -1 becomes dx -25
        // and iy 1 becomes dy 25. The bounds are inclusive, making three columns of two cells.
        map->m_minIndexX = -1;
        map->m_maxIndexX = 1;
        map->m_minIndexY = 0;
        map->m_maxIndexY = 1;
        map->m_fold[{0, 0}] = 4;
        return map;
    }
    std::shared_ptr<Gather> dxdy_gather(double dx, double dy, const std::string&) override
    {
        auto g = std::make_shared<Gather>();
        {
            // Gathers may be requested from several workers at once, so the shared list is locked.
            // The lock ends with this block, since the gather built below belongs to this call
            // alone.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_asked.emplace_back(dx, dy);
        }
        // An empty gather, not null, stands for a bin without traces. The exact comparison works
        // because the offsets are whole multiples of 25.
        if (dy != 0.0) return g;
        const int32_t c = g->headerIndexAdd("Trace", "ConnectionID", 3);
        const int32_t k = g->headerIndexAdd("Trace", "Counter", 3);
        const int32_t s = g->headerIndexAdd("Trace", "ShotID", 3);
        const int32_t r = g->headerIndexAdd("Trace", "StationID", 3);
        for (int32_t i = 0; i < 4; ++i) {
            auto t = g->getTrace(i, true);
            const float x[4] = {1, 2, 3, 4};
            t->setSamples(4, x, true);
            t->setHeaderInt64(c, m_connection_id);
            // The counter is unique across bins, so a pick can be traced back to its cell: dx -25
            // gives 90 to 93, dx 0 gives 100 to 103 and dx 25 gives 110 to 113.
            t->setHeaderInt64(k, 100 + 10 * int64_t(dx / 25.0) + i);
            t->setHeaderInt64(s, 1000);
            t->setHeaderInt64(r, 2000 + i);
        }
        return g;
    }
    // The pick column the flow writes, as a dataset that holds it.
    bool trace_column_exists(const std::string&) override { return true; }
    bool merge_picks(const std::shared_ptr<StreamBatchPickData_File>& picks) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A null batch is accepted and still reported as success. A counter that arrives twice
        // keeps the later pick.
        if (picks)
            for (const auto& [counter, pick] : picks->Map) m_picks[counter] = pick;
        return true;
    }

    // Guards m_asked and m_picks while the flow runs. The tests read both without it, which is
    // fine once launch has returned.
    std::mutex m_mutex;
    std::vector<std::pair<double, double>> m_asked;
    std::map<int64_t, float> m_picks;
};

// Records the strips through RecordedFlow and gives each merge the flow opens its own DxDyDataset.
// The datasets are kept in opening order, so index 0 is the merge opened first, the one read from,
// and index 1 the one written to.
class TestDxDyFlow : public RecordedFlow<DxDyFlow> {
public:
    std::vector<std::shared_ptr<DxDyDataset>> m_datasets;

protected:
    std::shared_ptr<Program_Merge> merge_open(const std::string& name, const std::string& root) override
    {
        auto merge = DxDyFlow::merge_open(name, root);
        m_datasets.push_back(std::make_shared<DxDyDataset>());
        merge->m_connections.push_back(m_datasets.back());
        return merge;
    }
};

class DxDyFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The merge object is local and gone when SetUp returns; what it left under the temporary
        // root is what the flow opens later.
        Program_Merge created("DX", VelmoraAppData::data_root(root()), geometryTable("Shot", {{0, 0}, {2000, 800}}, 1000),
                              geometryTable("Station", {{1000, 400}, {1200, 400}, {200, 1400}, {1800, 1400}}, 2000));
        ASSERT_TRUE(created.valid());
    }
    std::string root() const { return m_root.path().toStdString(); }
    std::shared_ptr<DataStore> options() const
    {
        auto o = std::make_shared<DataStore>();
        o->value_set(Hdr::Merge_Name, "DX");
        o->value_set(Hdr::VelmoraPath, root());
        o->value_set(Hdr::DX_DY_Name, "dxdy");
        return o;
    }
    static void run(DxDyFlow& flow, const std::shared_ptr<DataStore>& o)
    {
        // Capturing keeps the flow's console output out of the test log; the text is dropped.
        testing::internal::CaptureStdout();
        flow.launch(o);
        testing::internal::GetCapturedStdout();
    }

    QTemporaryDir m_root;
};

}  // namespace

TEST_F(DxDyFlowTest, CutsEveryBinIntoGuideLineStripsAndWritesThePicksIntoTheSecondMerge)
{
    TestDxDyFlow flow;
    run(flow, options());
    ASSERT_EQ(flow.info_get("Result"), "Success") << (flow.comments().empty() ? "" : flow.comments()[0]);
    EXPECT_EQ(flow.info_get("Merge_Name"), "DX");
    EXPECT_EQ(flow.m_workerCount, 4) << "the default";
    EXPECT_FALSE(flow.m_northSouth);
    // Asserted, not merely expected, because the next two lines index into the list.
    ASSERT_EQ(flow.m_datasets.size(), 2u) << "a reading and a writing merge";
    auto& reading = *flow.m_datasets[0];
    auto& writing = *flow.m_datasets[1];

    // Every cell of the sort was asked for once.
    std::multiset<std::pair<double, double>> asked(reading.m_asked.begin(), reading.m_asked.end());
    // A multiset, so a cell asked for twice would fail the comparison, while the order in which
    // the workers got to the cells doesn't matter.
    EXPECT_EQ(asked, (std::multiset<std::pair<double, double>>{
                         {-25, 0}, {-25, 25}, {0, 0}, {0, 25}, {25, 0}, {25, 25}}));
    EXPECT_TRUE(writing.m_asked.empty());

    // Per bin two strips: the line at northing 0 takes the two midpoints at
    // 200; the line at 400 all four (200 and 700 lie within 400 of it),
    // ordered along the line.
    const auto seen = flow.m_log->copy();
    ASSERT_EQ(seen.size(), 6u);
    // Strips from different workers can be logged in any order, so they are counted by size. Three
    // filled bins with one strip of two traces and one of four give {2: 3, 4: 3}.
    std::map<int32_t, int> bySize;
    for (const auto& s : seen) {
        ++bySize[s.traces];
        EXPECT_TRUE(s.hasProjectionLine);
        EXPECT_LT(s.firstProjection, s.lastProjection) << "sorted along the line";
    }
    EXPECT_EQ(bySize, (std::map<int32_t, int>{{2, 3}, {4, 3}}));

    // The picks of all twelve traces reached the writing merge.
    std::set<int64_t> counters;
    // The traces at northing 200 lie in both strips of their bin, yet each counter shows up once
    // here because the picks are keyed by counter.
    for (const auto& [counter, pick] : writing.m_picks) {
        counters.insert(counter);
        EXPECT_FLOAT_EQ(pick, 321.0f);
    }
    EXPECT_EQ(counters, (std::set<int64_t>{90, 91, 92, 93, 100, 101, 102, 103, 110, 111, 112, 113}));
}

TEST_F(DxDyFlowTest, WorkerCountAndRadiusAreTakenWithinTheirRangesAndSurplusWorkersDoNothing)
{
    struct Case {
        const char* workers;
        const char* radius;
        int32_t expectedWorkers;
        double expectedRadius;
    };
    // Workers 16 and 1 are the ends of the accepted range, as 17 and 0 are refused further down.
    // For the radius, 25 and 2000 are accepted while 10 and 5000 are refused.
    for (const Case& c : {Case{"16", "25", 16, 25.0}, Case{"1", "2000", 1, 2000.0}, Case{"2", "400", 2, 400.0}}) {
        SCOPED_TRACE(std::string("workers ") + c.workers + " radius " + c.radius);
        auto o = options();
        o->value_set("m_le_batch_num_threads", c.workers);
        o->value_set("m_leGuideLineRadius", c.radius);
        TestDxDyFlow flow;
        run(flow, o);
        ASSERT_EQ(flow.info_get("Result"), "Success");
        EXPECT_EQ(flow.m_workerCount, c.expectedWorkers);
        EXPECT_DOUBLE_EQ(flow.m_radius, c.expectedRadius);
        std::set<int32_t> workers;
        for (const auto& s : flow.m_log->copy()) workers.insert(s.worker);
        EXPECT_LE(workers.size(), 3u) << "three X columns for at most three workers";
        // Each column has one cell with traces, the one at iy 0, so the count stays at 3 for each
        // of these radii too.
        EXPECT_EQ(flow.m_validGathers, 3) << "each column once, whatever the worker count";
    }
    // Outside their ranges they are the launcher's to refuse.
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"m_le_batch_num_threads", "17"}, {"m_le_batch_num_threads", "0"},
             {"m_leGuideLineRadius", "10"}, {"m_leGuideLineRadius", "5000"}}) {
        auto o = options();
        o->value_set(key, value);
        // The quoted key must appear in the refusal, so a complaint about some other option would
        // not pass. The flow isn't launched here; the declared options do the checking.
        EXPECT_NE(DxDyFlow::declaredOptions().refusal(*o).find(std::string("\"") + key + "\""), std::string::npos)
            << key << " " << value;
    }
}

TEST_F(DxDyFlowTest, ASortTheMergeLacksIsAFailure)
{
    auto o = options();
    o->value_set(Hdr::DX_DY_Name, "other");
    TestDxDyFlow flow;
    run(flow, o);
    EXPECT_EQ(flow.info_get("Result"), "Failed");
    EXPECT_TRUE(flow.m_log->copy().empty());

    // Has neither a data root nor a sort name, so the flow must end as failed without an exception
    // leaving launch.
    auto bare = std::make_shared<DataStore>();
    bare->value_set(Hdr::Merge_Name, "DX");
    TestDxDyFlow unnamed;
    run(unnamed, bare);
    EXPECT_EQ(unnamed.info_get("Result"), "Failed") << "no data root given";
}
