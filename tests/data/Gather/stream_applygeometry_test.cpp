/*
 * Checks the stream items that move traces in time: statics taken from shot and station tables,
 * statics computed from elevations, and shifts that line picks up at time zero. The table tests
 * save real tables in a temporary data root, reach them through a merge double held in the shared
 * data, and let the item match rows to traces by ShotID and StationID. Most results are read from
 * m_timeShift, where shifts are collected; Stream_ApplyStatics goes further, builds the shift into
 * the samples and sets it back to 0. A counter around the table loader shows when tables are read
 * again.
 */
#include "data/Gather/stream_applygeometry.h"

#include "data/Gather/gather.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::samplesOf;
using Tarnwick::Test::setHeaderValues;

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

std::shared_ptr<DataStore> optionsOf(const Options& values)
{
    auto options = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) options->value_set(k, v);
    return options;
}

// The merge as the stream sees it: a name in a data root.
class MergeDouble : public StreamMergeAccess {
public:
    // The root and the name are all that the table items get from this double. They must match the
    // folder the fixture creates, <root>/Merges/<name>, or no table is found.
    MergeDouble(std::string root, std::string name) : m_root(std::move(root)), m_name(std::move(name)) {}
    std::shared_ptr<Polygon> polygon() override { return {}; }
    bool polygon_valid() override { return false; }
    // Reports success without applying anything.
    bool trace_modifications_apply(const std::shared_ptr<StreamBatchPickData>&) override { return true; }
    std::string mergeName() const override { return m_name; }
    DataRoot dataRoot() const override { return VelmoraAppData::data_root(m_root); }
    std::string m_root;
    std::string m_name;
};

std::vector<float> shifts(Gather& g)
{
    std::vector<float> v;
    for (int32_t i = 0; i < g.traceCount(); ++i) v.push_back(g.getTrace(i, false)->m_timeShift);
    return v;
}

// Saves a table "Shot" or "Station" of IDs and one column into <folder>/<Shot|Station>Table.
void saveTable(const std::string& folder, const std::string& name, const std::vector<int64_t>& ids,
               const std::string& column, const std::vector<double>& values)
{
    // There is one row per ID, and values is read with the same index, so both vectors must have
    // the same length.
    auto t = std::make_shared<Table>(name, static_cast<int64_t>(ids.size()));
    // The ID column becomes ShotID or StationID, the same names that gather() writes into the
    // trace headers; the lookup by trace depends on this match.
    const int32_t id = t->column_add(name + "ID", ColumnType::Int64);
    const int32_t c = t->column_add(column, ColumnType::Double);
    for (size_t r = 0; r < ids.size(); ++r) {
        t->putInt64(r, id, ids[r]);
        t->putDouble(r, c, values[r]);
    }
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder + "/" + name + "Table"), name).table_save(t, true));
}

// Gives each test its own data root with an empty merge folder Line1 and shared data that points
// to it. Tests save the tables they need before they process a gather. The folder is removed with
// m_dir when the fixture is destroyed.
class GeometryItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion, since all later paths are built on this folder.
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path().toStdString();
        m_merge = m_root + "/Merges/Line1";
        QDir().mkpath(QString::fromStdString(m_merge));
        m_shared = std::make_shared<StreamSharedData>();
        m_shared->m_merge = std::make_shared<MergeDouble>(m_root, "Line1");
    }
    // Two traces: shots 1 and 2, both at station 10.
    std::shared_ptr<Gather> gather()
    {
        // Both traces use the same station, so a station value moves them equally, and any
        // difference between them comes from the shots.
        auto g = gatherOfSamples({{0, 1, 0, 0}, {0, 1, 0, 0}}, 4.0f);
        setHeaderValues(*g, "Shot", "ShotID", {1, 2}, 1);
        setHeaderValues(*g, "Station", "StationID", {10, 10}, 1);
        return g;
    }
    // The item with its loads counted through the loader seam.
    template <typename Item>
    std::shared_ptr<Item> counted(const Options& options)
    {
        auto item = std::make_shared<Item>(m_shared, optionsOf(options));
        // The original loader is copied before it is replaced. The wrapper calls this copy;
        // calling m_loader from inside the wrapper would make it call itself. The wrapper also
        // captures the fixture to count in m_loads, so the item must not be used after the fixture
        // is gone.
        auto loader = item->m_tables.m_loader;
        item->m_tables.m_loader = [this, loader](const RootPath& folder, const std::string& table,
                                                 const std::vector<std::string>& columns) {
            ++m_loads;
            return loader(folder, table, columns);
        };
        return item;
    }

    QTemporaryDir m_dir;
    std::string m_root;
    std::string m_merge;
    std::shared_ptr<StreamSharedData> m_shared;
    int m_loads = 0;
};

}  // namespace

TEST_F(GeometryItems, ShotAndStationValuesWithScalarsFromMergeOrModel)
{
    saveTable(m_merge, "Shot", {1, 2}, "Statics_A", {12.0, -9999.0});
    saveTable(m_merge, "Station", {10}, "Statics_A", {5.0});
    saveTable(m_merge + "/DelayTime/Model1", "Shot", {1, 2}, "Statics_A", {1.0, 2.0});
    saveTable(m_merge + "/DelayTime/Model1", "Station", {10}, "Statics_A", {3.0});
    struct Case {
        const char* what;
        Options options;
        std::vector<float> expected;
        std::vector<double> shotHeader;
    };
    // A trace is shifted by its shot value times the shot scalar plus its station value. In the
    // first case that is 12 * -1 + 5 = -7 for trace 0, while trace 1 has the missing value -9999
    // for its shot and gets just the 5 of the station. The delay-time case reads the tables under
    // DelayTime/Model1: 1 + 3 = 4 and 2 + 3 = 5. An expected header of -99999 means the item did
    // not write the column, which is different from a copied -9999.
    const std::vector<Case> cases = {
        // -9999 is copied into the header but shifts nothing.
        {"merge, shot scalar -1", {{"Column", "Statics_A"}, {"m_le_scalar_shot", "-1"}}, {-7, 5}, {12, -9999}},
        {"stations only", {{"Column", "Statics_A"}, {"useShot", "0"}}, {5, 5}, {-99999, -99999}},
        {"delay-time model", {{"Column", "Statics_A"}, {"Type", "1"}, {"Model", "Model1"}}, {4, 5}, {1, 2}},
        {"a column the tables lack", {{"Column", "Statics_B"}}, {0, 0}, {-99999, -99999}},
        {"a model without tables", {{"Column", "Statics_A"}, {"Type", "2"}, {"Model", "None"}}, {0, 0},
         {-99999, -99999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = gather();
        auto item = StreamItemSequence::makeItem("Stream_ApplyGeometry", m_shared, optionsOf(c.options));
        EXPECT_EQ(item->process(g), g);
        EXPECT_EQ(shifts(*g), c.expected);
        // The column read here is Statics_A in every case, so the case that asks for Statics_B
        // also proves that the other column was not copied.
        EXPECT_EQ(headerValues(*g, "Shot", "Statics_A"), c.shotHeader);
    }
    // Without a merge nothing happens.
    auto g = gather();
    // The shared data is new and has no m_merge, so there is no folder to load tables from.
    StreamItemSequence::makeItem("Stream_ApplyGeometry", std::make_shared<StreamSharedData>(),
                                 optionsOf({{"Column", "Statics_A"}}))
        ->process(g);
    EXPECT_EQ(shifts(*g), (std::vector<float>{0, 0}));
}

TEST_F(GeometryItems, TablesLoadOncePerKeyAndRefusalsAreReportedOnce)
{
    saveTable(m_merge, "Shot", {1, 2}, "Statics_A", {12.0, 1.0});
    saveTable(m_merge, "Station", {10}, "Statics_A", {5.0});
    auto item = counted<Stream_ApplyGeometry>({{"Column", "Statics_A"}});
    item->process(gather());
    item->process(gather());
    EXPECT_EQ(m_loads, 2);  // shot and station table, once
    // The options are changed on the living item. The new column takes part in the load key, so
    // both tables are read again even though the folder is the same, and the count goes from 2 to
    // 4.
    item->m_options->value_set("Column", "Statics_B");
    item->process(gather());
    EXPECT_EQ(m_loads, 4);

    struct Case {
        const char* what;
        Options options;
        const char* report;
    };
    // Types 0 to 3 are accepted. For a type that uses a model, the name must be one plain folder
    // name: both ".." and "a/b" are turned down before any path is loaded.
    const std::vector<Case> cases = {
        {"type out of range", {{"Column", "Statics_A"}, {"Type", "7"}, {"Model", "M"}}, "is not 0 to 3"},
        {"negative type", {{"Column", "Statics_A"}, {"Type", "-1"}}, "is not 0 to 3"},
        {"model climbing out", {{"Column", "Statics_A"}, {"Type", "1"}, {"Model", ".."}}, "refused"},
        {"model with a separator", {{"Column", "Statics_A"}, {"Type", "3"}, {"Model", "a/b"}}, "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_loads = 0;
        // Created inside the loop, so the single message expected below belongs to this case
        // alone, although the item processes three gathers.
        Tarnwick::Test::Reports reports;
        auto refused = counted<Stream_ApplyStatics>(c.options);
        for (int k = 0; k < 3; ++k) {
            auto g = gather();
            // A shift that is already there shows whether the item stopped early. Had it gone on,
            // it would have built these 8 ms into the samples and set the shift to 0.
            g->getTrace(0, false)->m_timeShift = 8.0f;
            const auto before = samplesOf(*g, 0);
            EXPECT_EQ(refused->process(g), g);
            // Unchanged: no table, and the shift stays unapplied.
            EXPECT_EQ(shifts(*g), (std::vector<float>{8, 0}));
            EXPECT_EQ(samplesOf(*g, 0), before);
        }
        EXPECT_EQ(m_loads, 0);
        ASSERT_EQ(reports.messages().size(), 1u);
        EXPECT_TRUE(reports.any(c.report));
    }
}

TEST_F(GeometryItems, ApplyStaticsBuildsTheShiftsIntoTheSamples)
{
    saveTable(m_merge, "Shot", {1, 2}, "Statics_A", {4.0, 0.0});
    saveTable(m_merge, "Station", {10}, "Statics_A", {0.0});
    std::vector<float> ramp;
    // Squares make neighbouring samples differ by 2k - 1, far more than the tolerance, so a move
    // by the wrong number of samples cannot pass.
    for (int k = 0; k < 12; ++k) ramp.push_back(static_cast<float>(k * k));
    auto g = gatherOfSamples({ramp, ramp}, 4.0f);
    setHeaderValues(*g, "Shot", "ShotID", {1, 2}, 1);
    setHeaderValues(*g, "Station", "StationID", {10, 10}, 1);
    // Trace 1 has a static of 0 and gets its 4 ms from here, while trace 0 gets them from the shot
    // table. Both must end up alike, which shows that existing shifts are added to the statics and
    // applied together.
    g->getTrace(1, false)->m_timeShift = 4.0f;  // a moveout of an earlier item
    auto item = StreamItemSequence::makeItem("Stream_ApplyStatics", m_shared,
                                             optionsOf({{"Column", "Statics_A"}, {"m_le_scalar_shot", "3"}}));
    item->process(g);
    EXPECT_EQ(shifts(*g), (std::vector<float>{0, 0}));
    // Both traces moved one sample later (the scalar option is not read).
    for (int32_t i = 0; i < 2; ++i) {
        const auto s = samplesOf(*g, i);
        // One sample later means s[5] = ramp[4] = 16. With the shot scalar of 3 applied, trace 0
        // would move 12 ms, or three samples, and show 4 there. The samples at both ends are left
        // out of the comparison.
        for (int k = 2; k < 10; ++k) EXPECT_NEAR(s[size_t(k)], ramp[size_t(k - 1)], 1e-3) << i << " " << k;
    }
}

TEST(StreamElevationStatics, DatumVelocityAndMean)
{
    struct Case {
        const char* what;
        Options options;
        std::vector<double> shotElevation, stationElevation;
        std::vector<float> expected;
    };
    const Options base = {{"m_le_datum", "100"}, {"m_le_velocity", "2000"}};
    // Adds the common datum and velocity to the options of a case. Cases that do not switch
    // m_chk_zero_mean off run with the mean removed.
    auto with = [&base](Options more) {
        more.insert(more.end(), base.begin(), base.end());
        return more;
    };
    // Each term is (datum - elevation) / velocity in milliseconds. A shot at 120 gives -20 / 2000
    // s = -10 ms, and stations at 110 and 90 give -5 and +5, so the sums are -15 and -5. Their
    // mean is -10, and removing it leaves -5 and 5. In the last case the datum falls back to 0 and
    // the velocity is raised from 1 to 100: -1 / 100 s = -10 ms.
    const std::vector<Case> cases = {
        {"shot and station terms", with({{"m_chk_zero_mean", "0"}}), {120, 120}, {110, 90}, {-15, -5}},
        {"mean removed", with({}), {120, 120}, {110, 90}, {-5, 5}},
        {"same elevations, mean removed", with({}), {120, 120}, {110, 110}, {0, 0}},
        {"station only", with({{"m_chk_zero_mean", "0"}, {"m_chk_shot", "0"}}), {120, 120}, {110, 90}, {-5, 5}},
        {"velocity limited to 100", {{"m_le_velocity", "1"}, {"m_chk_zero_mean", "0"}, {"m_chk_station", "0"}},
         {1, 1}, {0, 0}, {-10, -10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = gatherOfSamples({{0, 0}, {0, 0}});
        setHeaderValues(*g, "Shot", "Elevation", c.shotElevation);
        setHeaderValues(*g, "Station", "Elevation", c.stationElevation);
        StreamItemSequence::makeItem("Stream_ElevationStatics", std::make_shared<StreamSharedData>(),
                                     optionsOf(c.options))
            ->process(g);
        EXPECT_EQ(shifts(*g), c.expected);
    }
    // A gather with no station elevations and an item without shared data: processing must still
    // work, and the shift ends at 0.
    auto g = gatherOfSamples({{0, 0}});
    setHeaderValues(*g, "Shot", "Elevation", {500});
    StreamItemSequence::makeItem("Stream_ElevationStatics", nullptr, optionsOf(base))->process(g);
    EXPECT_EQ(shifts(*g), std::vector<float>{0});
}

TEST(StreamPickShift, PicksLineUpAtTimeZero)
{
    auto g = gatherOfSamples({{0}, {0}, {0}, {0}});
    setHeaderValues(*g, "Trace", "Pick_User", {250.0, 0.5, -9999.0, 1.5});
    // Every trace starts with a shift of 30 so that replacing can be told from adding. The pick of
    // 250 gives -250, not -220, and the picks 0.5 and -9999, which do not count as picks, reset
    // the shift to 0.
    for (int32_t i = 0; i < 4; ++i) g->getTrace(i, false)->m_timeShift = 30.0f;
    auto options = optionsOf({{"Table", "Trace"}, {"Column", "Pick_User"}});
    auto item = StreamItemSequence::makeItem("Stream_PickShift", std::make_shared<StreamSharedData>(), options);
    item->process(g);
    EXPECT_EQ(shifts(*g), (std::vector<float>{-250, 0, 0, -1.5f}));
    EXPECT_EQ(item->requiredColumns(), std::vector<std::string>{"Pick_User"});

    // Without the header nothing changes.
    options->value_set("Column", "Pick_Other");
    // The first run left -250 here, so the shift is set again. A missing column leaves it at 30,
    // unlike a missing pick in an existing column, which sets it to 0.
    g->getTrace(0, false)->m_timeShift = 30.0f;
    item->process(g);
    EXPECT_EQ(shifts(*g)[0], 30.0f);
}
