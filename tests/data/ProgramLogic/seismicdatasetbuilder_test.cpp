/*
 * Builds small synthetic datasets from a known 2-D line and reads them back through the dataset
 * classes, the file layer and SQL, comparing with values recomputed from the same formulas. A
 * builder is constructed on a path, fed gathers, and ended with finish; until finish succeeds its
 * output sits in a hidden build place, so the tests look there during the feed and at the
 * dataset's name afterwards. The helpers up to the fixture define line, samples and picks once,
 * for writing and for checking. The later tests cover failed writes, builds killed in child
 * processes, sweeps of their remains, taken names, bad settings, the disguise and the picks-only
 * companion.
 */
#include "data/ProgramLogic/seismicdatasetbuilder.h"

#include "data/ProgramLogic/dataset_binary_picks.h"
#include "data/ProgramLogic/dataset_binary_seismic.h"
#include "data/ProgramLogic/dataset_sqlite.h"
#include "data/Shared/buildclaim.h"
#include "data/Shared/coordinate_disguise.h"
#include "data/Shared/cruderaycoverage.h"
#include "data/Shared/polygon.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Sqlite/sqliteshared.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/tools/filesystem_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <thread>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// A 2-D line: 20 stations at points 100..119, 10 m apart along the easting
// from 1000 m; four shots at points 102, 107, 112 and 117 of the same line,
// each recorded by every station; first breaks at offset / 2000 m/s, that is
// offset / 2 ms.
constexpr int32_t kStations = 20;
// The position in this list is the shot index the checks use: gathers are fed in this order and
// IDs start at 1000, so point 112, at index 2, becomes ShotID 1002.
const std::vector<int32_t> kShotPoints = {102, 107, 112, 117};
constexpr int32_t kTraces = kStations * 4;

// The path of `relative` ("a/b") below `folder`, one name at a time.
RootPath below(RootPath folder, const std::string& relative)
{
    // Each pass takes one name and steps over its slash. For "a/b" the first pass finds the slash
    // at 1 and adds "a", the second finds none, takes the end of the string (3) and adds "b"; at
    // is then 4 and the loop ends. An empty string still makes one pass, with an empty name.
    for (size_t at = 0; at <= relative.size();) {
        const size_t slash = std::min(relative.find('/', at), relative.size());
        folder = folder.child(relative.substr(at, slash - at));
        at = slash + 1;
    }
    return folder;
}

// Point 100 lies at 1000 m and point 119 at 1190 m. Shots and stations share the formula, so a
// shot stands exactly on the station with the same point number.
double eastingOf(int32_t point) { return 1000.0 + 10.0 * (point - 100); }
// The phase depends on both shot and station, so neighbouring traces differ and a swapped or
// shifted trace shows up in the comparison. Callers pass the shot's point number (102, 107 and so
// on) as shot, but the station's index from 0.
float sampleOf(int32_t shot, int32_t station, int32_t k)
{
    return static_cast<float>(std::sin(0.05 * k + 0.3 * station + shot));
}

// Makes a fresh gather on each call, which matters because add_gather resamples the gather it is
// given in place. The defaults, 500 samples at 4 ms, already have the sampling the builder writes,
// so the samples come back without filtering or cutting.
std::shared_ptr<Gather> lineGather(int32_t shotPoint, float dt = 4.0f, int32_t samples = 500)
{
    std::vector<std::vector<float>> traces(kStations);
    for (int32_t s = 0; s < kStations; ++s)
        for (int32_t k = 0; k < samples; ++k) traces[size_t(s)].push_back(sampleOf(shotPoint, s, k));
    auto g = gatherOfSamples(traces, dt);
    // Shot headers and the fixed station headers are the same on all traces of a gather, but a
    // header needs one value per trace, so the single value is repeated 20 times.
    const auto all = [](double v) { return std::vector<double>(kStations, v); };
    std::vector<double> points, eastings, picks, channels;
    for (int32_t s = 0; s < kStations; ++s) {
        points.push_back(100 + s);
        eastings.push_back(eastingOf(100 + s));
        // For shot 102 and station point 100 the offset is |1000 - 1020| = 20 m, which gives a
        // pick of 10 ms. The reading tests recompute this expression rather than store the
        // numbers.
        picks.push_back(std::fabs(eastingOf(100 + s) - eastingOf(shotPoint)) / 2.0);
        channels.push_back(s + 1);
    }
    setHeaderValues(*g, "Shot", "LineNumber", all(1), 1);
    setHeaderValues(*g, "Shot", "PointNumber", all(shotPoint), 1);
    setHeaderValues(*g, "Shot", "PointIndex", all(1), 1);
    setHeaderValues(*g, "Shot", "Easting", all(eastingOf(shotPoint)));
    setHeaderValues(*g, "Shot", "Northing", all(5000));
    setHeaderValues(*g, "Shot", "Elevation", all(50));
    setHeaderValues(*g, "Station", "LineNumber", all(1), 1);
    setHeaderValues(*g, "Station", "PointNumber", points, 1);
    setHeaderValues(*g, "Station", "PointIndex", all(1), 1);
    setHeaderValues(*g, "Station", "Easting", eastings);
    setHeaderValues(*g, "Station", "Northing", all(5000));
    setHeaderValues(*g, "Station", "Elevation", all(40));
    setHeaderValues(*g, "Trace", "Pick_User", picks);
    setHeaderValues(*g, "Trace", "Channel", channels, 1);
    return g;
}

// Feeds the shots in list order, which fixes the ShotIDs and trace counters the checks expect. It
// does not look at the builder's state, so it also serves to show that a builder which has refused
// or failed ignores its input.
void feedLine(SeismicDatasetBuilder& b)
{
    for (int32_t p : kShotPoints) b.add_gather(lineGather(p));
}

// Describes a written dataset to the class that will read it. The path and method have to be those
// given to the builder; Order is fixed to "Shot" here, whatever order the dataset's own
// information holds.
std::shared_ptr<DataStore> connection(const std::string& path, const std::string& method)
{
    auto c = std::make_shared<DataStore>();
    c->value_set("Path", path);
    c->value_set("ConnectionID", "7");
    c->value_set("Order", "Shot");
    c->value_set("DatasetMethod", method);
    return c;
}

// Every test gets its own temporary folder, which Qt removes with the fixture. Several tests list
// this whole folder to prove that nothing was left in it, so anything else a test puts there must
// appear in its expected lists.
class SeismicDatasetBuilderTest : public ::testing::Test {
protected:
    std::string root() const { return m_root.path().toStdString(); }
    bool exists(const std::string& p)
    {
        return VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(p));
    }
    QTemporaryDir m_root;
};

}  // namespace

// The folder the builder writes is what the binary datasets read: the same
// traces, picks and geometry come back, for the seismic kind through its
// gathers file and for the picks-only kind through the trace table.
TEST_F(SeismicDatasetBuilderTest, BinaryFolderIsServedByTheBinaryDatasets)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    for (const bool seismic : {true, false}) {
        SCOPED_TRACE(seismic ? "seismic" : "picks only");
        const std::string folder = root() + (seismic ? "/Datasets/LineS" : "/Datasets/LineP");
        const std::string method = seismic ? "DatasetMethod_Seismic" : "DatasetMethod_KRV";
        // The last argument is the bin size; a value of 0 is refused, as the test of bad settings
        // shows. The two rounds use different folders, because a finished dataset's name is taken.
        SeismicDatasetBuilder b(method, VelmoraAppData::root_path_of(folder), "Shot", "Meters", seismic, 25.0);
        feedLine(b);
        ASSERT_TRUE(b.finish());

        auto info = fs.dataStore_read(VelmoraAppData::root_path_of(folder + "/information"));
        EXPECT_EQ(info->value_get_int64("TraceCount", 0), kTraces);
        EXPECT_EQ(info->value_get("DatasetMethod", ""), method);
        // The default is the opposite of the expected value, so a missing HasSeismic entry fails
        // the test instead of passing by accident.
        EXPECT_EQ(info->value_get_bool("HasSeismic", !seismic), seismic);
        EXPECT_EQ(info->value_get("Order", ""), "Shot");
        EXPECT_DOUBLE_EQ(info->value_get_double("SampleInterval", 0), 4.0);
        EXPECT_DOUBLE_EQ(info->value_get_double("WaterVelocity", 0), 1500.0);
        // All shots and stations lie at northing 5000, so the positions alone enclose no area. The
        // stored hull must still be an outline with at least three corners.
        EXPECT_GE(info->polygon_get("ConvexHull")->pointCount(), 3);
        // The gathers file and its offset lookup belong to the seismic kind; in the picks-only
        // round these checks require that they are absent.
        EXPECT_EQ(exists(folder + "/ShotGathers.data"), seismic);
        EXPECT_EQ(exists(folder + "/ShotGathers.lookup_offset"), seismic);
        for (const char* f : {"/shot.csv", "/station.csv", "/coverage.buffer"}) EXPECT_TRUE(exists(folder + f)) << f;
        std::vector<std::string> csv;
        ASSERT_TRUE(fs.text_read(VelmoraAppData::root_path_of(folder + "/station.csv"), csv, false));
        // One header line plus one line for each of the 20 stations, although every station
        // arrived four times, once per shot.
        EXPECT_EQ(csv.size(), size_t(kStations + 1));
        // A search from the end limited to position 0 is a test for a prefix: further columns may
        // follow these four.
        EXPECT_EQ(csv[0].rfind("StationID,LineNumber,PointNumber,PointIndex", 0), 0u) << csv[0];

        // Geometry: IDs from 1000 in order of arrival, positions kept; the
        // stations (all on line 1) get derived line numbers, the shots not.
        auto shots = fs.table_read(VelmoraAppData::root_path_of(folder + "/shot.bin"));
        auto stations = fs.table_read(VelmoraAppData::root_path_of(folder + "/station.bin"));
        ASSERT_EQ(shots->row_count(), 4);
        ASSERT_EQ(stations->row_count(), kStations);
        for (int32_t s = 0; s < 4; ++s) {
            EXPECT_EQ(shots->getInt32(uint64_t(s), shots->column_index("ShotID", -1)), 1000 + s);
            EXPECT_DOUBLE_EQ(shots->getDouble(uint64_t(s), shots->column_index("Easting", -1)),
                             eastingOf(kShotPoints[size_t(s)]));
            EXPECT_EQ(shots->getInt32(uint64_t(s), shots->column_index("LineNumber", -1)), 1);
            // Each shot was recorded by all stations, so its fold is the 20 traces of its gather.
            EXPECT_EQ(shots->getInt32(uint64_t(s), shots->column_index("Fold", -1)), kStations);
        }
        EXPECT_EQ(stations->getInt32(0, stations->column_index("LineNumber", -1)), 1000);

        // The dataset's own tables serve as the merge's.
        const auto conn = connection(folder, method);
        // Both kinds are driven through the common base class, so the same checks run on each and
        // only the sample checks depend on the kind.
        std::shared_ptr<Dataset_DiskTraceTable_Base> d;
        if (seismic)
            d = std::make_shared<Dataset_Binary_Seismic>(shots, stations, conn);
        else
            d = std::make_shared<Dataset_Binary_Picks>(shots, stations, conn);
        // Called directly on the test's thread; the load has to be complete when it returns, since
        // the next line already reads the result.
        d->threaded_load();
        ASSERT_TRUE(d->m_loaded);
        EXPECT_EQ(d->trace_count(), kTraces);
        ASSERT_TRUE(d->coverage());
        EXPECT_GT(d->coverage()->cellCount(), 0);
        for (int32_t s = 0; s < 4; ++s) {
            auto g = d->gather(1000 + s, true, "Shot");
            ASSERT_EQ(g->traceCount(), kStations) << s;
            const auto stationIDs = headerValues(*g, "Trace", "StationID");
            const auto picks = headerValues(*g, "Trace", "Pick_User");
            const auto counters = headerValues(*g, "Trace", "Counter");
            for (int32_t i = 0; i < kStations; ++i) {
                // The order of traces inside the gather is not assumed. The station index is taken
                // from the StationID, and the expected counter, pick and samples all follow from
                // it.
                const int32_t station = int32_t(stationIDs[size_t(i)]) - 1000;
                ASSERT_GE(station, 0);
                // Counters run through the whole dataset in order of arrival, 20 to a shot:
                // station index 5 of shot index 2 has counter 2 * 20 + 5 = 45.
                EXPECT_EQ(counters[size_t(i)], s * kStations + station);
                EXPECT_NEAR(picks[size_t(i)],
                            std::fabs(eastingOf(100 + station) - eastingOf(kShotPoints[size_t(s)])) / 2.0, 1e-3);
                if (!seismic) continue;
                const auto x = samplesOf(*g, i);
                ASSERT_EQ(x.size(), 500u);
                // The first, an inner and the last sample; the last one would show a trace that
                // was cut short or shifted.
                for (int32_t k : {0, 17, 499})
                    EXPECT_NEAR(x[size_t(k)], sampleOf(kShotPoints[size_t(s)], station, k), 1e-3) << k;
            }
        }
        if (!seismic) {
            EXPECT_FALSE(d->has_shot_gathers());
        }
    }
}

// The same line written into one database file. The test checks it first with plain SQL, then
// through Dataset_Sqlite, using the file's own Shot and Station tables in place of a merge's, and
// at last compares every trace row with the line's formulas.
TEST_F(SeismicDatasetBuilderTest, SqliteFileIsServedByTheSqliteDataset)
{
    const std::string file = root() + "/line.db";
    SeismicDatasetBuilder b("DatasetMethod_SQLite", VelmoraAppData::root_path_of(file), "Shot", "Feet", true, 25.0);
    feedLine(b);
    ASSERT_TRUE(b.finish());

    SqliteShared& sql = SqliteShared::instance();
    // The name filter leaves out indexes that SQLite itself creates, and the sorting makes the
    // exact comparison below independent of the order of creation.
    auto indexes = sql.extractData(VelmoraAppData::root_path_of(file), "I", "select name from sqlite_master where type = 'index' and name like 'IDX%' order by name");
    std::vector<std::string> names;
    for (int64_t r = 0; r < indexes->row_count(); ++r) names.push_back(indexes->getString(uint64_t(r), 0));
    EXPECT_EQ(names, (std::vector<std::string>{"IDX_Trace_Counter", "IDX_Trace_ShotID", "IDX_Trace_StationID"}));

    auto shotsAsMerge = sql.extractData(VelmoraAppData::root_path_of(file), "Shot", "Select * from Shot");
    auto stationsAsMerge = sql.extractData(VelmoraAppData::root_path_of(file), "Station", "Select * from Station");
    auto d = std::make_shared<Dataset_Sqlite>(shotsAsMerge, stationsAsMerge, connection(file, "DatasetMethod_SQLite"));
    d->threaded_load();
    ASSERT_TRUE(d->m_loaded);
    ASSERT_TRUE(d->m_information);
    EXPECT_EQ(d->m_information->value_get("DatasetMethod", ""), "DatasetMethod_SQLite");
    EXPECT_EQ(d->m_information->value_get_int64("TraceCount", 0), kTraces);
    // The units are feet here, so the water velocity is 5000, where the dataset in metres above
    // has 1500.
    EXPECT_DOUBLE_EQ(d->m_information->value_get_double("WaterVelocity", 0), 5000.0);
    EXPECT_EQ(d->trace_count(), kTraces);
    EXPECT_EQ(d->m_shotTable->row_count(), 4);
    EXPECT_EQ(d->m_stationTable->row_count(), kStations);
    ASSERT_TRUE(d->coverage());
    EXPECT_GT(d->coverage()->cellCount(), 0);
    // lineGather sets none of these columns; they have to be in the trace table all the same.
    for (const char* c : {"Pick_Back1", "Pick_NN1", "Killed", "Counter"}) EXPECT_TRUE(d->trace_column_exists(c)) << c;

    // The query takes its range from these two fields and leaves the rows in m_traceTable. Both
    // ends are included: 0 to 79 gives all 80 traces.
    d->TraceTable_StartIndex = 0;
    d->TraceTable_EndIndex = kTraces - 1;
    d->traces_by_counter_range();
    auto rows = d->m_traceTable;
    ASSERT_EQ(rows->row_count(), kTraces);
    const int32_t counter = rows->column_index("Counter", -1), shot = rows->column_index("ShotID", -1);
    const int32_t station = rows->column_index("StationID", -1), pick = rows->column_index("Pick_User", -1);
    // Rows may come in any order, because shot and station are worked out from the counter.
    // Counter 47 is shot index 47 / 20 = 2 and station index 47 % 20 = 7, so ShotID 1002 and
    // StationID 1007.
    for (int64_t r = 0; r < kTraces; ++r) {
        const auto u = uint64_t(r);
        const int64_t c = rows->getInt64(u, counter);
        EXPECT_EQ(rows->getInt64(u, shot), 1000 + c / kStations);
        EXPECT_EQ(rows->getInt64(u, station), 1000 + c % kStations);
        EXPECT_NEAR(rows->getDouble(u, pick),
                    std::fabs(eastingOf(100 + int32_t(c % kStations)) - eastingOf(kShotPoints[size_t(c / kStations)])) / 2,
                    1e-3);
    }
}

// Input at Digi is copied, cut or padded; at half of Digi filtered and
// decimated; at a quarter of Digi interpolated.
TEST_F(SeismicDatasetBuilderTest, ResamplesToDigiAndMaxTime)
{
    // A saw-tooth on top of a slope: neighbouring samples are not on one straight line, so a
    // sample that was taken unfiltered or from one place beside the right one gets a different
    // value. For example, samples 19, 20 and 21 are 14.5, 16 and 10.5.
    std::vector<float> ramp(2000);
    for (size_t k = 0; k < ramp.size(); ++k) ramp[k] = float(k % 7) + 0.5f * float(k);
    struct Case {
        float dt;
        size_t length;
        std::vector<std::pair<size_t, float>> expect;  // (output sample, value)
    };
    // The output is 500 samples at 4 ms. 700 input samples are cut, and 300 are followed by zeros
    // from sample 300 on. At 2 ms, output 10 is 0.25 * 14.5 + 0.5 * 16 + 0.25 * 10.5 = 14.25,
    // where plain picking would give 16; at output 0 the neighbour before the start counts as zero
    // and the weights are not rescaled, so the value is 0.375. At 1 ms, output 5 is the input at
    // 20 ms, sample 20.
    const std::vector<Case> cases = {
        {4.0f, 700, {{0, ramp[0]}, {499, ramp[499]}}},
        {4.0f, 300, {{299, ramp[299]}, {300, 0.0f}, {499, 0.0f}}},
        {2.0f, 1200, {{0, 0.5f * ramp[0] + 0.25f * ramp[1]}, {10, 0.25f * ramp[19] + 0.5f * ramp[20] + 0.25f * ramp[21]}}},
        {1.0f, 2000, {{0, 0.0f}, {5, ramp[20]}, {100, ramp[400]}}},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        // The counter gives each case a folder of its own, so no build meets the name of an
        // earlier one.
        SeismicDatasetBuilder b("DatasetMethod_Seismic", VelmoraAppData::root_path_of(root() + "/R" + std::to_string(n++)), "Shot", "Meters", true,
                                25.0);
        auto g = gatherOfSamples({std::vector<float>(ramp.begin(), ramp.begin() + long(c.length))}, c.dt);
        // Point numbers on both sides are what places a gather. Without any headers it would be
        // skipped as one that cannot be placed, and its sampling would not be checked.
        for (const char* side : {"Shot", "Station"}) setHeaderValues(*g, side, "PointNumber", {100}, 1);
        b.add_gather(g);
        ASSERT_TRUE(b.ok());
        // The checks look at the gather that was passed in: add_gather changes its interval,
        // length and samples. A caller that still needs the input sampling has to keep a copy.
        EXPECT_FLOAT_EQ(g->m_sampleInterval, 4.0f);
        EXPECT_EQ(g->m_samplesPerTrace, 500);
        const auto x = samplesOf(*g, 0);
        ASSERT_EQ(x.size(), 500u) << c.dt;
        for (const auto& [k, v] : c.expect) EXPECT_NEAR(x[k], v, 1e-3) << "dt " << c.dt << " sample " << k;
    }
}

// Blobs reach the gathers file in batches of 51: none of 50 gathers is
// written before `finish`, the 51st writes the first batch.
TEST_F(SeismicDatasetBuilderTest, GathersReachTheFileInBatches)
{
    // The two counts lie on either side of the batch limit. With 50 gathers all the writing is
    // left to finish; with 51 one batch has been written during the feed.
    for (const int32_t count : {50, 51}) {
        const std::string folder = root() + "/B" + std::to_string(count);
        SeismicDatasetBuilder b("DatasetMethod_Seismic", VelmoraAppData::root_path_of(folder), "Shot", "Meters", true, 25.0);
        for (int32_t i = 0; i < count; ++i) {
            auto g = gatherOfSamples({std::vector<float>(500, float(i))});
            // A different shot point for each gather makes each a shot of its own, so the lookup
            // gets one entry per gather. All share station point 0, which keeps the geometry
            // trivial.
            setHeaderValues(*g, "Shot", "PointNumber", {double(i)}, 1);
            setHeaderValues(*g, "Station", "PointNumber", {0}, 1);
            b.add_gather(g);
        }
        // Before finish the file can be found only in the build place, not under the dataset's own
        // name.
        EXPECT_EQ(VelmoraFileSystem::instance().file_exists(b.build_place().child("ShotGathers.data")), count == 51) << count;
        ASSERT_TRUE(b.finish());
        std::map<int64_t, int64_t> offsets;
        auto ob = VelmoraFileSystem::instance().buffer_read_file(
            VelmoraAppData::root_path_of(folder + "/ShotGathers.lookup_offset"));
        ASSERT_TRUE(Buffer::getInt64Map(offsets, ob));
        ASSERT_EQ(int32_t(offsets.size()), count);
        // Every gather here has one trace of 500 samples, so all blobs are equally long, 1048
        // bytes, and positions can be computed from the count.
        const int64_t blob = 20 + 28 + 2 * 500;
        // The map is sorted by ID and IDs rise with arrival, so its last entry is the last gather.
        // With 51 gathers it starts at 50 * 1048 = 52400, which shows that blobs from different
        // batches follow each other without gaps.
        EXPECT_EQ(offsets.rbegin()->second, (count - 1) * blob);
        EXPECT_EQ(VelmoraFileSystem::instance().file_size(VelmoraAppData::root_path_of(folder + "/ShotGathers.data")),
                  count * blob);
    }
}

// A failed write anywhere leaves nothing: no dataset at the name, and
// neither the hidden folder it was written in nor its lock.
TEST_F(SeismicDatasetBuilderTest, FailedWritesLeaveNothing)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::vector<std::string> left;
    // A folder where a file must go makes that file's write fail.
    const std::vector<std::string> blocked = {"ShotGathers.data", "ShotGathers.lookup_count", "DiskTable/store",
                                              "DiskTable/lookup_station_newformat", "shot.csv", "station.bin",
                                              "coverage.buffer", "information"};
    // The entries stand for the different steps of a build: gathers file, lookups, trace table,
    // point tables, coverage and information. Each is blocked in a build of its own, so a failure
    // at any of these steps has to clean up after the steps before it.
    for (const std::string& entry : blocked) {
        // The difference of addresses is the entry's index, which works because the loop variable
        // is a reference into the vector. With a copy the result would be meaningless.
        const std::string folder = root() + "/F" + std::to_string(&entry - blocked.data());
        // Set up before the builder, so that messages from its constructor onwards are collected.
        Reports reports;
        SeismicDatasetBuilder b("DatasetMethod_Seismic", VelmoraAppData::root_path_of(folder), "Shot", "Meters", true, 25.0);
        ASSERT_NE(b.build_place().text(), folder) << "written aside";
        // The blocking folder has to go into the build place, where the files are written, and it
        // can be made only once the constructor has set that place up.
        ASSERT_TRUE(fs.dir_create(below(b.build_place(), entry)));
        feedLine(b);
        EXPECT_FALSE(b.finish()) << entry;
        EXPECT_FALSE(b.ok()) << entry;
        EXPECT_TRUE(reports.any("cannot write")) << entry;
        EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(folder))) << entry;
        // The builder is still alive here, so it is the failed finish that has removed everything,
        // not the destructor. The listing includes hidden entries, which is why an empty one also
        // covers the build folder and its lock.
        fs.dir_entries(VelmoraAppData::root_path_of(root()), left);
        EXPECT_TRUE(left.empty()) << entry << ": a failed build leaves nothing";
    }
    // A failed gathers-file batch during the feed stops the writes there.
    const std::string folder = root() + "/F_feed";
    SeismicDatasetBuilder b("DatasetMethod_Seismic", VelmoraAppData::root_path_of(folder), "Shot", "Meters", true, 25.0);
    ASSERT_TRUE(fs.dir_create(b.build_place().child("ShotGathers.data")));
    // Sixty gathers are more than the 51 that trigger a batch, so the write fails in the middle of
    // the feed and nine more gathers arrive after it. Ten samples each are enough, as the sample
    // values are not looked at.
    for (int32_t i = 0; i < 60; ++i) {
        auto g = gatherOfSamples({std::vector<float>(10, 1.0f)});
        setHeaderValues(*g, "Shot", "PointNumber", {double(i)}, 1);
        setHeaderValues(*g, "Station", "PointNumber", {0}, 1);
        b.add_gather(g);
    }
    EXPECT_FALSE(b.ok());
    // Each gather has one trace. The first 50 were counted; the 51st, whose batch failed, and the
    // nine after it were not.
    EXPECT_EQ(b.m_traceCount, 50);  // the 51st gather's batch failed
    fs.dir_entries(VelmoraAppData::root_path_of(root()), left);
    EXPECT_TRUE(left.empty()) << "removed at the failure";
    // After a failure finish must go on refusing: the build place is gone already, and nothing may
    // appear at the dataset's name.
    EXPECT_FALSE(b.finish());
    EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(folder)));

    // A build that ends without finishing goes too; an empty folder that was
    // at the name before stays as it was.
    const std::string given = root() + "/Given";
    ASSERT_TRUE(fs.dir_create(VelmoraAppData::root_path_of(given)));
    // The first round builds at a free name, the second at the name of the empty folder. The
    // builder leaves its scope without finish in both, so its destructor has to do the cleaning.
    for (const std::string& path : {root() + "/Abandoned", given}) {
        {
            SeismicDatasetBuilder abandoned("DatasetMethod_Seismic", VelmoraAppData::root_path_of(path), "Shot", "Meters", true, 25.0);
            feedLine(abandoned);
            // Shows that the build had really written something before it was abandoned; otherwise
            // the empty listing afterwards would prove nothing.
            ASSERT_TRUE(fs.dir_exists(abandoned.build_place().child("DiskTable")));
        }
        fs.dir_entries(VelmoraAppData::root_path_of(root()), left);
        EXPECT_EQ(left, std::vector<std::string>{"Given"}) << path;
        fs.dir_entries(VelmoraAppData::root_path_of(given), left);
        EXPECT_TRUE(left.empty());
    }
}

// The child of the test below: builds and is killed before the build ends.
TEST(SeismicDatasetBuilderChild, IsKilledMidway)
{
    // In an ordinary run of the tests this body must not go on, as the signal at its end would
    // kill the whole run.
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    const char* path = std::getenv("SDB_PATH");
    ASSERT_NE(path, nullptr);
    SeismicDatasetBuilder b("DatasetMethod_Seismic", VelmoraAppData::root_path_of(path), "Shot", "Meters", true, 25.0);
    ASSERT_TRUE(b.ok());
    // SIGKILL cannot be caught, so no destructor runs after this feed and the build place stays on
    // disk with its lock file. The operating system gives up the lock itself when the process
    // ends, and that is how the sweep can tell the build is dead.
    feedLine(b);
    ::raise(SIGKILL);
}

// A killed build leaves nothing at the dataset's name, only its hidden claim,
// which the sweep removes; so does a build in place of an earlier version
// whose lock is free and whose folder holds only what a build writes. A
// folder of build files without a lock is nobody's build: it stays. The
// names are then built anew.
TEST_F(SeismicDatasetBuilderTest, InterruptedBuildsGoWithTheSweepAndTheirNamesAreBuiltAnew)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string killed = root() + "/Killed";
    // Runs this same executable with only the named test and the path in its environment. The call
    // returns when the child has ended, so the entries listed below no longer change.
    const auto child = runSelf("SeismicDatasetBuilderChild.IsKilledMidway", {"SDB_PATH=" + killed});
    ASSERT_TRUE(child.crashed) << child.output;
    ASSERT_FALSE(fs.entry_at(VelmoraAppData::root_path_of(killed)));
    std::vector<std::string> entries;
    fs.dir_entries(VelmoraAppData::root_path_of(root()), entries);
    // The hidden build folder and its lock, and nothing else.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(BuildClaim::claim_entry(entries[0]) && BuildClaim::claim_entry(entries[1]));

    // In place, with a free lock, a temporary and a lock file of the file
    // layer; and the same without the build's lock.
    const std::string older = root() + "/Older";
    const std::string lockless = root() + "/Lockless";
    for (const std::string& folder : {older, lockless}) {
        ASSERT_TRUE(fs.dir_create(VelmoraAppData::root_path_of(folder + "/DiskTable")));
        for (const char* file : {"/DiskTable/old_rows", "/ShotGathers.data", "/.information.tmp4242", "/shot.bin_lock"})
            ASSERT_TRUE(fs.text_save(VelmoraAppData::root_path_of(folder + file), {"old"}));
    }
    // The file exists but no process holds a lock on it. This one file is the whole difference
    // between Older, which is swept, and Lockless, which stays.
    ASSERT_TRUE(fs.text_save(VelmoraAppData::root_path_of(older + "/build_lock"), {""}));
    // The count is of builds, not of entries: the killed build's folder and lock together are one,
    // Older is the other.
    EXPECT_EQ(DatasetBuildFolder::remove_interrupted(VelmoraAppData::root_path_of(root())), 2);
    fs.dir_entries(VelmoraAppData::root_path_of(root()), entries);
    EXPECT_EQ(entries, std::vector<std::string>{"Lockless"});

    // One name whose build had died aside and one whose remains had lain at the name itself. Both
    // must behave like names that were never used, without a single message.
    for (const std::string& path : {killed, older}) {
        SCOPED_TRACE(path);
        Reports reports;
        SeismicDatasetBuilder b("DatasetMethod_Seismic", VelmoraAppData::root_path_of(path), "Shot", "Meters", true, 25.0);
        EXPECT_TRUE(b.ok());
        feedLine(b);
        ASSERT_TRUE(b.finish());
        EXPECT_TRUE(reports.messages().empty());
        fs.dir_entries(VelmoraAppData::root_path_of(path), entries);
        // The file layer keeps its lock files beside what it wrote.
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const std::string& e) { return string_ends_with(e, "_lock"); }),
                      entries.end());
        // The exact list also proves that no old_rows, temporary or other remains of the earlier
        // contents came along. It depends on dir_entries returning names in byte order, capitals
        // before small letters.
        EXPECT_EQ(entries, (std::vector<std::string>{"DiskTable", "ShotGathers.data", "ShotGathers.lookup_count",
                                                     "ShotGathers.lookup_offset", "coverage.buffer", "information",
                                                     "shot.bin", "shot.csv", "station.bin", "station.csv"}));
        EXPECT_EQ(
            fs.dataStore_read(VelmoraAppData::root_path_of(path + "/information"))->value_get_int64("TraceCount", 0),
            kTraces);
        auto shots = fs.table_read(VelmoraAppData::root_path_of(path + "/shot.bin"));
        auto stations = fs.table_read(VelmoraAppData::root_path_of(path + "/station.bin"));
        auto d = std::make_shared<Dataset_Binary_Seismic>(shots, stations, connection(path, "DatasetMethod_Seismic"));
        d->threaded_load();
        ASSERT_TRUE(d->m_loaded);
        EXPECT_EQ(d->trace_count(), kTraces);
        EXPECT_EQ(d->gather(1000, true, "Shot")->traceCount(), kStations);
        // Comes after finish and after the dataset has been read. The tests make this call on each
        // builder whose dataset has to stay after the builder is gone.
        b.merged();
    }
    // The sweep left this folder alone, and its old files still occupy the name, so a new build
    // there is refused already by the constructor.
    SeismicDatasetBuilder again("DatasetMethod_KRV", VelmoraAppData::root_path_of(lockless), "Shot", "Meters", false, 25.0);
    EXPECT_FALSE(again.ok());
}

// A taken name is refused and left as it was: a finished dataset, a folder
// holding anything else, a folder reached through a link, a kind folder
// linked out of the data root. Builds of one name all run; the first to
// finish takes it, a later one takes the next free name it is given or is
// refused at its end and leaves nothing.
TEST_F(SeismicDatasetBuilderTest, TakenNamesAreRefusedAndLeftAsTheyWere)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string finished = root() + "/Finished";
    {
        SeismicDatasetBuilder b("DatasetMethod_KRV", VelmoraAppData::root_path_of(finished), "Shot", "Meters", false, 25.0);
        feedLine(b);
        ASSERT_TRUE(b.finish());
        b.merged();
    }
    // Has a DiskTable like a dataset, but notes.txt is nothing a build writes. That one file has
    // to be enough to protect the folder.
    const std::string foreign = root() + "/Foreign";
    ASSERT_TRUE(fs.dir_create(VelmoraAppData::root_path_of(foreign + "/DiskTable")));
    ASSERT_TRUE(fs.text_save(VelmoraAppData::root_path_of(foreign + "/notes.txt"), {"mine"}));
    // Holds only names that a build writes, so the link is what makes the builder refuse it.
    // Following the link would put the files behind it at risk.
    const std::string elsewhere = root() + "/Elsewhere";
    ASSERT_TRUE(fs.dir_create(VelmoraAppData::root_path_of(elsewhere + "/DiskTable")));
    ASSERT_TRUE(fs.text_save(VelmoraAppData::root_path_of(elsewhere + "/ShotGathers.data"), {"theirs"}));
    const std::string linked = root() + "/Linked";
    ASSERT_TRUE(QFile::link(QString::fromStdString(elsewhere), QString::fromStdString(linked)));
    // A kind folder of the data root linked out of it: nothing is built there.
    const std::string outside = testHome() + "/OutsideKind";
    ASSERT_TRUE(fs.dir_create(VelmoraAppData::root_path_of(outside)));
    ASSERT_TRUE(QFile::link(QString::fromStdString(outside), QString::fromStdString(root() + "/Kind")));
    const std::string linkedOut = root() + "/Kind/Line";
    const std::string running = root() + "/Running";
    // Started while the name is free and kept open until the end of the test. Two more builders
    // begin on the same name meanwhile, which shows that a running build does not block others;
    // the name is decided at finish.
    SeismicDatasetBuilder first("DatasetMethod_KRV", VelmoraAppData::root_path_of(running), "Shot", "Meters", false, 25.0);
    ASSERT_TRUE(first.ok());

    struct Case {
        std::string path;
        std::string report;
    };
    for (const Case& c : {Case{finished, "exists already"}, Case{foreign, "not empty"},
                          Case{linked, "symbolic link"}, Case{linkedOut, "reached through the link " + root() + "/Kind"}}) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> before, after;
        fs.dir_entries(VelmoraAppData::root_path_of(c.path), before);
        Reports reports;
        {
            SeismicDatasetBuilder b("DatasetMethod_KRV", VelmoraAppData::root_path_of(c.path), "Shot", "Meters", false, 25.0);
            EXPECT_FALSE(b.ok());
            feedLine(b);
            EXPECT_FALSE(b.finish());
        }
        EXPECT_TRUE(reports.any(c.report));
        fs.dir_entries(VelmoraAppData::root_path_of(c.path), after);
        EXPECT_EQ(after, before);
    }
    EXPECT_TRUE(exists(elsewhere + "/ShotGathers.data"));
    // The refused build must not have created even a claim behind the link. The folder lies
    // outside the fixture's temporary folder, so the test removes it itself.
    EXPECT_TRUE(QDir(QString::fromStdString(outside)).isEmpty());
    QDir(QString::fromStdString(outside)).removeRecursively();
    SeismicDatasetBuilder renamed("DatasetMethod_KRV", VelmoraAppData::root_path_of(running), "Shot", "Meters", false, 25.0);
    // Called with a number k when the wanted name turns out to be taken at finish, and gives the
    // k-th alternative. Here _1 is made unusable beforehand, so the builder has to go on to _2.
    renamed.m_nextName = [&](int k) { return VelmoraAppData::root_path_of(running + "_" + std::to_string(k)); };
    ASSERT_TRUE(fs.dir_create(VelmoraAppData::root_path_of(running + "_1")));
    ASSERT_TRUE(fs.text_save(VelmoraAppData::root_path_of(running + "_1/notes.txt"), {"mine"}));
    {
        SeismicDatasetBuilder second("DatasetMethod_KRV", VelmoraAppData::root_path_of(running), "Shot", "Meters", false, 25.0);
        ASSERT_TRUE(second.ok());
        // Two shots instead of four make this dataset recognisable: its 40 traces, against 80 for
        // the other builds, show below whose data holds the name.
        for (int32_t p : {102, 107}) second.add_gather(lineGather(p));
        ASSERT_TRUE(second.finish());
        second.merged();
    }
    feedLine(renamed);
    // The name was free when this builder was constructed, but second has taken it since. The
    // builder tries _1, which holds notes.txt, and settles on _2; m_path then gives the name
    // really used, which callers must read after finish.
    ASSERT_TRUE(renamed.finish());
    renamed.merged();
    EXPECT_EQ(renamed.m_path.text(), running + "_2");
    EXPECT_EQ(
        fs.dataStore_read(VelmoraAppData::root_path_of(running + "_2/information"))->value_get_int64("TraceCount", 0),
        kTraces);
    EXPECT_TRUE(exists(running + "_1/notes.txt"));
    Reports reports;
    feedLine(first);
    // This builder has no m_nextName, so the taken name ends in a refusal although its whole feed
    // had gone well. The trace count checked next is still that of second.
    EXPECT_FALSE(first.finish());
    EXPECT_TRUE(reports.any(running + " exists already"));
    EXPECT_EQ(
        fs.dataStore_read(VelmoraAppData::root_path_of(running + "/information"))->value_get_int64("TraceCount", 0),
        2 * kStations);
    std::vector<std::string> entries;
    fs.dir_entries(VelmoraAppData::root_path_of(root()), entries);
    // The first and renamed builders are both still alive here, so their claims have gone with the
    // refusal and the completed build, without help from a destructor.
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), BuildClaim::claim_entry));
}

// A file of a few bytes, written past the file layer (which would put its
// own lock files beside it).
void touch(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    VELMORA_SETUP(file.open(QIODevice::WriteOnly) && file.write("rows") == 4);
}

// The child of the test below: claims the SQLite file SDB_PATH, writes it
// and its journal aside, puts the file at its name held, waits there until
// the test lets it go, and is killed.
TEST(DatasetBuildFileChild, HoldsItsClaimAndIsKilled)
{
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    const std::string path = std::getenv("SDB_PATH");
    DatasetBuildFile file(VelmoraAppData::root_path_of(path));
    std::string refusal;
    ASSERT_TRUE(file.claim(refusal)) << refusal;
    ASSERT_NE(file.file().text(), path);
    touch(file.file().text());
    // A side file beside the database in its hidden place, so that the child commits a database
    // that has one.
    touch(file.file().suffixed("-journal").text());
    ASSERT_TRUE(file.commit(refusal)) << refusal;
    // file() follows the commit: it names the hidden place before it and the final path after it.
    ASSERT_EQ(file.file().text(), path);
    // The child is now past commit but has not been merged, with the database at its name and the
    // build lock still held. The parent sweeps in this state first, and again after the kill has
    // freed the lock.
    startLine_arrive(std::getenv("SDB_START"));
    ::raise(SIGKILL);
}

// The sweep of SQLite files removes a database whose build lock no process
// holds, with its side files and lock; a database without a lock file, one
// reached through a link, a folder, one whose lock a running process holds
// stay, and one that a merge uses loses only its lock file.
TEST_F(SeismicDatasetBuilderTest, InterruptedSqliteFilesAreSweptWithTheirSideFiles)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string parent = root() + "/Sqlite";
    const std::string elsewhere = root() + "/theirs.db";
    ASSERT_TRUE(fs.dir_create(VelmoraAppData::root_path_of(parent)));
    touch(elsewhere);
    const std::string lock = DatasetBuildFile::kBuildLockSuffix;
    // The names cover the cases by pairs. free.db has all side files and a free lock, and goes
    // entirely; old.db has no lock and stays. merged.db is in use and loses just its lock.
    // lockonly.db has a side file and a lock but no database: both go, without being counted.
    // linked.db and folder.db get their link and folder below and keep their locks.
    for (const std::string& name : std::vector<std::string>{"free.db", "free.db-journal", "free.db-wal", "free.db-shm", "free.db" + lock,
                                    "old.db", "old.db-journal", "merged.db", "merged.db" + lock, "linked.db" + lock,
                                    "lockonly.db-wal", "lockonly.db" + lock, "folder.db" + lock})
        touch(parent + "/" + name);
    ASSERT_TRUE(QFile::link(QString::fromStdString(elsewhere), QString::fromStdString(parent + "/linked.db")));
    ASSERT_TRUE(fs.dir_create(VelmoraAppData::root_path_of(parent + "/folder.db")));

    const std::string start = root() + "/start";
    // runSelf returns only when the child has ended, so it needs a thread of its own: the first
    // sweep has to run while the child is alive and holding its lock.
    std::thread holder([&] {
        const auto child = runSelf("DatasetBuildFileChild.HoldsItsClaimAndIsKilled",
                                   {"SDB_PATH=" + parent + "/held.db", "SDB_START=" + start});
        EXPECT_TRUE(child.crashed) << child.output;
    });
    const bool arrived = startLine_wait(start, 1);
    std::vector<std::string> asked;
    // Stands in for the question whether a merge uses a database. It also notes every path it is
    // asked about, so the test can check which files the sweep got as far as asking for.
    const auto inUse = [&](const RootPath& path) {
        asked.push_back(path.text());
        return path.text() == parent + "/merged.db";
    };
    // No assertion may stand between the start of the thread and its join: leaving the test early
    // would destroy a running std::thread, which ends the program. A child that did not arrive is
    // therefore noted as -1 and asserted after the join.
    const int whileHeld = arrived ? DatasetBuildFile::remove_interrupted(VelmoraAppData::root_path_of(parent), inUse) : -1;
    std::vector<std::string> entries;
    fs.dir_entries(VelmoraAppData::root_path_of(parent), entries);
    startLine_go(start);
    holder.join();
    ASSERT_TRUE(arrived);
    // This is free.db. merged.db lost its lock file but was not removed, so it does not count.
    EXPECT_EQ(whileHeld, 1);
    // The holder's claim is its lock file beside the file it put in place.
    ASSERT_FALSE(entries.empty());
    // The hidden claim sorts before the other names, so it is the first entry. It is taken out
    // because its name is not known to the test.
    EXPECT_TRUE(BuildClaim::claim_entry(entries[0])) << entries[0];
    entries.erase(entries.begin());
    EXPECT_EQ(entries, (std::vector<std::string>{"folder.db", "folder.db" + lock, "held.db", "linked.db",
                                                 "linked.db" + lock, "merged.db", "old.db", "old.db-journal"}));
    // The question comes after the other conditions: held.db with its busy lock, the link, the
    // folder, the database without a lock and lockonly.db without a database are not asked about.
    EXPECT_EQ(asked, (std::vector<std::string>{parent + "/free.db", parent + "/merged.db"}));
    EXPECT_TRUE(exists(elsewhere));

    // The holder is gone: its lock is free now, and the file it put in
    // place goes, no merge using it.
    asked.clear();
    EXPECT_EQ(DatasetBuildFile::remove_interrupted(VelmoraAppData::root_path_of(parent), inUse), 1);
    // merged.db is not asked about again, as its lock file went in the first sweep and it now
    // counts as an ordinary database, like old.db.
    EXPECT_EQ(asked, std::vector<std::string>{parent + "/held.db"});
    fs.dir_entries(VelmoraAppData::root_path_of(parent), entries);
    EXPECT_EQ(entries, (std::vector<std::string>{"folder.db", "folder.db" + lock, "linked.db", "linked.db" + lock,
                                                 "merged.db", "old.db", "old.db-journal"}));
}

// Each bad setting must be reported by the constructor and leave the builder unusable, but calls
// to add_gather and finish must still be harmless. The second half covers bad gathers in a good
// build and a build with no traces.
TEST_F(SeismicDatasetBuilderTest, BadSettingsAndGathersAreReported)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(root() + "/Used")));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(root() + "/Used/notes.txt"), {"kept"}));
    // A database that belongs to someone else. Its table T must survive the refused build, and no
    // Trace table may appear beside it.
    SqliteShared::instance().runStatement(VelmoraAppData::root_path_of(root() + "/old.db"), "create table T (a integer)");
    struct Case {
        const char* method;
        const char* name;
        const char* order;
        double bin;
        const char* report;
    };
    // Each case has one wrong setting and is otherwise acceptable, so the expected report can come
    // from that setting alone. The last two name an existing folder and an existing database,
    // which are refused with different words.
    const std::vector<Case> cases = {
        {"DatasetMethod_HDF5", "H", "Shot", 25, "unsupported dataset method"},
        {"DatasetMethod_PSQL", "P", "Shot", 25, "unsupported dataset method"},
        {"DatasetMethod_Cardovane", "C", "Shot", 25, "unsupported dataset method"},
        {"DatasetMethod_Seismic", "O", "CMP", 25, "order must be Shot or Station"},
        {"DatasetMethod_Seismic", "Z", "Shot", 0, "bin size"},
        {"DatasetMethod_Seismic", "..", "Shot", 25, "bad dataset name"},
        {"DatasetMethod_SQLite", "a:b.db", "Shot", 25, "bad dataset name"},
        {"DatasetMethod_Seismic", "Used", "Shot", 25, "not empty"},
        {"DatasetMethod_SQLite", "old.db", "Shot", 25, "exists already"},
    };
    for (const Case& c : cases) {
        Reports reports;
        // A name that names no path below the folder is refused where the
        // path is made of it, and the builder is given none.
        const std::string path = root() + "/" + c.name;
        SeismicDatasetBuilder b(c.method, VelmoraAppData::root_path_of(root()).child(c.name), c.order, "Meters", true,
                                c.bin);
        EXPECT_FALSE(b.ok()) << c.method << " " << path;
        EXPECT_TRUE(reports.any(c.report)) << c.report;
        feedLine(b);
        EXPECT_FALSE(b.finish()) << path;
        // By the path's own text: some of them are refused names.
        EXPECT_FALSE(FileSystemTestPeer::file_exists(path + "/information")) << path;
    }
    for (const char* never : {"/H", "/P", "/C", "/O"})
        EXPECT_FALSE(fs.dir_exists(VelmoraAppData::root_path_of(root() + never))) << never;
    std::vector<std::string> used;
    fs.file_list(VelmoraAppData::root_path_of(root() + "/Used"), "", used);
    EXPECT_EQ(used, std::vector<std::string>{"notes.txt"});
    EXPECT_TRUE(SqliteShared::instance().tableExists(VelmoraAppData::root_path_of(root() + "/old.db"), "T"));
    EXPECT_FALSE(SqliteShared::instance().tableExists(VelmoraAppData::root_path_of(root() + "/old.db"), "Trace"));

    // Gathers that cannot be placed are skipped, once reported; the rest is built.
    Reports reports;
    SeismicDatasetBuilder b("DatasetMethod_KRV", VelmoraAppData::root_path_of(root() + "/Skips"), "Shot", "Meters", false, 25.0);
    b.add_gather(nullptr);
    b.add_gather(std::make_shared<Gather>());
    // Without headers these have no shot or station point. Together with the null pointer and the
    // empty gather they are four unusable inputs, but the user gets a single message, and the
    // trace count holds just the 80 good traces.
    for (int32_t i = 0; i < 2; ++i) b.add_gather(gatherOfSamples({{1.0f, 2.0f}}));
    feedLine(b);
    ASSERT_TRUE(b.finish());
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_TRUE(reports.any("cannot be placed"));
    EXPECT_EQ(fs.dataStore_read(VelmoraAppData::root_path_of(root() + "/Skips/information"))
                  ->value_get_int64("TraceCount", 0),
              kTraces);

    // An SQLite dataset without traces is not written at all.
    SeismicDatasetBuilder empty("DatasetMethod_SQLite", VelmoraAppData::root_path_of(root() + "/empty.db"), "Shot", "Meters", false, 25.0);
    // Unlike the skipped gathers, no input at all is a failure of the whole build, and no empty
    // database may be left at the name.
    EXPECT_FALSE(empty.finish());
    EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(root() + "/empty.db")));
}

// The disguise turns and moves positions (distances stay) and shifts
// elevations, lines and points; the project's own tables are not used.
TEST_F(SeismicDatasetBuilderTest, DisguiseMovesTheGeometryRigidly)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string folder = root() + "/Disguised";
    SeismicDatasetBuilder b("DatasetMethod_KRV", VelmoraAppData::root_path_of(folder), "Shot", "Meters", false, 25.0);
    // The disguise settings are fields, not constructor arguments, so they have to be set before
    // the first gather arrives.
    b.m_disguise = true;
    b.ObfuscateMinX = 1000.0;
    b.ObfuscateMinY = 5000.0;
    // Three project points that would add rows to the station table if they were used; the count
    // staying at 20 shows they are not.
    b.m_projectStationTable = pointTable("Station", 1, 3);
    feedLine(b);
    ASSERT_TRUE(b.finish());
    auto stations = fs.table_read(VelmoraAppData::root_path_of(folder + "/station.bin"));
    ASSERT_EQ(stations->row_count(), kStations);  // no project points brought in
    const int32_t e = stations->column_index("Easting", -1), n = stations->column_index("Northing", -1);
    const int32_t z = stations->column_index("Elevation", -1), p = stations->column_index("PointNumber", -1);
    // Made from the same two minimum values as the builder's, so both move the points alike and
    // the expected positions can be computed here.
    const CoordinateDisguise d(1000.0, 5000.0);
    for (int32_t s = 0; s < kStations; ++s) {
        const auto [x, y] = d.position(eastingOf(100 + s), 5000.0);
        EXPECT_NEAR(stations->getDouble(uint64_t(s), e), x, 1e-6);
        EXPECT_NEAR(stations->getDouble(uint64_t(s), n), y, 1e-6);
        // Guards against a disguise that does nothing: the comparison with d alone would also pass
        // if both left the position unchanged.
        EXPECT_NE(stations->getDouble(uint64_t(s), e), eastingOf(100 + s));
        EXPECT_NEAR(stations->getDouble(uint64_t(s), z), CoordinateDisguise::elevation(40.0), 1e-4);
        EXPECT_EQ(stations->getInt32(uint64_t(s), p), CoordinateDisguise::point_number(100 + s));
    }
    // Rows 0 and 19 are points 100 and 119, 190 m apart. Both offsets are needed, since after the
    // turn the line no longer runs along the easting.
    const double dx = stations->getDouble(19, e) - stations->getDouble(0, e);
    const double dy = stations->getDouble(19, n) - stations->getDouble(0, n);
    EXPECT_NEAR(std::hypot(dx, dy), 190.0, 1e-6);
}

TEST_F(SeismicDatasetBuilderTest, InformationFollowsUnitsAndMethod)
{
    struct Case {
        const char* method;
        const char* units;
        bool seismic;
        const char* expectMethod;
        double water;
    };
    // The stored method follows the content: the seismic method without seismic becomes the
    // picks-only one, while SQLite keeps its own in both cases. The units are matched exactly, so
    // "feet" in small letters gets the metric water velocity.
    const std::vector<Case> cases = {
        {"DatasetMethod_Seismic", "Feet", true, "DatasetMethod_Seismic", 5000},
        {"DatasetMethod_Seismic", "feet", false, "DatasetMethod_KRV", 1500},
        {"DatasetMethod_KRV", "Meters", false, "DatasetMethod_KRV", 1500},
        {"DatasetMethod_SQLite", "Meters", false, "DatasetMethod_SQLite", 1500},
    };
    int32_t i = 0;
    for (const Case& c : cases) {
        SeismicDatasetBuilder b(c.method, VelmoraAppData::root_path_of(root() + "/I" + std::to_string(i++)), "Station", c.units, c.seismic, 25.0);
        // The record can be asked for before any gather has come. Only what follows from the
        // settings is filled in; the hull needs positions and is left out rather than stored
        // empty.
        auto info = b.information_record();
        EXPECT_EQ(info->value_get("DatasetMethod", ""), c.expectMethod) << c.method << c.units;
        EXPECT_DOUBLE_EQ(info->value_get_double("WaterVelocity", 0), c.water) << c.units;
        EXPECT_EQ(info->value_get("Order", ""), "Station");
        EXPECT_FALSE(info->buffer_exists("ConvexHull"));  // no geometry yet
    }
}

// The picks-only companion: Order "Station" exactly when every StationID's
// rows came together.
TEST_F(SeismicDatasetBuilderTest, CardovanePicksDecidesTheOrder)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    struct Case {
        std::vector<int32_t> stations;
        const char* order;
    };
    // Both lists hold each station twice. In the first the two rows are neighbours; in the second
    // station 20 returns in row 3 after 21 and 22, so the rows are not grouped by station and the
    // order becomes "Shot".
    const std::vector<Case> cases = {{{20, 20, 21, 21, 22, 22}, "Station"}, {{20, 21, 22, 20, 21, 22}, "Shot"}};
    int32_t i = 0;
    for (const Case& c : cases) {
        const std::string folder = root() + "/Picks" + std::to_string(i++);
        // This builder gets its points as finished tables, with ShotIDs 10 and 11 and StationIDs
        // 20 to 22, so the rows carry IDs and no positions. No method is passed; the information
        // still names the picks-only one.
        SeismicDatasetBuilder_CardovanePicks b(VelmoraAppData::root_path_of(folder), pointTable("Shot", 10, 2), pointTable("Station", 20, 3),
                                               "Meters");
        auto rows = std::make_shared<Table>("Trace", 0);
        const int32_t s = rows->column_add("ShotID", ColumnType::Int32);
        const int32_t r = rows->column_add("StationID", ColumnType::Int32);
        const int32_t p = rows->column_add("Pick_User", ColumnType::Float);
        for (size_t k = 0; k < c.stations.size(); ++k) {
            const auto row = uint64_t(rows->addRow());
            // The shots alternate, so rows 1, 3 and 5 belong to shot 11 in both cases. That is why
            // its gather has three traces at the end, whatever the order of the stations.
            rows->putInt32(row, s, 10 + int32_t(k % 2));
            rows->putInt32(row, r, c.stations[k]);
            rows->putFloat(row, p, 100.0f + float(k));
        }
        b.add_gather(rows);
        // A null table is passed over and does not spoil the build: finish still succeeds, with
        // the six traces of the first call.
        b.add_gather(nullptr);
        ASSERT_TRUE(b.finish());
        auto info = fs.dataStore_read(VelmoraAppData::root_path_of(folder + "/information"));
        EXPECT_EQ(info->value_get("Order", ""), c.order);
        EXPECT_EQ(info->value_get_int64("TraceCount", 0), 6);
        EXPECT_EQ(info->value_get("DatasetMethod", ""), "DatasetMethod_KRV");
        auto d = std::make_shared<Dataset_Binary_Picks>(pointTable("Shot", 10, 2), pointTable("Station", 20, 3),
                                                        connection(folder, "DatasetMethod_KRV"));
        d->threaded_load();
        ASSERT_TRUE(d->m_loaded);
        EXPECT_EQ(d->trace_count(), 6);
        EXPECT_EQ(d->gather(11, false, "Shot")->traceCount(), 3);
    }
}
