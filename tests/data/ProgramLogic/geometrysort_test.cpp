/*
 * Builds a synthetic survey on disk, has GeometrySort_Dataset sort it by the other point kind, and
 * reads the traces back to compare them with values recomputed from Counter. surveyTraces,
 * sampleOf and pickOf depend on nothing but fixed lists and their arguments, so writer and checker
 * agree without sharing stored data. writeSurvey makes a SQLite file or a folder of binary files,
 * open loads it, and expectSurveyIn judges the gathers. Further tests feed datasets that cannot be
 * sorted and drive GeometrySort_Chunk on hex records. Cases keep their files apart through m_case,
 * so set it before calling path, writeSurvey or open.
 */
#include "data/ProgramLogic/geometrysort.h"

#include "data/Gather/gather.h"
#include "data/Job/job_test_noop.h"
#include "data/ProgramLogic/dataset_binary_seismic.h"
#include "data/ProgramLogic/dataset_sqlite.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/diskarray.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"

#include "tests/data/Sqlite/sqlite_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// ---- a small survey ----------------------------------------------------------------------
//
// Child shot IDs 950, 1000..1022 and station IDs 900, 1000..1249, 60000 (IDs
// outside the dense range on purpose), the merge's IDs 1000 + row. Shot i
// reaches station j unless (i + j) % 7 == 0; traces are numbered (Counter) in
// shot order; each has 250 samples and Pick_User 100 + Counter / 4.
constexpr int32_t kSamples = 250;

// Returns count + 2 IDs: low, then the run first .. first + count - 1, then high. Rows and IDs
// therefore drift apart: in kStations row 0 holds 900, row 1 holds 1000 and row 251 holds 60000.
std::vector<int32_t> idList(int32_t low, int32_t first, int32_t count, int32_t high)
{
    std::vector<int32_t> ids{low};
    for (int32_t i = 0; i < count; ++i) ids.push_back(first + i);
    ids.push_back(high);
    return ids;
}
const std::vector<int32_t> kShots = [] {
    auto ids = idList(950, 1000, 23, 0);
    ids.pop_back();
    return ids;
}();
const std::vector<int32_t> kStations = idList(900, 1000, 250, 60000);

struct SurveyTrace {
    int32_t shot, station;
    int64_t counter;
};

// The 24 shots and 252 stations make 6048 pairs. As 252 is 36 times 7, each shot loses exactly 36
// stations and keeps 216, which leaves 5184 traces. The Counter is the size of the list before the
// push, so element n has Counter n.
std::vector<SurveyTrace> surveyTraces()
{
    std::vector<SurveyTrace> out;
    for (size_t i = 0; i < kShots.size(); ++i)
        for (size_t j = 0; j < kStations.size(); ++j)
            if ((i + j) % 7 != 0) out.push_back({kShots[i], kStations[j], static_cast<int64_t>(out.size())});
    return out;
}

// The remainders by 13, 5 and 3 set frequency, amplitude and offset. They share no factor, so the
// combination repeats only after 195 traces, and a trace swapped with a near neighbour is caught
// by its samples. Counter 7, for example, gives frequency factor 8, amplitude 3 and offset 1.
float sampleOf(int64_t counter, int32_t k)
{
    return std::sin(0.05f * static_cast<float>(k) * static_cast<float>(1 + counter % 13)) *
               static_cast<float>(1 + counter % 5) +
           static_cast<float>(counter % 3);
}
// Quarters of this size are exact in a float, so distinct Counters give distinct picks: Counter 5
// gives 101.25 and the last one, 5183, gives 1395.75.
float pickOf(int64_t counter) { return 100.0f + static_cast<float>(counter) / 4.0f; }

// Point numbers come from the row, not from the ID. A child table and a merge table therefore
// agree on line and point in the same row while their IDs differ: shot row 1 is ID 1000 in the
// child and 1001 in the merge, both with point number 101.
std::shared_ptr<Table> points(const char* name, const std::vector<int32_t>& ids)
{
    auto t = std::make_shared<Table>(name, static_cast<int64_t>(ids.size()));
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t line = t->column_add(Hdr::LineNumber, ColumnType::Int32);
    const int32_t point = t->column_add(Hdr::PointNumber, ColumnType::Int32);
    const int32_t index = t->column_add(Hdr::PointIndex, ColumnType::Int32);
    for (size_t r = 0; r < ids.size(); ++r) {
        t->putInt32(r, id, ids[r]);
        t->putInt32(r, line, 1);
        t->putInt32(r, point, 100 + static_cast<int32_t>(r));
        t->putInt32(r, index, 1);
    }
    t->prepMapID();
    return t;
}
std::vector<int32_t> mergeIDs(size_t count)
{
    std::vector<int32_t> ids;
    for (size_t r = 0; r < count; ++r) ids.push_back(1000 + static_cast<int32_t>(r));
    return ids;
}

// The gather blob of the traces of one shot or station, in Counter order.
std::shared_ptr<Buffer> gatherBlob(const std::vector<SurveyTrace>& traces, const std::string& plane)
{
    auto g = std::make_shared<Gather>();
    // The blob carries ShotID, StationID and Counter but no Pick_User. expectSurveyIn still
    // demands that header, so the dataset has to bring it in from the trace rows.
    const int32_t s = g->headerIndexAdd("Trace", "ShotID", 3);
    const int32_t r = g->headerIndexAdd("Trace", "StationID", 3);
    const int32_t c = g->headerIndexAdd("Trace", "Counter", 3);
    std::vector<float> x(kSamples);
    for (size_t i = 0; i < traces.size(); ++i) {
        auto t = g->getTrace(static_cast<int32_t>(i), true);
        t->m_sampleInterval = 2.0f;
        for (int32_t k = 0; k < kSamples; ++k) x[static_cast<size_t>(k)] = sampleOf(traces[i].counter, k);
        t->setSamples(kSamples, x.data(), true);
        t->setHeaderInt64(s, traces[i].shot);
        t->setHeaderInt64(r, traces[i].station);
        t->setHeaderInt64(c, traces[i].counter);
    }
    auto b = std::make_shared<Buffer>(1024);
    SqliteShared::instance().gather_table_append(g, b, plane);
    return b;
}

// Rows follow the order of traces. Without the Counter column c stays -1 and its put is skipped;
// for the whole survey the row position then equals the Counter, as surveyTraces numbers from 0
// without gaps.
std::shared_ptr<Table> traceRows(const std::vector<SurveyTrace>& traces, bool withCounter)
{
    auto t = std::make_shared<Table>("Trace", static_cast<int64_t>(traces.size()));
    const int32_t c = withCounter ? t->column_add("Counter", ColumnType::Int64) : -1;
    const int32_t s = t->column_add("ShotID", ColumnType::Int32);
    const int32_t r = t->column_add("StationID", ColumnType::Int32);
    const int32_t p = t->column_add("Pick_User", ColumnType::Float);
    for (size_t i = 0; i < traces.size(); ++i) {
        if (c >= 0) t->putInt64(i, c, traces[i].counter);
        t->putInt32(i, s, traces[i].shot);
        t->putInt32(i, r, traces[i].station);
        t->putFloat(i, p, pickOf(traces[i].counter));
    }
    return t;
}

enum class Kind { Sqlite, Binary };

class GeometrySortTest : public ::testing::Test {
protected:
    // Below the folder of the current case.
    std::string path(const std::string& name) const
    {
        return m_dir.path().toStdString() + "/" + m_case + "/" + name;
    }

    // The survey as a dataset of the kind holding only `plane` gathers
    // (or no gather table at all with `gathers` false).
    std::string writeSurvey(Kind kind, const std::string& plane, bool gathers = true)
    {
        // The returned string is what open expects as its path: the database file for Sqlite, the
        // folder for Binary. Points and trace rows are written in either case.
        const auto traces = surveyTraces();
        const bool byShot = plane == "Shot";
        const auto& ids = byShot ? kShots : kStations;
        // Blobs are kept by child ID in list order. Filtering the full list for each ID preserves
        // Counter order inside a blob. A station blob ends up with 20 or 21 traces, a shot blob
        // with 216.
        std::vector<std::pair<int32_t, std::shared_ptr<Buffer>>> blobs;
        for (int32_t id : ids) {
            std::vector<SurveyTrace> part;
            for (const auto& t : traces)
                if ((byShot ? t.shot : t.station) == id) part.push_back(t);
            blobs.emplace_back(id, gatherBlob(part, plane));
        }
        if (kind == Kind::Sqlite) {
            const std::string file = path("Survey/Data.db");
            VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(path("Survey"))));
            SqliteShared& sql = SqliteShared::instance();
            EXPECT_TRUE(sql.createTable(VelmoraAppData::root_path_of(file), traceRows(traces, true), true));
            sql.createIndex(VelmoraAppData::root_path_of(file), "Trace", "ShotID");
            sql.createIndex(VelmoraAppData::root_path_of(file), "Trace", "StationID");
            EXPECT_TRUE(sql.createTable(VelmoraAppData::root_path_of(file), points("Shot", kShots), true));
            EXPECT_TRUE(sql.createTable(VelmoraAppData::root_path_of(file), points("Station", kStations), true));
            if (gathers) {
                sql.buffer_table_create(VelmoraAppData::root_path_of(file), plane + "Gather", SqliteShared::BlobKey::ID);
                for (const auto& [id, b] : blobs) EXPECT_TRUE(sql.buffer_id_write(VelmoraAppData::root_path_of(file), plane + "Gather", id, b));
            }
            return file;
        }
        const std::string folder = path("Binary");
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder)));
        {
            DiskArray_Table t(VelmoraAppData::root_path_of(folder + "/DiskTable"));
            t.column_add("ShotID", DiskType::Int32);
            t.column_add("StationID", DiskType::Int32);
            t.column_add("Pick_User", DiskType::Float);
            t.table_append(traceRows(traces, false));
            t.header_save();
            t.lookup_generate();
        }
        VELMORA_SETUP(fs().table_save(VelmoraAppData::root_path_of(folder + "/shot.bin"), points("Shot", kShots)));
        VELMORA_SETUP(
            fs().table_save(VelmoraAppData::root_path_of(folder + "/station.bin"), points("Station", kStations)));
        auto info = std::make_shared<DataStore>();
        info->value_set("Order", plane);
        VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(folder + "/information"), info));
        if (gathers) {
            // Start and length of each blob in the joined data, by child ID. Blobs of 100 and 80
            // bytes, for example, get offsets 0 and 100 and counts 100 and 80.
            std::map<int64_t, int64_t> offsets, counts;
            int64_t at = 0;
            // Placed whole, as the program places a plane's data.
            auto all = std::make_shared<Buffer>(0);
            for (const auto& [id, b] : blobs) {
                all->putBytes(b->data(), b->position());
                offsets[id] = at;
                counts[id] = static_cast<int64_t>(b->position());
                at += static_cast<int64_t>(b->position());
            }
            VELMORA_SETUP(
                fs().buffer_save_file(VelmoraAppData::root_path_of(folder + "/" + plane + "Gathers.data"), all, true));
            for (const auto& [suffix, map] : {std::pair{"lookup_offset", &offsets}, std::pair{"lookup_count", &counts}}) {
                auto lookup = std::make_shared<Buffer>(16);
                Buffer::putInt64Map(*map, lookup);
                VELMORA_SETUP(fs().buffer_save_file(
                    VelmoraAppData::root_path_of(folder + "/" + plane + "Gathers." + suffix), lookup, true));
            }
        }
        return folder;
    }

    // The child and merge ID ranges overlap: 1001 is row 2 in the child's shots but row 1 in the
    // merge's. Mixing up the two ID sets thus finds a wrong point rather than none. threaded_load
    // is called directly, and the sorting test checks m_loaded straight afterwards.
    std::shared_ptr<Dataset_Base> open(Kind kind, const std::string& where, const std::string& order)
    {
        auto c = std::make_shared<DataStore>();
        c->value_set("Path", where);
        c->value_set("ConnectionID", "7");
        c->value_set("Order", order);
        c->value_set("DataStoreFileName", path("connection.ds"));
        auto shots = points("Shot", mergeIDs(kShots.size()));
        auto stations = points("Station", mergeIDs(kStations.size()));
        std::shared_ptr<Dataset_Base> d;
        if (kind == Kind::Sqlite) d = std::make_shared<Dataset_Sqlite>(shots, stations, c);
        else d = std::make_shared<Dataset_Binary_Seismic>(shots, stations, c);
        d->threaded_load();
        return d;
    }

    // Tests compare this listing before and after a sort, so folders already on the scratch disk
    // do no harm.
    static std::vector<std::string> scratchFolders()
    {
        std::vector<std::string> names;
        fs().dir_list(VelmoraAppData::instance().subdir_path_get("ScratchDisk"), names);
        return names;
    }

    QTemporaryDir m_dir;
    std::string m_case = "case";
};

// Every trace of the survey in the plane's gathers of the dataset, once, with
// its samples (within two steps of the 16-bit coding) and headers.
void expectSurveyIn(Dataset_Base& d, const std::string& plane)
{
    // Keyed by the pair of shot and station, which is unique in the survey. A trace is erased once
    // seen, so a repeat fails the lookup just as a stranger does, and what is left at the end is
    // missing. The ASSERT macros return from this helper only, not from the calling test.
    std::map<std::pair<int32_t, int32_t>, SurveyTrace> expected;
    for (const auto& t : surveyTraces()) expected[{t.shot, t.station}] = t;
    const bool byShot = plane == "Shot";
    size_t found = 0;
    for (int32_t id : byShot ? kShots : kStations) {
        auto g = d.gather(id, false, plane);
        ASSERT_GT(g->traceCount(), 0) << plane << " " << id;
        const int32_t shot = g->headerIndex("Trace", "ShotID");
        const int32_t station = g->headerIndex("Trace", "StationID");
        const int32_t counter = g->headerIndex("Trace", "Counter");
        const int32_t pick = g->headerIndex("Trace", "Pick_User");
        ASSERT_TRUE(shot >= 0 && station >= 0 && counter >= 0 && pick >= 0);
        for (int32_t i = 0; i < g->traceCount(); ++i) {
            auto trace = g->getTrace(i, false);
            const std::pair<int32_t, int32_t> key{trace->getHeaderInt(shot), trace->getHeaderInt(station)};
            ASSERT_EQ(byShot ? key.first : key.second, id);
            const auto it = expected.find(key);
            ASSERT_NE(it, expected.end()) << "unexpected or repeated trace " << key.first << "/" << key.second;
            const int64_t c = it->second.counter;
            EXPECT_EQ(trace->getHeaderInt64(counter), c);
            EXPECT_FLOAT_EQ(static_cast<float>(trace->getHeader(pick)), pickOf(c));
            EXPECT_FLOAT_EQ(trace->m_sampleInterval, 2.0f);
            auto x = trace->getSamples();
            ASSERT_EQ(x->length, static_cast<uint64_t>(kSamples));
            // The coding step follows from the trace's own span, so the tolerance does too. A
            // trace running from -1 to 1 has a step of 2 / 64000 = 0.00003125 and may be off by
            // 0.000078125.
            float low = sampleOf(c, 0), high = low;
            for (int32_t k = 0; k < kSamples; ++k) {
                low = std::min(low, sampleOf(c, k));
                high = std::max(high, sampleOf(c, k));
            }
            const float step = (high - low) / 64000.0f;
            for (int32_t k = 0; k < kSamples; ++k)
                ASSERT_NEAR(x->m_data[k], sampleOf(c, k), 2.5f * step) << "Counter " << c << " sample " << k;
            expected.erase(it);
            ++found;
        }
    }
    EXPECT_TRUE(expected.empty()) << expected.size() << " traces missing from the " << plane << " gathers";
    EXPECT_EQ(found, surveyTraces().size());
}

}  // namespace

// Both directions on both dataset kinds, with a budget of 0 MB (the chunks
// spill after every megabyte) and with the machine's own budget (no spill).
TEST_F(GeometrySortTest, ResortsEveryTraceIntoTheMissingGatherKind)
{
    // In this table the chunk count follows the target alone: 4 for stations and 2 for shots,
    // whatever the dataset kind or budget.
    struct Case {
        Kind kind;
        std::string from, to;
        int64_t maxMeg;
        int64_t chunks;
    } cases[] = {
        {Kind::Sqlite, "Shot", "Station", 0, 4},   {Kind::Sqlite, "Station", "Shot", 0, 2},
        {Kind::Binary, "Shot", "Station", 0, 4},   {Kind::Binary, "Station", "Shot", 0, 2},
        {Kind::Sqlite, "Shot", "Station", -1, 4},  {Kind::Binary, "Station", "Shot", -1, 2},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind == Kind::Sqlite ? "SQLite " : "binary ") + c.from + " to " + c.to +
                     " budget " + std::to_string(c.maxMeg));
        m_case = "case" + std::to_string(number++);
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(path(""))));
        const auto scratch = scratchFolders();
        auto d = open(c.kind, writeSurvey(c.kind, c.from), c.from);
        ASSERT_TRUE(d->m_loaded);
        ASSERT_EQ(d->has_shot_gathers(), c.from == "Shot");
        ASSERT_EQ(d->has_station_gathers(), c.from == "Station");

        Job_Test_NoOp job;
        GeometrySort_Dataset sort;
        sort.m_dataset = d;
        sort.m_job = &job;
        sort.m_maxMeg = c.maxMeg;
        Reports reports;
        testing::internal::CaptureStdout();
        sort.run();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(sort.m_ok);
        // The streamed text is evaluated on failure only, so front() is never called on an empty
        // list.
        EXPECT_TRUE(reports.messages().empty()) << reports.messages().front();
        EXPECT_EQ(sort.m_chunkCount, c.chunks);
        if (c.maxMeg == 0) {
            // 5184 traces of 250 samples at two bytes are 2,592,000 bytes before any headers, more
            // than two full megabytes, so spilling after each megabyte happens at least twice.
            EXPECT_GE(sort.m_spills, 2);
        } else {
            EXPECT_EQ(sort.m_spills, 0);
        }
        EXPECT_EQ(sort.m_tracesWritten, static_cast<int64_t>(surveyTraces().size()));
        EXPECT_EQ(job.info_get("Current"), "Clean up");

        EXPECT_TRUE(d->has_shot_gathers());
        EXPECT_TRUE(d->has_station_gathers());
        // Both planes are read through the same dataset object without loading it anew, so run has
        // to make the new gathers known to it and leave the old ones readable.
        expectSurveyIn(*d, c.to);
        expectSurveyIn(*d, c.from);
        EXPECT_EQ(scratchFolders(), scratch) << "the work folder is removed";

        // Both kinds are there now: a second run leaves the dataset alone.
        GeometrySort_Dataset again;
        again.m_dataset = d;
        again.run();
        EXPECT_TRUE(again.m_ok);
        EXPECT_EQ(again.m_chunkCount, 0);
    }
}

// A dataset that cannot be sorted is reported, keeps what it had, gains no
// gather table and leaves no work folder behind.
TEST_F(GeometrySortTest, ADatasetThatCannotBeSortedIsReportedAndLeftAsItWas)
{
    struct Case {
        const char* name;
        std::string expected;  // part of a report
    } cases[] = {
        {"missing file", "not loaded"},
        {"empty gather table", "no traces to sort"},
        {"unreadable gathers", "could not be read"},
        {"no dataset", "no dataset"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        m_case = "case" + std::to_string(number++);
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(path(""))));
        const auto scratch = scratchFolders();
        std::string file = path("Missing/Data.db");
        if (name == "empty gather table" || name == "unreadable gathers") {
            file = writeSurvey(Kind::Sqlite, "Shot", false);
            SqliteShared::instance().buffer_table_create(VelmoraAppData::root_path_of(file), "ShotGather", SqliteShared::BlobKey::ID);
            if (name == "unreadable gathers")
                for (int32_t id : kShots) {
                    // Each of the 24 shots gets four bytes that are no gather. A report per gather
                    // would give 24, far over the limit of two checked below.
                    auto junk = std::make_shared<Buffer>(64);
                    junk->putInt32(12345);
                    VELMORA_SETUP(SqliteShared::instance().buffer_id_write(VelmoraAppData::root_path_of(file), "ShotGather", id, junk));
                }
        }
        std::shared_ptr<Dataset_Base> d;
        {
            // Its life ends with the block, so what the load reports is not in the list checked
            // after the sort.
            Reports quiet;  // the load reports a missing file itself
            if (name != "no dataset") d = open(Kind::Sqlite, file, "Shot");
        }
        GeometrySort_Dataset sort;
        sort.m_dataset = d;
        Reports reports;
        testing::internal::CaptureStdout();
        sort.run();
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(sort.m_ok);
        EXPECT_TRUE(reports.any(c.expected)) << (reports.messages().empty() ? "" : reports.messages().front());
        EXPECT_LE(reports.messages().size(), 2u) << "one report per problem, not one per gather";
        EXPECT_EQ(sort.m_gathersWritten, 0);
        if (d) {
            EXPECT_FALSE(d->has_station_gathers());
        }
        if (name == "missing file") {
            // SQLite by default creates a database that does not exist when it is opened, so
            // merely trying the path could leave a file.
            EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(file))) << "no database made in its place";
        }
        EXPECT_EQ(scratchFolders(), scratch);
    }
}

// The chunk on hand-made records of 24 bytes (12 bytes of times and range,
// ShotID, StationID, two samples), keyed by StationID.
TEST(GeometrySortChunk, SortsCutsAndWritesGathersOfRawRecords)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/chunk0";
    const auto record = [](const char* hex) {
        const auto bytes = hexToBytes(hex);
        return std::make_shared<Buffer>(bytes.data(), bytes.size());
    };
    // The key is the four bytes at offset 16, after the 12 leading bytes and the four of the
    // ShotID. The samples differ in each record, which lets the final byte comparison tell r0 from
    // r2, both of station 7.
    const char* r0 = "00 00 00 00 00 00 80 3F 00 00 80 BF 01 00 00 00 07 00 00 00 AA 00 BB 00";
    const char* r1 = "00 00 00 00 00 00 80 3F 00 00 80 BF 02 00 00 00 05 00 00 00 CC 00 DD 00";
    const char* r2 = "00 00 00 00 00 00 80 3F 00 00 80 BF 03 00 00 00 07 00 00 00 EE 00 FF 00";

    GeometrySort_Chunk c(VelmoraAppData::root_path_of(file));
    c.m_keyOffset = 16;
    c.m_recordLength = 24;
    c.m_version = 2000;
    c.m_samplesPerTrace = 2;
    Reports reports;
    EXPECT_TRUE(c.add_trace(1, record(r0)));
    // Flushing between records makes the later flush append to a file that already has 24 bytes;
    // overwriting it would leave 48 instead of the 72 checked below.
    EXPECT_TRUE(c.flush());
    EXPECT_TRUE(c.add_trace(2, record(r1)));
    EXPECT_FALSE(c.add_trace(2, record("00 11 22")));
    EXPECT_FALSE(c.add_trace(2, record("00 11 22 33")));
    EXPECT_TRUE(c.add_trace(3, record(r2)));
    EXPECT_EQ(reports.messages().size(), 1u) << "a bad record length is reported once per chunk";
    EXPECT_TRUE(reports.any("bad len"));
    EXPECT_TRUE(c.flush());
    EXPECT_TRUE(c.m_records.empty());
    EXPECT_EQ(fs().file_size(VelmoraAppData::root_path_of(file)), 72);
    EXPECT_EQ(c.m_sourceCounts, (std::map<int32_t, int64_t>{{1, 1}, {2, 1}, {3, 1}}));

    // Read back in arrival order: station 7, 5, 7 is out of order, which is
    // reported and answered, never the end of the process.
    ASSERT_TRUE(c.load());
    ASSERT_EQ(c.m_records.size(), 3u);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(c.create_gathers());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("GeometrySort_Chunk create_gathers ERROR  n 1 curr_id 7 id 5"), std::string::npos) << out;
    EXPECT_TRUE(reports.any("out of order"));
    // A failed attempt leaves no partial starts behind, so create_gathers can be called again
    // after sort.
    EXPECT_TRUE(c.m_gatherStarts.empty());

    c.sort();
    ASSERT_TRUE(c.create_gathers());
    // Each pair is the index of a gather's first record and its key. After the sort the keys read
    // 5, 7, 7, so station 7 starts at record 1 and runs to the end.
    EXPECT_EQ(c.m_gatherStarts, (std::vector<std::pair<int64_t, int32_t>>{{0, 5}, {1, 7}}));
    c.write_gather(1);
    // The expected bytes are a head of 20 and two records of 24. The vector from hexToBytes is a
    // temporary that lives until the end of the full expression, so its data pointer is valid
    // while bytesToHex reads it.
    EXPECT_EQ(bytesToHex(c.m_output->data(), c.m_output->position()),
              bytesToHex(hexToBytes(std::string("D8 D9 EF 04 D0 07 00 00 02 00 00 00 02 00 00 00 00 00 80 40") +
                                    r0 + r2)
                             .data(),
                         20 + 48))
        << "the layout of the chunk, then station 7's records in arrival order";
    // 20 + 24 = 44: the output starts over for each gather, as appending to the 68 bytes before
    // would give 112.
    c.write_gather(0);
    EXPECT_EQ(c.m_output->position(), 44u);

    // A file that is not whole records: reported, the whole records kept.
    auto tail = std::make_shared<Buffer>(5);
    VELMORA_SETUP(fs().buffer_append(VelmoraAppData::root_path_of(file), tail, 5));
    const size_t before = reports.messages().size();
    EXPECT_FALSE(c.load());
    EXPECT_EQ(c.m_records.size(), 3u);
    EXPECT_EQ(reports.messages().size(), before + 1);
    EXPECT_TRUE(reports.any("bad file length"));
}
