/*
 * Checks how a merge forms a gather by stacking the traces of neighbouring shots, and how it keeps
 * the gathers it read for the next call. The fixture stores one dataset and its record and reopens
 * the merge from disk; daf() then sends a request, while reads() and cached() show whether it was
 * served from m_daf_prior_map or from the dataset. That map outlives a call, so the result of a
 * step depends on the calls before it, and tests compare the read counter before and after.
 */
#include "data/ProgramLogic/program_merge.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/dataset_binary_seismic.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// The arguments of one array-forming request.
struct Params {
    std::string plane = "Shot";
    int32_t count = 3;
    int32_t traces = 5;
    // The shots lie 10 apart, so 15 reaches one neighbour on each side. Values up to just under 20
    // reach the same shots, which lets a test change the radius without changing the shots.
    double radius = 15.0;
    // With 1 the moveout is computed from the velocity below; with 0 it comes from the merge's
    // trend and the velocity is not used.
    int32_t linear = 1;
    double velocity = 2000.0;
    double minOffset = 0.0;
    double maxOffset = 10000.0;
    bool elevation = false;
    // Has an effect just when elevation is true, which is why 0 is accepted as the default.
    double replacement = 0.0;
};

// A merge over one binary dataset of five shots 1000..1004, 10 apart on one
// line from easting 1000 (elevations 100, 110, ...), each recorded by the
// stations 2000..2002 at eastings 1000, 1010, 1020 (elevation 50).
class MergeDafTest : public ::testing::Test {
protected:
    std::string root() const { return m_root.path().toStdString(); }
    void SetUp() override
    {
        auto shots = Tarnwick::Test::pointTable("Shot", 1000, 5);
        auto stations = Tarnwick::Test::pointTable("Station", 2000, 3);
        const int32_t se = shots->column_add(Hdr::Elevation, ColumnType::Double);
        // The elevations differ from shot to shot, so an elevation time computed from the wrong
        // shot would show.
        for (uint64_t r = 0; r < 5; ++r) shots->putDouble(r, se, 100.0 + 10.0 * static_cast<double>(r));
        const int32_t re = stations->column_add(Hdr::Elevation, ColumnType::Double);
        for (uint64_t r = 0; r < 3; ++r) stations->putDouble(r, re, 50.0);
        {
            // The block closes this merge once its tables are stored. The one used by the tests is
            // opened further down, after the record exists.
            Program_Merge created("Line1", VelmoraAppData::data_root(root()), shots, stations);
            ASSERT_TRUE(created.valid());
        }
        const std::string data = root() + "/data";
        Tarnwick::Test::writeDatasetFolder(data, true, 5);
        auto c = std::make_shared<DataStore>();
        c->value_set("Path", data);
        c->value_set("ConnectionID", "7");
        c->value_set("Order", "Shot");
        c->value_set("DatasetMethod", Hdr::DatasetMethod_Seismic);
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        const std::string folder = root() + "/Merges/Line1/DatasetConnections";
        VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(folder)));
        VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/id_7.connection"), c));
        m_merge = std::make_shared<Program_Merge>("Line1", VelmoraAppData::data_root(root()), false, -9999);
        ASSERT_EQ(m_merge->connection_count(), 1);
        // The concrete type is needed for its counter of served gathers, which reads() returns.
        m_dataset = std::dynamic_pointer_cast<Dataset_Binary_Seismic>(m_merge->connection(0));
        ASSERT_TRUE(m_dataset);
    }
    std::shared_ptr<Gather> daf(int64_t id, const Params& p = Params())
    {
        return m_merge->gather_daf(id, p.plane, p.count, p.traces, p.radius, p.linear, p.velocity, p.minOffset,
                                   p.maxOffset, p.elevation, p.replacement, false);
    }
    // A running total since the dataset was loaded. Tests use the difference over a call: 0 means
    // that the cache was enough.
    int64_t reads() const { return m_dataset->m_gathers_served; }
    std::vector<int64_t> cached() const
    {
        std::vector<int64_t> keys;
        for (const auto& entry : m_merge->m_daf_prior_map) keys.push_back(entry.first);
        return keys;
    }
    // Every trace of the centre and of the cached gathers.
    template <typename F>
    void eachTrace(const std::shared_ptr<Gather>& centre, F f)
    {
        // The returned centre and the cached gather with the same ID are separate objects, so both
        // are visited.
        std::vector<std::shared_ptr<Gather>> all{centre};
        for (const auto& entry : m_merge->m_daf_prior_map) all.push_back(entry.second);
        for (const auto& g : all)
            for (int32_t i = 0; i < g->traceCount(); ++i) f(*g, *g->getTrace(i, false));
    }

    QTemporaryDir m_root;
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Dataset_Binary_Seismic> m_dataset;
};

}  // namespace

TEST_F(MergeDafTest, CachedGathersAreReusedWhileThePlaneCountRadiusAndOffsetsHold)
{
    // Each set is copied from an earlier one and changes one value, so a step that reads again can
    // be traced to that value.
    Params base;
    Params radiusNear = base;
    radiusNear.radius = 15.5;
    Params radiusFar = radiusNear;
    radiusFar.radius = 17.5;
    Params offsetNear = radiusFar;
    offsetNear.maxOffset = 10000.9;
    Params fewer = offsetNear;
    fewer.count = 2;
    Params stations = offsetNear;
    stations.plane = "Station";
    struct Step {
        const char* what;
        int64_t id;
        Params params;
        int64_t reads;
        std::vector<int64_t> cache;
        int32_t traces;
    };
    // The order matters, as each step starts from the cache the last one left. Going from 1001 to
    // 1002 keeps two gathers, drops 1000 and reads just 1003. Growing the radius by 0.5 or the
    // offset by 0.9 keeps the cache, but growing the radius by 2 reads all three again although
    // the same shots are in reach. With a count of 2, shots 1002 and 1004 are equally far from
    // 1003, and 1002 is taken.
    const Step steps[] = {
        {"first call", 1001, base, 3, {1000, 1001, 1002}, 3},
        {"same call", 1001, base, 0, {1000, 1001, 1002}, 3},
        {"neighbour", 1002, base, 1, {1001, 1002, 1003}, 3},
        {"radius 0.5 larger", 1002, radiusNear, 0, {1001, 1002, 1003}, 3},
        {"radius 2 larger", 1002, radiusFar, 3, {1001, 1002, 1003}, 3},
        {"offset 0.9 larger", 1003, offsetNear, 1, {1002, 1003, 1004}, 3},
        {"count", 1003, fewer, 2, {1002, 1003}, 3},
        {"plane", 2001, stations, 0, {}, 0},
        {"back to shots", 1003, offsetNear, 3, {1002, 1003, 1004}, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const int64_t before = reads();
        const auto g = daf(s.id, s.params);
        ASSERT_TRUE(g);
        EXPECT_EQ(reads() - before, s.reads);
        EXPECT_EQ(cached(), s.cache);
        EXPECT_EQ(g->traceCount(), s.traces);
    }
}

TEST_F(MergeDafTest, EachTraceStacksTheSameStationOfTheNeighbouringShots)
{
    // No moveout (an empty trend) and one trace per gather: the trace of
    // station j sums rows j, 3 + j and 6 + j of shots 1000 to 1002, whose
    // samples are row, row + 1, ...: 9 + 3j + 3k at sample k. The cubic
    // resampling gives 0 at the end samples, so the inner two are compared.
    Params p;
    p.linear = 0;
    p.traces = 1;
    const auto g = daf(1001, p);
    ASSERT_EQ(g->traceCount(), 3);
    const int32_t station = g->headerIndex("Trace", "StationID");
    const int32_t fold = g->headerIndex("Trace", "DAF_Fold");
    for (int32_t i = 0; i < 3; ++i) {
        const auto t = g->getTrace(i, false);
        const int64_t j = t->getHeaderInt64(station) - 2000;
        const auto x = t->getSamples();
        ASSERT_EQ(x->length, 4u);
        // For station j = 1 at sample k = 1 the rows 1, 4 and 7 hold 2, 5 and 8, whose sum is 15 =
        // 9 + 3 + 3. The stack is a plain sum and is not divided by the fold.
        for (uint64_t k = 1; k < 3; ++k) EXPECT_NEAR(x->m_data[k], 9.0 + 3.0 * j + 3.0 * k, 0.01) << j << " " << k;
        EXPECT_EQ(t->getHeaderInt(fold), 3);
    }
    for (const char* column : {"DAF_TimeLoad", "DAF_TimeMoveout", "DAF_TimeDAF"})
        EXPECT_TRUE(g->headerExists("Trace", column));
    EXPECT_EQ(g->m_options->value_get("Plane", ""), "Shot");
    EXPECT_EQ(g->m_options->value_get_int64("ID", 0), 1001);

    // The cached centre is the copy from before the forming.
    const auto copy = m_merge->m_daf_prior_map.at(1001);
    ASSERT_NE(copy, g);
    const auto before = copy->getTrace(0, false)->getSamples();
    // The read samples rise by 1, so the last is the first plus 3. A resampled trace would have 0
    // at both ends and fail this.
    EXPECT_NEAR(before->m_data[3], 3.0 + before->m_data[0], 0.01);
    EXPECT_FALSE(copy->headerExists("Trace", "DAF_Fold"));

    // Without neighbours in reach each trace is its own copy.
    std::vector<std::string> names;
    auto plain = std::make_shared<Gather>();
    m_merge->gather(plain, 1004, "Shot", true, names, true);
    // Less than the spacing of 10, so shot 1004 is stacked with nothing but itself and must match
    // the gather read directly.
    p.radius = 0.5;
    const auto alone = daf(1004, p);
    ASSERT_EQ(alone->traceCount(), plain->traceCount());
    for (int32_t i = 0; i < alone->traceCount(); ++i)
        for (uint64_t k = 1; k < 3; ++k)
            EXPECT_NEAR(alone->getTrace(i, false)->getSamples()->m_data[k],
                        plain->getTrace(i, false)->getSamples()->m_data[k], 1e-4);
}

TEST_F(MergeDafTest, AnUnknownIDGivesAnEmptyGatherAndLeavesTheCache)
{
    // Fills the cache, so there is something that the unknown ID could wrongly remove.
    daf(1001);
    const int64_t before = reads();
    const auto g = daf(999);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->traceCount(), 0);
    EXPECT_FALSE(g->headerExists("Trace", "DAF_TimeLoad"));
    EXPECT_EQ(reads(), before);
    EXPECT_EQ(cached(), (std::vector<int64_t>{1000, 1001, 1002}));

    // With other parameters the cache was emptied first.
    Params wider;
    // The change from 15 to 30 is too large for the cache to be kept, and it is dropped although
    // the ID is unknown.
    wider.radius = 30;
    EXPECT_EQ(daf(999, wider)->traceCount(), 0);
    EXPECT_TRUE(cached().empty());

    // Offsets that drop every trace of the centre give the same.
    Params near;
    near.maxOffset = 1.0;
    EXPECT_EQ(daf(1003, near)->traceCount(), 0) << "shot 1003 lies 10 beyond the last station";
    // Shot 1001 lies at 1010, right on station 2001. That trace has offset 0 and stays, while the
    // other two at offset 10 are dropped.
    EXPECT_EQ(daf(1001, near)->traceCount(), 1);
}

TEST_F(MergeDafTest, VelocitiesInUseMustBePositive)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int32_t linear;
        double velocity;
        bool elevation;
        double replacement;
        bool refused;
    };
    // In the first six cases the bad value is in use: the velocity with linear 1, the replacement
    // with elevation true. In the last three it belongs to the part that is switched off and must
    // be ignored. NaN has its own cases because a comparison such as "v <= 0" is false for it.
    const Case cases[] = {
        {1, 0.0, false, 2000.0, true},    {1, -5.0, false, 2000.0, true}, {1, nan, false, 2000.0, true},
        {0, 2000.0, true, 0.0, true},     {1, 2000.0, true, -1.0, true},  {0, 2000.0, true, nan, true},
        {0, 0.0, false, 0.0, false},      {1, 2000.0, false, -1.0, false}, {0, -1.0, true, 1000.0, false},
    };
    // Gives the refused calls a filled cache to leave alone, and the accepted ones gathers to
    // reuse.
    daf(1001);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.linear << " " << c.velocity << " " << c.elevation << " " << c.replacement);
        const int64_t before = reads();
        const auto keys = cached();
        Params p;
        p.linear = c.linear;
        p.velocity = c.velocity;
        p.elevation = c.elevation;
        p.replacement = c.replacement;
        // Set up before the call and renewed for each case, so the messages counted belong to this
        // call.
        Tarnwick::Test::Reports reports;
        const auto g = daf(1001, p);
        ASSERT_TRUE(g);
        if (c.refused) {
            EXPECT_EQ(reports.messages().size(), 1u);
            EXPECT_TRUE(reports.any("velocity is not positive"));
            EXPECT_EQ(g->traceCount(), 0);
            EXPECT_EQ(cached(), keys);
            EXPECT_EQ(reads(), before);
            continue;
        }
        EXPECT_TRUE(reports.messages().empty());
        ASSERT_EQ(g->traceCount(), 3);
        // Times of a velocity not in use are 0; the others are finite.
        eachTrace(g, [&](Gather& gather, Trace& t) {
            const double offset = t.getHeader(gather.headerIndex("Trace", "Offset"));
            const double shotElevation = t.getHeader(gather.headerIndex("Shot", "Elevation"));
            // An offset of 10 at velocity 2000 gives -1000 * 10 / 2000 = -5. In the last case shot
            // 1001, at elevation 110, gives -110 and its stations -50. The cached gathers carry
            // times from the case before, so a time that was not reset to 0 would be found here.
            EXPECT_EQ(t.m_dafMoveoutTime, c.linear ? -1000.0 * offset / c.velocity : 0.0);
            EXPECT_EQ(t.m_dafShotElevationTime, c.elevation ? -1000.0 * shotElevation / c.replacement : 0.0);
            EXPECT_EQ(t.m_dafStationElevationTime, c.elevation ? -1000.0 * 50.0 / c.replacement : 0.0);
        });
    }
}

TEST_F(MergeDafTest, TheTrendModeWritesTrendHeadersAndClearsTimeShifts)
{
    daf(1001);
    bool someMoveout = false;
    // A linear call leaves moveout times on the traces, so the zeros checked at the end show a
    // reset. One nonzero time is enough, since a trace at offset 0 has none.
    eachTrace(daf(1001), [&](Gather&, Trace& t) { someMoveout = someMoveout || t.m_dafMoveoutTime != 0.0; });
    EXPECT_TRUE(someMoveout);

    auto location = std::make_shared<MoveoutTrendData_Location>();
    location->m_x = 1010;
    location->pick_add(1000, 500, 10);
    m_merge->m_moveoutTrend->m_list.push_back(location);
    Params trend;
    trend.linear = 0;
    // Zero would be refused in the linear mode; here it shows that the trend mode does not look at
    // the velocity.
    trend.velocity = 0.0;
    const int64_t before = reads();
    const auto g = daf(1001, trend);
    // Changing the moveout mode does not empty the cache, so the same trace objects are worked on
    // again.
    EXPECT_EQ(reads(), before) << "the same cache";
    ASSERT_EQ(g->traceCount(), 3);
    EXPECT_TRUE(g->headerExists("Trace", "Trend_Time"));
    // The cached neighbours are checked along with the centre, since they also carried times from
    // the linear call.
    eachTrace(g, [](Gather& gather, Trace& t) {
        EXPECT_EQ(t.m_timeShift, 0.0f);
        EXPECT_EQ(t.m_dafMoveoutTime, 0.0);
        EXPECT_GT(t.getHeader(gather.headerIndex("Trace", "Trend_Time")), 0.0);
    });
}
