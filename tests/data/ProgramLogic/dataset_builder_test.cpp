/*
 * Tests how dataset builders turn gathers into a dataset: the intake that selects, numbers and
 * resamples traces, the storage as a binary folder or SQLite database, and the placing of the
 * result at its name. The storage tests feed synthetic shots from shotGather through
 * geometry_from_gathers, then finish_information, then finish, and read the result back as files,
 * tables or a loaded dataset. The intake tests use CapturingBuilder, which keeps the gathers in
 * memory. A dataset lies at the builder's m_datasetPath until finish places it at the requested
 * name, so tests that stop earlier read it there.
 */
#include "data/ProgramLogic/dataset_builder.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/dataset_binary_seismic.h"
#include "data/ProgramLogic/dataset_sqlite.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/buffer.h"
#include "data/Shared/cruderaycoverage.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/filesystem_testing.h"
#include "tests/tools/testsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Point 100 lies at 1000 m, so point 102 is at 1020 and point 107 at 1070. Shots use the same
// scale as stations, which puts shot 102 on station 102.
double eastingOf(int32_t point) { return 1000.0 + 10.0 * (point - 100); }
// The phase depends on shot and station, so a trace taken from the wrong gather or position gives
// different values. k is the sample index, not a time.
float sampleOf(int32_t shot, int32_t station, int32_t k)
{
    return static_cast<float>(std::sin(0.05 * k + 0.3 * station + shot));
}

// One shot of a 2-D line: `stations` stations from point 100, 10 m apart
// along easting from 1000 m, all on line 1, each with "Pick_User".
std::shared_ptr<Gather> shotGather(int32_t shotPoint, int32_t stations = 12, float dt = 4.0f, int32_t samples = 500,
                                   bool stationPoints = true)
{
    std::vector<std::vector<float>> traces(static_cast<size_t>(stations));
    for (int32_t s = 0; s < stations; ++s)
        for (int32_t k = 0; k < samples; ++k) traces[size_t(s)].push_back(sampleOf(shotPoint, s, k));
    auto g = gatherOfSamples(traces, dt);
    g->m_sampleInterval = dt;
    g->m_samplesPerTrace = samples;
    const auto all = [stations](double v) { return std::vector<double>(size_t(stations), v); };
    std::vector<double> points, eastings, picks;
    for (int32_t s = 0; s < stations; ++s) {
        points.push_back(100 + s);
        eastings.push_back(eastingOf(100 + s));
        // The pick is half the distance from shot to station: for shot 107 and station 100 it is
        // |1000 - 1070| / 2 = 35. The loading test computes it again to see that headers stay with
        // their traces.
        picks.push_back(std::fabs(eastingOf(100 + s) - eastingOf(shotPoint)) / 2.0);
    }
    setHeaderValues(*g, "Shot", "LineNumber", all(1), 1);
    setHeaderValues(*g, "Shot", "PointNumber", all(shotPoint), 1);
    setHeaderValues(*g, "Shot", "Easting", all(eastingOf(shotPoint)));
    setHeaderValues(*g, "Shot", "Northing", all(5000));
    setHeaderValues(*g, "Station", "LineNumber", all(1), 1);
    // Leaving the point number out is how a test gets a gather without a StationID; the rest of
    // the station geometry is still set.
    if (stationPoints) setHeaderValues(*g, "Station", "PointNumber", points, 1);
    setHeaderValues(*g, "Station", "Easting", eastings);
    setHeaderValues(*g, "Station", "Northing", all(5000));
    setHeaderValues(*g, "Trace", "Pick_User", picks);
    return g;
}

// A builder whose storage step keeps the gathers it is handed: the intake
// seen on its own.
class CapturingBuilder : public Dataset_Builder {
public:
    // The path is just a name here: the storage overrides below are empty or keep what they get in
    // memory.
    explicit CapturingBuilder(bool seismic = true)
        : Dataset_Builder(0, 0, 0.0, VelmoraAppData::root_path_of("/nowhere/segy_import_capture"), "Shot", "Meters",
                          seismic, 40.0)
    {
    }
    void save_source_files(const std::vector<std::string>&) override {}
    void handle_gather(int64_t id, const std::shared_ptr<Gather>& gather) override
    {
        m_ids.push_back(id);
        m_gathers.push_back(gather);
        // This override counts the traces it is handed, as no other storage step runs here.
        m_traceCount += gather->traceCount();
    }
    void save_picks_only() override {}
    void save_trace_tables() override {}
    void save_coverage() override {}
    void save_information(const std::shared_ptr<DataStore>& record) override { m_information = record; }
    void finish(const std::shared_ptr<MergeBuilder_SeismicDataset>&) override {}

    std::vector<int64_t> m_ids;
    std::vector<std::shared_ptr<Gather>> m_gathers;
    std::shared_ptr<DataStore> m_information;
};

std::shared_ptr<DataStore> connection(const std::string& path)
{
    auto c = std::make_shared<DataStore>();
    c->value_set("Path", path);
    c->value_set("ConnectionID", "7");
    c->value_set("Order", "Shot");
    // The SQLite test puts DatasetMethod_SQLite over this value before it loads a database.
    c->value_set("DatasetMethod", "DatasetMethod_Seismic");
    return c;
}

// Reads a lookup file back as a map from gather ID to byte offset or byte count, depending on
// which of the two files is named. A std::map sorts by ID, so the order of the entries in the file
// cannot be seen through it.
std::map<int64_t, int64_t> lookupOf(const std::string& path)
{
    std::map<int64_t, int64_t> m;
    auto b = VelmoraFileSystem::instance().buffer_read_file(VelmoraAppData::root_path_of(path));
    Buffer::getInt64Map(m, b);
    return m;
}

std::vector<uint8_t> fileBytes(const std::string& path)
{
    auto b = VelmoraFileSystem::instance().buffer_read_file(VelmoraAppData::root_path_of(path));
    // A file that cannot be read gives an empty vector, the same as a file without bytes, so a
    // comparison tells something only against expected bytes that are not empty.
    return b ? std::vector<uint8_t>(b->data(), b->data() + b->length()) : std::vector<uint8_t>{};
}

// GoogleTest makes a new fixture object for each test, so each test has its own temporary
// directory, which QTemporaryDir removes at the end. Tests can use the same dataset name without
// meeting each other's files.
class DatasetBuilderTest : public ::testing::Test {
protected:
    std::string folder(const std::string& name) const
    {
        return m_root.path().toStdString() + "/Datasets/Velmora_Seismic/segy_import_" + name;
    }
    QTemporaryDir m_root;
};

}  // namespace

// ---- the binary folder ----------------------------------------------------------------

TEST_F(DatasetBuilderTest, BinaryFolderIsLoadedByTheBinarySeismicDataset)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string path = folder("line");
    testing::internal::CaptureStdout();
    auto b = std::make_shared<Dataset_Builder_Binary>(0, 0, 0.0, VelmoraAppData::root_path_of(path), "Shot", "Feet",
                                                      true, 40.0);
    b->m_extraInformation = {{"SourceFormat", "SEG-Y"}, {"Survey", "North"}};
    // The arrival order differs from the point order, so the IDs below show which of the two
    // decides: 107 becomes 1000, 102 becomes 1001 and 112 becomes 1002.
    const std::vector<int32_t> shots = {107, 102, 112};
    for (int32_t p : shots) b->geometry_from_gathers(shotGather(p));
    b->finish_information();
    b->save_source_files({"/data/a.sgy", "/data/b.sgy"});
    auto merge = std::make_shared<MergeBuilder_SeismicDataset>();
    // finish comes last: it places the folder at its name and hands that path to the merge, so the
    // record and the source list have to be written by then.
    b->finish(merge);
    // GoogleTest allows one stdout capture at a time, so this one is closed before the load below
    // opens the next.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(merge->m_binaryDatasets, std::vector<RootPath>{VelmoraAppData::root_path_of(path)});

    auto info = fs.dataStore_read(VelmoraAppData::root_path_of(path + "/information"));
    ASSERT_TRUE(info);
    const std::map<std::string, std::string> expected = {
        {"TraceCount", "36"},       {"HasSeismic", "1"},       {"Order", "Shot"},
        {"Units", "Feet"},          {"SampleInterval", "4.000000"}, {"WaterVelocity", "5000.000000"},
        {"RecordingSystemDelay", "0.000000"}, {"SourceFormat", "SEG-Y"}, {"Survey", "North"},
        {"DatasetMethod", "DatasetMethod_Seismic"}};
    // The whole map is compared, so an additional key in the record fails the test just like a
    // wrong value. The 36 traces are 3 shots of 12 stations, and "Feet" selects the water velocity
    // 5000.
    std::map<std::string, std::string> values;
    for (const std::string& key : info->value_keys()) values[key] = info->value_get(key, "");
    EXPECT_EQ(values, expected);
    std::vector<std::string> sources;
    ASSERT_TRUE(fs.text_read(VelmoraAppData::root_path_of(path + "/SourceFiles.txt"), sources, false));
    EXPECT_EQ(sources, (std::vector<std::string>{"/data/a.sgy", "/data/b.sgy"}));

    // Shot IDs follow arrival: 107 is 1000. Lookups are in ID order and the
    // blobs lie back to back in arrival order.
    const auto offsets = lookupOf(path + "/ShotGathers.lookup_offset");
    const auto counts = lookupOf(path + "/ShotGathers.lookup_count");
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(offsets.at(1000), 0);
    EXPECT_EQ(offsets.at(1001), counts.at(1000));
    EXPECT_EQ(offsets.at(1002), counts.at(1000) + counts.at(1001));
    // With the first blob at 0, this sum leaves no room for bytes before, between or after the
    // three blobs.
    EXPECT_EQ(fs.file_size(VelmoraAppData::root_path_of(path + "/ShotGathers.data")),
              counts.at(1000) + counts.at(1001) + counts.at(1002));
    // A build in "Shot" order writes no gathers for the station plane.
    EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(path + "/StationGathers.data")));

    auto shotTable = fs.table_read(VelmoraAppData::root_path_of(path + "/shot.bin"));
    auto stationTable = fs.table_read(VelmoraAppData::root_path_of(path + "/station.bin"));
    ASSERT_EQ(shotTable->row_count(), 3);
    EXPECT_NE(stationTable->getInt32(0, stationTable->column_index("LineNumber", -1)), 1)
        << "stations all on line 1 get derived line numbers";

    auto d = std::make_shared<Dataset_Binary_Seismic>(shotTable, stationTable, connection(path));
    testing::internal::CaptureStdout();
    d->threaded_load();
    // ASSERT rather than EXPECT, because the lines that follow use the loaded dataset and would
    // make no sense without it.
    ASSERT_TRUE(d->m_loaded);
    EXPECT_EQ(d->trace_count(), 36);
    EXPECT_GT(d->coverage()->cellCount(), 0);
    // ID 1001 is the second shot to arrive, point 102. Its counters start at 12 because shot 107
    // took 0 to 11.
    auto g = d->gather(1001, true, "Shot");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(g->traceCount(), 12);
    const auto counters = headerValues(*g, "Trace", "Counter");
    const auto picks = headerValues(*g, "Trace", "Pick_User");
    for (int32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(counters[size_t(i)], 12 + i) << "Counters run on across gathers";
        EXPECT_NEAR(picks[size_t(i)], std::fabs(eastingOf(100 + i) - eastingOf(102)) / 2.0, 1e-3);
        EXPECT_NEAR(samplesOf(*g, i)[17], sampleOf(102, i, 17), 1e-3);
    }
}

TEST_F(DatasetBuilderTest, BlobsReachTheDataFileFromThe51stGatherOn)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string path = folder("batches");
    testing::internal::CaptureStdout();
    Dataset_Builder_Binary b(0, 0, 0.0, VelmoraAppData::root_path_of(path), "Shot", "Meters", true, 40.0);
    // Written aside until the dataset is put at its name.
    const std::string at = b.m_datasetPath.text();
    // 40 ms at the 4 ms output interval makes 10 samples, the length of the shots fed in, which
    // keeps the blobs small.
    b.m_outputLength = 40.0;
    for (int32_t p = 0; p < 50; ++p) b.geometry_from_gathers(shotGather(200 + p, 2, 4.0f, 10));
    EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(at + "/ShotGathers.data"))) << "50 gathers wait in memory";
    b.geometry_from_gathers(shotGather(300, 2, 4.0f, 10));
    // The 51st gather triggers the write of all that waited, itself included: the file is as long
    // as the running offset.
    EXPECT_EQ(fs.file_size(VelmoraAppData::root_path_of(at + "/ShotGathers.data")), b.m_gathers->m_runningOffset);
    b.geometry_from_gathers(shotGather(301, 2, 4.0f, 10));
    // A shot met again replaces its lookup entries; its first blob stays in
    // the file, unreferenced.
    b.geometry_from_gathers(shotGather(300, 2, 4.0f, 10));
    // The last two gathers do not fill a batch of their own; once finish_information has run, they
    // are in the file and the lookups exist.
    b.finish_information();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(fs.file_size(VelmoraAppData::root_path_of(at + "/ShotGathers.data")), b.m_gathers->m_runningOffset);
    const auto counts = lookupOf(at + "/ShotGathers.lookup_count");
    const auto offsets = lookupOf(at + "/ShotGathers.lookup_offset");
    // 53 gathers went in, but they belong to 52 different shots, hence 52 entries.
    EXPECT_EQ(counts.size(), 52u);
    int64_t referenced = 0;
    for (const auto& [id, bytes] : counts) referenced += bytes;
    // The bytes of 1050 end at the end of the file, which holds for the last blob written and not
    // for the first one of that shot.
    EXPECT_EQ(offsets.at(1050) + counts.at(1050), fs.file_size(VelmoraAppData::root_path_of(at + "/ShotGathers.data")))
        << "the later blob counts";
    // Both blobs of point 300 come from identical input and have the same size, so the file
    // exceeds the referenced bytes by exactly counts.at(1050).
    EXPECT_EQ(fs.file_size(VelmoraAppData::root_path_of(at + "/ShotGathers.data")), referenced + counts.at(1050))
        << "the earlier one stays";
    for (const char* step : {"compression", "appendRawBuffer", "buffer_append", "header_trace_table",
                             "construct_addTable"})
        EXPECT_TRUE(b.m_timings.count(step)) << step;
}

TEST_F(DatasetBuilderTest, BuildWithoutSeismicReportsOnceAndWritesEmptyLookups)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string path = folder("picks");
    Reports reports;
    testing::internal::CaptureStdout();
    Dataset_Builder_Binary b(0, 0, 0.0, VelmoraAppData::root_path_of(path), "Station", "feet", false, 40.0);
    for (int32_t p : {102, 107, 112}) b.geometry_from_gathers(shotGather(p));
    b.finish_information();
    b.finish(std::make_shared<MergeBuilder_SeismicDataset>());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"m_include_seismic == false"});
    size_t lines = 0;
    // The report comes once, but stdout gets a line for each gather. Searching on from at + 1
    // finds the next occurrence, so three shots give 3.
    for (size_t at = out.find("Dataset_Builder_Binary::handle_gather ERROR "); at != std::string::npos;
         at = out.find("Dataset_Builder_Binary::handle_gather ERROR ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u);

    EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(path + "/StationGathers.data")));
    // Without seismic there is no data file, yet both lookups are written, and without entries
    // each consists of exactly these 16 bytes.
    const auto empty = hexToBytes("FB C4 24 2B E8 03 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(fileBytes(path + "/StationGathers.lookup_offset"), empty);
    EXPECT_EQ(fileBytes(path + "/StationGathers.lookup_count"), empty);
    auto info = fs.dataStore_read(VelmoraAppData::root_path_of(path + "/information"));
    EXPECT_EQ(info->value_get("HasSeismic", ""), "0");
    EXPECT_EQ(info->value_get("DatasetMethod", ""), "DatasetMethod_KRV");
    EXPECT_EQ(info->value_get("WaterVelocity", ""), "1500.000000") << "only \"Feet\" is feet";
    // Trace rows are counted although no blob is stored: 3 shots of 12 traces.
    EXPECT_EQ(info->value_get("TraceCount", ""), "36");
}

TEST_F(DatasetBuilderTest, GatherWithoutItsPlaneIDKeepsItsRowsButNoBlob)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string path = folder("noid");
    testing::internal::CaptureStdout();
    Dataset_Builder_Binary b(0, 0, 0.0, VelmoraAppData::root_path_of(path), "Station", "Meters", true, 40.0);
    // Without station point numbers the extraction gives no StationID.
    auto one = shotGather(102, 3, 4.0f, 500, false);
    auto two = shotGather(107, 3, 4.0f, 500, false);
    Reports reports;
    b.geometry_from_gathers(one);
    b.geometry_from_gathers(two);
    b.finish_information();
    testing::internal::GetCapturedStdout();
    // Two gathers lack the ID, but one report covers both.
    ASSERT_EQ(reports.messages().size(), 1u);
    EXPECT_NE(reports.messages()[0].find("-9999"), std::string::npos) << reports.messages()[0];
    // finish is not called here, so the files are still at m_datasetPath and not at `path`.
    EXPECT_TRUE(lookupOf(b.m_datasetPath.text() + "/StationGathers.lookup_offset").empty());
    EXPECT_EQ(b.m_traceCount, 6) << "the trace rows stay";
    EXPECT_EQ(
        fs.dataStore_read(VelmoraAppData::root_path_of(b.m_datasetPath.text() + "/information"))->value_get("TraceCount", ""),
        "6");
}

TEST_F(DatasetBuilderTest, NamesThatAreNotOnePathComponentAreRefused)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string base = m_root.path().toStdString() + "/Datasets/";
    // The names try a parent step, a colon, a backslash, a control character and a trailing space.
    // In "x\x01y" the escape ends before the y, which is no hex digit, so the character between x
    // and y has the value 1.
    for (const std::string& name : {std::string(".."), std::string("a:b"), std::string("a\\b"), std::string("x\x01y"),
                                    std::string("x ")}) {
        SCOPED_TRACE(name);
        Reports reports;
        testing::internal::CaptureStdout();
        // ".." is refused where the path is grown (reported there), and
        // the builders are given a path that names nothing.
        const RootPath at = VelmoraAppData::root_path_of(base).child(name);
        Dataset_Builder_Binary b(0, 0, 0.0, at, "Shot", "Meters", true, 40.0);
        // Calls on a refused builder must return without writing anything, which the directory
        // listing at the end of the test confirms.
        b.geometry_from_gathers(shotGather(102));
        b.finish_information();
        Dataset_Builder_SQLite s(0, 0, 0.0, at, "Shot", "Meters", true, 40.0);
        s.geometry_from_gathers(shotGather(102));
        s.finish_information();
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(b.usable());
        EXPECT_FALSE(s.usable());
        // The reason, for the job that builds the dataset to say.
        const std::string said = "bad dataset name: \"" + name_printable(at.valid() ? name : "") + "\": Names may ";
        // rfind with position 0 can match only at the start of the text, so this tests that the
        // failure begins with `said`.
        EXPECT_EQ(b.write_failure().rfind(said, 0), 0u) << b.write_failure();
        EXPECT_EQ(s.write_failure().rfind(said, 0), 0u) << s.write_failure();
        // Each of the two builders reports its refusal, which makes 2; for ".." the refused
        // child() call adds a third.
        EXPECT_EQ(reports.messages().size(), at.valid() ? 2u : 3u);
        // By the refused name's own text, as the builders were given it
        // (through "..", that text names the root itself, which stands).
        if (name == "..") continue;
        EXPECT_FALSE(FileSystemTestPeer::file_exists(base + name));
        EXPECT_FALSE(FileSystemTestPeer::dir_exists(base + name));
    }
    std::vector<std::string> left;
    fs.dir_list(VelmoraAppData::root_path_of(base), left);
    EXPECT_TRUE(left.empty()) << "nothing written beside the refused names";
}

TEST_F(DatasetBuilderTest, AnExistingDatasetIsNotBuiltInto)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string path = folder("again");
    testing::internal::CaptureStdout();
    {
        Dataset_Builder_Binary first(0, 0, 0.0, VelmoraAppData::root_path_of(path), "Shot", "Meters", true, 40.0);
        EXPECT_TRUE(first.owns_dataset());
        first.geometry_from_gathers(shotGather(102));
        first.finish_information();
        // finish and merged complete the first build, and the end of the block destroys its
        // builder, so the later builder meets a finished dataset and not a build in progress.
        first.finish(std::make_shared<MergeBuilder_SeismicDataset>());
        first.merged();
    }
    // Size and lookup bytes are taken before the second attempt, to be compared after it.
    const int64_t bytes = fs.file_size(VelmoraAppData::root_path_of(path + "/ShotGathers.data"));
    const auto lookup = fileBytes(path + "/ShotGathers.lookup_offset");
    // The database lies beside the binary folder, under the same name with .db added.
    const std::string file = path.substr(0, path.rfind('/')) + "/segy_import_again.db";
    {
        Dataset_Builder_SQLite first(0, 0, 0.0, VelmoraAppData::root_path_of(file), "Shot", "Meters", true, 40.0);
        first.geometry_from_gathers(shotGather(102));
        first.finish_information();
        first.finish(std::make_shared<MergeBuilder_SeismicDataset>());
        first.merged();
    }
    // Reports starts after the first builds, so the 2 messages expected below are one refusal from
    // each of the second builders.
    Reports reports;
    Dataset_Builder_Binary second(0, 0, 0.0, VelmoraAppData::root_path_of(path), "Shot", "Meters", true, 40.0);
    // Shot 107 is new to both datasets, so if it were stored, the data size, the lookup or the
    // ShotGather row count would change.
    second.geometry_from_gathers(shotGather(107));
    second.finish_information();
    Dataset_Builder_SQLite secondSql(0, 0, 0.0, VelmoraAppData::root_path_of(file), "Shot", "Meters", true, 40.0);
    secondSql.geometry_from_gathers(shotGather(107));
    secondSql.finish_information();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(second.usable());
    EXPECT_FALSE(secondSql.usable());
    // Neither build is the dataset's, so a failing import must not remove
    // it, and each says why it was refused.
    EXPECT_FALSE(second.owns_dataset());
    EXPECT_FALSE(secondSql.owns_dataset());
    EXPECT_NE(second.write_failure().find("exists already"), std::string::npos) << second.write_failure();
    // The refusal names the file as the path names it, its ".." taken.
    EXPECT_NE(secondSql.write_failure().find(VelmoraAppData::root_path_of(file).text()), std::string::npos)
        << secondSql.write_failure();
    EXPECT_EQ(reports.messages().size(), 2u);
    EXPECT_EQ(fs.file_size(VelmoraAppData::root_path_of(path + "/ShotGathers.data")), bytes);
    EXPECT_EQ(fileBytes(path + "/ShotGathers.lookup_offset"), lookup);
    EXPECT_EQ(SqliteShared::instance().rowCount(VelmoraAppData::root_path_of(file), "ShotGather"), 1);
}

// A build whose write fails stops and leaves nothing; a folder that an
// earlier build in place left unfinished (no information record, its lock
// free) goes with the sweep, and its name is built anew.
TEST_F(DatasetBuilderTest, FailedBuildsLeaveNothingAndUnfinishedFoldersAreRebuilt)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    testing::internal::CaptureStdout();
    const std::string failed = folder("failed");
    const std::string parent = failed.substr(0, failed.rfind('/'));
    std::vector<std::string> left;
    {
        Dataset_Builder_Binary b(0, 0, 0.0, VelmoraAppData::root_path_of(failed), "Shot", "Meters", true, 40.0);
        // The build has to be usable at this point, because the obstacle is created inside the
        // working folder that the builder has made.
        ASSERT_TRUE(b.usable());
        // A folder where the coverage must go.
        ASSERT_TRUE(
            fs.dir_create(VelmoraAppData::root_path_of(b.m_datasetPath.text() + "/" + SeismicDatasetBuilder::kCoverage)));
        Reports reports;
        b.geometry_from_gathers(shotGather(102));
        // The coverage file cannot be written over a folder of the same name. Unlike a missing
        // permission, this also fails for a user with full rights, so the test gives the same
        // result for both.
        b.finish_information();
        EXPECT_FALSE(b.usable());
        EXPECT_TRUE(reports.any("cannot write the coverage"));
        // Looked at while the builder still lives, so the removal is the work of the failure
        // itself and not of the destructor. The second look, after the block, covers the
        // destructor as well.
        fs.dir_entries(VelmoraAppData::root_path_of(parent), left);
        EXPECT_TRUE(left.empty()) << "gone at the failure";
    }
    fs.dir_entries(VelmoraAppData::root_path_of(parent), left);
    EXPECT_TRUE(left.empty());

    const std::string unfinished = folder("unfinished");
    ASSERT_TRUE(fs.dir_create(VelmoraAppData::root_path_of(unfinished + "/DiskTable")));
    for (const char* file : {"/ShotGathers.data", "/segy_files.txt", "/DiskTable/old_rows", "/build_lock"})
        ASSERT_TRUE(fs.text_save(VelmoraAppData::root_path_of(unfinished + file), {"old"}));
    // The sweep runs before the next builder is made, because a builder refuses a name that
    // exists. The 1 is the one unfinished folder it removed.
    EXPECT_EQ(DatasetBuildFolder::remove_interrupted(VelmoraAppData::root_path_of(parent)), 1);
    {
        Reports reports;
        Dataset_Builder_Binary b(0, 0, 0.0, VelmoraAppData::root_path_of(unfinished), "Shot", "Meters", true, 40.0);
        EXPECT_TRUE(b.usable());
        b.geometry_from_gathers(shotGather(102));
        b.finish_information();
        b.finish(std::make_shared<MergeBuilder_SeismicDataset>());
        EXPECT_TRUE(b.usable());
        EXPECT_TRUE(b.placed());
        // After finish, m_datasetPath no longer names the working place but the final folder.
        EXPECT_EQ(b.m_datasetPath.text(), unfinished);
        EXPECT_TRUE(reports.messages().empty());
        // The import's merge is in place.
        b.merged();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs.file_exists(VelmoraAppData::root_path_of(unfinished + "/information")));
    for (const char* gone : {"/segy_files.txt", "/DiskTable/old_rows", "/build_lock"})
        EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(unfinished + gone))) << gone;
    // A file of this name was there before the build too, so its existence would prove nothing;
    // the size tells the new gathers from the old text.
    EXPECT_GT(fs.file_size(VelmoraAppData::root_path_of(unfinished + "/ShotGathers.data")), 4);
    // The finished folder is alone in the parent, so nothing the build wrote aside is left next to
    // it.
    fs.dir_entries(VelmoraAppData::root_path_of(parent), left);
    EXPECT_EQ(left, std::vector<std::string>{"segy_import_unfinished"});
}

// A dataset whose name another build took while it was written is put at
// the next free name it is given, and handed to the merge there; without
// names to try it is refused at its end and leaves nothing but the other's.
TEST_F(DatasetBuilderTest, ANameTakenMeanwhileGivesTheNextFreeOneOrARefusal)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    ASSERT_TRUE(fs.dir_create(VelmoraAppData::root_path_of(m_root.path().toStdString() + "/Datasets/Sqlite")));
    // Four runs: both kinds of storage, each with and without a source of further names. The names
    // end in R or F, so a run does not meet the datasets of the run before it.
    for (const bool sqlite : {false, true}) {
        for (const bool renamed : {true, false}) {
            SCOPED_TRACE(std::string(sqlite ? "sqlite" : "binary") + (renamed ? " renamed" : " refused"));
            const std::string name = std::string("taken") + (renamed ? "R" : "F");
            const std::string path = sqlite ? m_root.path().toStdString() + "/Datasets/Sqlite/" + name + ".db"
                                            : folder(name);
            // The number goes after the whole path, so for a database it stands behind the
            // extension, as in takenR.db_2.
            const auto nth = [&](int k) { return path + "_" + std::to_string(k); };
            std::shared_ptr<Dataset_Builder> b;
            if (sqlite)
                b = std::make_shared<Dataset_Builder_SQLite>(0, 0, 0.0, VelmoraAppData::root_path_of(path), "Shot",
                                                             "Meters", true, 40.0);
            else
                b = std::make_shared<Dataset_Builder_Binary>(0, 0, 0.0, VelmoraAppData::root_path_of(path), "Shot",
                                                             "Meters", true, 40.0);
            // The lambda refers to nth, and nth to path. Both are declared before b or outlive it,
            // so they are still there whenever the builder calls the lambda.
            if (renamed) b->m_nextName = [&](int k) { return VelmoraAppData::root_path_of(nth(k)); };
            b->geometry_from_gathers(shotGather(102));
            b->finish_information();
            // Meanwhile: someone's dataset at the name, and at the first
            // name after it.
            for (const std::string& at : {path, nth(1)}) {
                // The names are taken only now, with the build already written: had they existed
                // when the builder was made, it would have been refused at once and the check in
                // finish would not be reached.
                if (sqlite) {
                    ASSERT_TRUE(fs.text_save(VelmoraAppData::root_path_of(at), {"theirs"}));
                } else {
                    ASSERT_TRUE(fs.dir_create(VelmoraAppData::root_path_of(at)));
                    ASSERT_TRUE(fs.text_save(VelmoraAppData::root_path_of(at + "/notes.txt"), {"theirs"}));
                }
            }
            Reports reports;
            auto merge = std::make_shared<MergeBuilder_SeismicDataset>();
            b->finish(merge);
            const auto handed = sqlite ? merge->m_sqliteDatasets : merge->m_binaryDatasets;
            EXPECT_EQ(b->usable(), renamed);
            // Names are tried in order: path and _1 are taken, so _2 is the first free one.
            // Without m_nextName there is nothing to try after path, and placed_path is an empty
            // RootPath.
            EXPECT_EQ(b->placed_path(), renamed ? VelmoraAppData::root_path_of(nth(2)) : RootPath());
            EXPECT_EQ(handed, renamed ? std::vector<RootPath>{VelmoraAppData::root_path_of(nth(2))} : std::vector<RootPath>{});
            EXPECT_EQ(reports.any("exists already"), !renamed);
            // For the refused run the _2 dataset does not exist: rowCount then gives 0, and the
            // information record is missing.
            if (sqlite)
                EXPECT_EQ(SqliteShared::instance().rowCount(VelmoraAppData::root_path_of(nth(2)), "ShotGather"), renamed ? 1 : 0);
            else
                EXPECT_EQ(fs.file_exists(VelmoraAppData::root_path_of(nth(2) + "/information")), renamed);
            // Called in the refused runs too, where nothing was placed.
            b->merged();
        }
    }
    std::vector<std::string> left;
    fs.dir_entries(VelmoraAppData::root_path_of(m_root.path().toStdString() + "/Datasets/Sqlite"), left);
    // The F names show the two foreign files and nothing more, the R names those two and the built
    // _2. As the list is complete, it also shows that no working file was left behind.
    EXPECT_EQ(left, (std::vector<std::string>{"takenF.db", "takenF.db_1", "takenR.db", "takenR.db_1", "takenR.db_2"}));
    // folder("x") serves only to get the parent path of the binary datasets; no dataset named x is
    // made.
    fs.dir_entries(VelmoraAppData::root_path_of(folder("x").substr(0, folder("x").rfind('/'))), left);
    EXPECT_EQ(left, (std::vector<std::string>{"segy_import_takenF", "segy_import_takenF_1", "segy_import_takenR",
                                              "segy_import_takenR_1", "segy_import_takenR_2"}));
}

// ---- the SQLite database --------------------------------------------------------------

TEST_F(DatasetBuilderTest, SqliteDatabaseHoldsEveryTableAndIsLoadedByTheSqliteDataset)
{
    ASSERT_TRUE(VelmoraFileSystem::instance().dir_create(
        VelmoraAppData::root_path_of(m_root.path().toStdString() + "/Datasets/Sqlite")));
    const std::string file = m_root.path().toStdString() + "/Datasets/Sqlite/segy_import_line.db";
    testing::internal::CaptureStdout();
    Dataset_Builder_SQLite b(0, 0, 0.0, VelmoraAppData::root_path_of(file), "Shot", "Meters", true, 40.0);
    // The job asks for DatasetMethod_Seismic here, while the builder writes its own
    // DatasetMethod_SQLite; the check after the load shows which one stands.
    b.m_extraInformation = {{"DatasetMethod", "DatasetMethod_Seismic"}};
    for (int32_t p : {102, 107}) b.geometry_from_gathers(shotGather(p));
    b.finish_information();
    b.save_source_files({"a.sgy", "b.sgy"});
    auto merge = std::make_shared<MergeBuilder_SeismicDataset>();
    b.finish(merge);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(merge->m_sqliteDatasets, std::vector<RootPath>{VelmoraAppData::root_path_of(file)});

    SqliteShared& sql = SqliteShared::instance();
    for (const char* table : {"Trace", "ShotGather", "Shot", "Station", "Buffer", "SourceFiles"})
        EXPECT_TRUE(sql.tableExists(VelmoraAppData::root_path_of(file), table)) << table;
    EXPECT_EQ(sql.rowCount(VelmoraAppData::root_path_of(file), "ShotGather"), 2);
    // The order by clause fixes the row order and the select list the columns: column 0 is the ID,
    // which counts from 1000, and column 1 the name.
    auto sources = sql.extractData(VelmoraAppData::root_path_of(file), "S", "select SourceFilesID, Name from SourceFiles order by SourceFilesID");
    ASSERT_EQ(sources->row_count(), 2);
    EXPECT_EQ(sources->getInt32(0, 0), 1000);
    EXPECT_EQ(sources->getString(1, 1), "b.sgy");
    // All 24 traces, 2 shots of 12 stations, start with Killed at 0. A null would not match the
    // condition and would lower the count.
    auto killed = sql.extractData(VelmoraAppData::root_path_of(file), "K", "select count(*) as n from Trace where Killed = 0");
    EXPECT_EQ(killed->getInt32(0, 0), 24);

    // The point tables are read from the database as well, so the load needs nothing but the file
    // and the connection record.
    auto shots = sql.extractData(VelmoraAppData::root_path_of(file), "Shot", "Select * from Shot");
    auto stations = sql.extractData(VelmoraAppData::root_path_of(file), "Station", "Select * from Station");
    auto c = connection(file);
    c->value_set("DatasetMethod", "DatasetMethod_SQLite");
    auto d = std::make_shared<Dataset_Sqlite>(shots, stations, c);
    testing::internal::CaptureStdout();
    d->threaded_load();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(d->m_loaded);
    EXPECT_EQ(d->m_information->value_get("DatasetMethod", ""), "DatasetMethod_SQLite")
        << "the SQLite builder's method replaces the job's";
    EXPECT_EQ(d->trace_count(), 24);
    EXPECT_GT(d->coverage()->cellCount(), 0);
    // shotGather sets none of these columns, so they show what the builder adds to the trace
    // table.
    for (const char* column : {"Pick_Back1", "Pick_NN1", "Killed", "Counter"})
        EXPECT_TRUE(d->trace_column_exists(column)) << column;
}

// ---- the intake ------------------------------------------------------------------------

TEST(DatasetBuilderIntake, RectangleDecimationAndCounters)
{
    struct Case {
        const char* name;
        int32_t mode, step;
        bool rectangle;
        std::vector<double> stationPoints;  // of the one gather stored, none when empty
    };
    // Mode 0 ignores the step, so a step of 3 still keeps all ten stations. Mode 1 keeps 100, 103,
    // 106 and 109 with step 3, and all ten with step 1.
    const std::vector<Case> cases = {
        {"no decimation", 0, 3, false, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109}},
        {"every third", 1, 3, false, {100, 103, 106, 109}},
        {"step 1", 1, 1, false, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109}},
        {"outside the rectangle", 0, 1, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturingBuilder b;
        b.m_decimationMode = c.mode;
        b.m_decimationStep = c.step;
        b.m_rectangle = c.rectangle;
        // Station eastings run from 1000 to 1090 and the shot lies at 1020, so a maximum of 999
        // shuts out the whole gather. The bounds are set in all four cases but have an effect only
        // where m_rectangle is true.
        b.m_rectangleMinEasting = 0;
        b.m_rectangleMaxEasting = 999;
        b.m_rectangleMaxNorthing = 1e9;
        b.geometry_from_gathers(shotGather(102, 10));
        // Traces are counted as read before the filters and as kept after them. A gather that has
        // no trace left does not reach handle_gather.
        EXPECT_EQ(b.m_tracesRead, 10);
        EXPECT_EQ(b.m_tracesKept, int64_t(c.stationPoints.size()));
        if (c.stationPoints.empty()) {
            EXPECT_TRUE(b.m_gathers.empty());
            continue;
        }
        ASSERT_EQ(b.m_gathers.size(), 1u);
        EXPECT_EQ(headerValues(*b.m_gathers[0], "Station", "PointNumber"), c.stationPoints);
    }

    // A fresh builder, because counters and IDs run on for as long as one lives: 24 traces take
    // the counters 0 to 23 and the next 48 take 24 to 71.
    CapturingBuilder b;
    b.geometry_from_gathers(shotGather(102, 24));
    b.geometry_from_gathers(shotGather(107, 48));
    ASSERT_EQ(b.m_gathers.size(), 2u);
    EXPECT_EQ(headerValues(*b.m_gathers[0], "Trace", "Counter").back(), 23);
    EXPECT_EQ(headerValues(*b.m_gathers[1], "Trace", "Counter").front(), 24);
    EXPECT_EQ(headerValues(*b.m_gathers[1], "Trace", "Counter").back(), 71);
    EXPECT_EQ(b.m_ids, (std::vector<int64_t>{1000, 1001}));
    EXPECT_EQ(headerValues(*b.m_gathers[1], "Trace", "Killed"), std::vector<double>(48, 0.0));
}

TEST(DatasetBuilderIntake, ResamplesToTheOutputSampling)
{
    const std::vector<float> s = {1, 2, 4, 8, 16, 32, 64, 128};
    struct Case {
        const char* name;
        float inputInterval;
        double delay;
        std::vector<float> first;
        // Cases that leave this out get polarity 1.
        int32_t polarity = 1;
    };
    // The 2 ms case weights neighbours by 1/4, 1/2 and 1/4: output 1 sits on input 2 and gives
    // 0.25 * 2 + 0.5 * 4 + 0.25 * 8 = 4.5. Output 0 has no left neighbour and its weights are not
    // scaled up, so it gives 0.5 + 0.5 = 1. An empty list means that the exact values are not
    // compared.
    const std::vector<Case> cases = {
        {"2 ms to 4 ms", 2.0f, 0.0, {0.5f * 1 + 0.25f * 2, 0.25f * 2 + 0.5f * 4 + 0.25f * 8}},
        {"4 ms kept", 4.0f, 0.0, {1, 2}},
        {"reversed polarity applied once", 4.0f, 0.0, {-1, -2}, -1},
        {"a delay of 0.3 stays", 4.0f, 0.3, {1, 2}},
        {"a delay of 0.31 is removed", 4.0f, 0.31, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturingBuilder b;
        b.m_recordingDelay = c.delay;
        // 16 ms at the 4 ms output interval gives 4 samples; in the cases with 4 ms input, the 8
        // samples are cut to the first 4.
        b.m_outputLength = 16.0;
        auto g = gatherOfSamples({s}, c.inputInterval);
        g->m_sampleInterval = c.inputInterval;
        g->getTrace(0, false)->m_polarity = c.polarity;
        // This has to follow the polarity, since the working samples are made from the stored ones
        // with the sign applied.
        g->getTrace(0, false)->prepareSamples();
        // trace_table_from_gathers is called directly, without geometry_from_gathers, so a shot
        // point number is all the geometry the gather gets.
        setHeaderValues(*g, "Shot", "PointNumber", {1}, 1);
        b.trace_table_from_gathers(g);
        ASSERT_EQ(b.m_gathers.size(), 1u);
        Gather& out = *b.m_gathers[0];
        EXPECT_EQ(out.m_samplesPerTrace, 4);
        EXPECT_FLOAT_EQ(out.m_sampleInterval, 4.0f);
        const auto x = samplesOf(out, 0);
        ASSERT_EQ(x.size(), 4u);
        if (c.first.empty()) {
            // The limit lies between the two delays: 0.3 leaves sample 1 at exactly 2, while 0.31
            // must move it by more than 0.001.
            EXPECT_GT(std::fabs(x[1] - 2.0f), 1e-3f) << "shifted by the delay";
            continue;
        }
        EXPECT_FLOAT_EQ(x[0], c.first[0]);
        EXPECT_FLOAT_EQ(x[1], c.first[1]);
    }

    // A gather without a usable sample interval is left out, reported once
    // and counted for the import's result.
    {
        CapturingBuilder b;
        Reports reports;
        for (int32_t i = 0; i < 3; ++i) {
            auto g = gatherOfSamples({s}, 0.0f);
            setHeaderValues(*g, "Shot", "PointNumber", {1}, 1);
            b.trace_table_from_gathers(g);
        }
        EXPECT_TRUE(b.m_gathers.empty());
        EXPECT_EQ(reports.messages().size(), 1u);
        // Each of the 3 gathers has one trace, so the count reaches 3 although the report came
        // once.
        EXPECT_EQ(b.m_tracesUnsampled, 3);
    }

    // 500 output samples; a 1 ms input goes through the cubic interpolator.
    CapturingBuilder b;
    // 2000 samples at 1 ms cover the same time as 500 at 4 ms. Output 10 lies at 40 ms, where the
    // ramp holds 40; cubic interpolation reproduces a straight line, so the tolerance can be
    // small.
    std::vector<float> ramp(2000);
    for (size_t k = 0; k < ramp.size(); ++k) ramp[k] = float(k);
    auto g = gatherOfSamples({ramp}, 1.0f);
    setHeaderValues(*g, "Shot", "PointNumber", {1}, 1);
    b.trace_table_from_gathers(g);
    const auto x = samplesOf(*b.m_gathers[0], 0);
    ASSERT_EQ(x.size(), 500u);
    EXPECT_NEAR(x[10], 40.0f, 1e-3f);
}

TEST(DatasetBuilderIntake, AccumulatedChunksBecomeWholeGathers)
{
    CapturingBuilder b;
    b.m_accumulate = true;
    // A chunk may end in the middle of a shot: 107 has its first trace in this chunk and its
    // second in the next. It can be handed on only when traces of another shot, here 112, show
    // that it is complete.
    auto first = shotGather(102, 2);
    first->append(shotGather(107, 1));
    auto second = shotGather(107, 1);
    second->append(shotGather(112, 3));
    b.geometry_from_gathers(first);
    b.geometry_from_gathers(second);
    EXPECT_EQ(b.m_gathers.size(), 2u) << "the last shot waits for more traces";
    // No later shot follows 112, so finish_information has to hand it over; otherwise its 3 traces
    // would be missing from the dataset.
    b.finish_information();
    ASSERT_EQ(b.m_gathers.size(), 3u);
    std::vector<int32_t> sizes;
    for (auto& g : b.m_gathers) sizes.push_back(g->traceCount());
    // Both traces of shot 107 are from station 100 and both are kept, so joining chunks does not
    // drop a repeated station. 2 + 2 + 3 makes the TraceCount of 7.
    EXPECT_EQ(sizes, (std::vector<int32_t>{2, 2, 3}));
    EXPECT_EQ(b.m_information->value_get("TraceCount", ""), "7");
}

TEST(DatasetBuilderIntake, ThreadCountAndCoverageCell)
{
    // The thread count follows the hardware's but stays between 2 and 16. The 0 matters because
    // std::thread::hardware_concurrency may return it when the number is not known.
    const std::vector<std::pair<unsigned, int32_t>> threads = {{0, 2}, {1, 2}, {8, 8}, {64, 16}};
    for (const auto& [hardware, count] : threads) EXPECT_EQ(Dataset_Builder::coverage_thread_count(hardware), count);

    // The two cells fit three times the grid with a floor of 50: 3 * 10 = 30 is raised to 50, and
    // 3 * 40 = 120 stands.
    for (const auto& [grid, cell] : std::vector<std::pair<double, double>>{{10.0, 50.0}, {40.0, 120.0}}) {
        testing::internal::CaptureStdout();
        // Declared before the builder, so the builder is destroyed first and its directory removed
        // afterwards.
        QTemporaryDir dir;
        Dataset_Builder_Binary b(0, 0, 0.0, VelmoraAppData::root_path_of(dir.path().toStdString() + "/d"), "Shot",
                                 "Meters", true, grid);
        testing::internal::GetCapturedStdout();
        EXPECT_DOUBLE_EQ(b.m_coverage->binSize(), cell);
        ASSERT_FALSE(b.m_coverageBuilders.empty());
        // The first coverage builder has a coverage of its own, which must use the same cell size
        // as the dataset's.
        EXPECT_DOUBLE_EQ(b.m_coverageBuilders[0]->m_coverage->binSize(), cell);
    }
}

// At the input's own sample interval the output is the working samples cut
// or padded with zeros to the output length, stored with the polarity taken
// off, whatever the stored samples held.
TEST(DatasetBuilderResample, TheSameIntervalKeepsTheWorkingSamplesCutOrPadded)
{
    struct Case {
        const char* what;
        int32_t inputSamples;
        int32_t polarity;
        bool aliased;  // stored and working samples one array
    };
    const Case cases[] = {
        {"longer input", 8, 1, false},    {"shorter input", 3, 1, false},  {"same length", 5, 1, false},
        {"reversed polarity", 3, -1, false}, {"one array for both", 5, 1, true}, {"one array, longer", 8, 1, true},
    };
    constexpr double interval = 2.0, length = 10.0;  // 5 samples out
    for (const Case& c : cases) {
        std::vector<float> x;
        for (int32_t k = 0; k < c.inputSamples; ++k) x.push_back(1.5f * float(k + 1));
        auto g = gatherOfSamples({x}, 2.0f, 4.0f);
        auto t = g->getTrace(0, false);
        t->m_polarity = c.polarity;
        t->prepareSamples();
        // Working samples changed after the preparation (as a delay removal
        // changes them); the stored ones no longer match.
        for (uint64_t k = 0; k < t->m_workingSamples->length; ++k) t->m_workingSamples->m_data[k] += 0.25f;
        // With one array for both, a write to the stored samples also changes the working ones, so
        // a resampling in place could read values it has already replaced.
        if (c.aliased) t->m_samples = t->m_workingSamples;
        // A copy, because resample_gather changes the trace's arrays and the expected values are
        // those from before the call.
        std::vector<float> working(t->m_workingSamples->m_data, t->m_workingSamples->m_data + x.size());
        ASSERT_TRUE(Dataset_Builder::resample_gather(g, interval, length)) << c.what;
        ASSERT_EQ(t->m_samples->length, 5u) << c.what;
        ASSERT_EQ(t->getSamples()->length, 5u) << c.what;
        for (size_t k = 0; k < 5; ++k) {
            // With 3 input samples the outputs 3 and 4 are zero; with 8 the inputs 5 to 7 are
            // dropped.
            const float want = k < working.size() ? working[k] : 0.0f;
            EXPECT_FLOAT_EQ(t->getSamples()->m_data[k], want) << c.what << " " << k;
            // Stored sample times polarity gives the working sample. In the reversed case 1.5 is
            // prepared as -1.5 and becomes -1.25 with the 0.25 added, so the stored value must be
            // 1.25. For the padding -want is -0.0, which EXPECT_FLOAT_EQ takes as equal to 0.
            EXPECT_FLOAT_EQ(t->m_samples->m_data[k], c.polarity == -1 ? -want : want) << c.what << " " << k;
        }
        EXPECT_FLOAT_EQ(t->m_startTime, 0.0f) << c.what;
        EXPECT_FLOAT_EQ(t->m_sampleInterval, 2.0f) << c.what;
        EXPECT_EQ(g->m_samplesPerTrace, 5) << c.what;
    }
}
