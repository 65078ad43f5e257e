/*
 * Checks a volume of stacked traces kept in an SQLite database: how it is built, what bytes it
 * stores, and how rectangles and lines are read back. Volumes come about in two ways, and the
 * tests lean on the difference: one made for writing (from SEG-Y or trace by trace) answers reads
 * from the database, while one constructed from a path alone may hold a 16-bit copy of the samples
 * in memory. Traces are added first, then finished_adding writes the planes and index lists, and
 * only then is the path opened again. Sample values follow from inline, crossline and sample
 * number, so a value read back shows which trace and sample it came from. Some tests skip the
 * import and write labels or rows by hand to reach limits and damaged input.
 */
#include "data/Seismic/partial3d_disk.h"

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d_short.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Sqlite/sqliteshared.h"

#include "tests/data/Seismic/volume_testing.h"
#include "tests/data/Sqlite/sqlite_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::StackTrace;

namespace {

// The sign flips with k, so samples run through both polarities: at (10, 20) they are 1200, -1201,
// 1202 and so on. Within the survey below no two traces share a value, so a swapped trace or
// sample shows up.
float sampleOf(int32_t il, int32_t xl, int32_t k) { return float(100 * il + 10 * xl + k) * (k % 2 ? -1.0f : 1.0f); }

// Inlines 10 .. 12, crosslines 20 .. 22 without (12, 22); a trace with a
// negative inline; (11, 21) twice in one block, the later with other samples.
std::vector<StackTrace> survey(int32_t samples)
{
    // Ten traces result: eight of the 3 by 3 grid, then the two extra ones.
    std::vector<StackTrace> t;
    for (int32_t il = 10; il <= 12; ++il)
        for (int32_t xl = 20; xl <= 22; ++xl) {
            if (il == 12 && xl == 22) continue;
            // Positions lie on a 25 unit lattice, inline along x and crossline along y: (10, 20)
            // is at (1250, 5500). The grid checks in the read test rest on this formula, and the
            // two extra traces follow it too, so they do not bend the geometry.
            StackTrace s{il, xl, 1000 + 25 * il, 5000 + 25 * xl, 0, 0, {}};
            for (int32_t k = 0; k < samples; ++k) s.samples.push_back(sampleOf(il, xl, k));
            t.push_back(s);
        }
    t.push_back({-1, 20, 975, 5500, 0, 0, std::vector<float>(size_t(samples), 7.0f)});
    // Appended after the regular (11, 21), which makes it the later one; 42 is far from the 1310
    // and up of the first, so the reads can tell which was kept.
    t.push_back({11, 21, 1275, 5525, 0, 0, std::vector<float>(size_t(samples), 42.0f)});
    return t;
}

// Runs f with stdout captured and dropped, and hands back its result. f has to return a value,
// since a void call cannot initialise r. GoogleTest allows one stdout capture at a time, so f must
// not start its own; tests that inspect the output capture it directly instead.
template <typename F>
auto quiet(F&& f)
{
    testing::internal::CaptureStdout();
    auto r = f();
    testing::internal::GetCapturedStdout();
    return r;
}

// Writes the SEG-Y file and its map into dir and imports them into a database there. The directory
// is removed when dir is destroyed, so dir has to outlive the volume and anything reopened from
// its path.
std::shared_ptr<Partial3D_Disk> build(const QTemporaryDir& dir, int32_t samples, const std::string& name = "v.db")
{
    const std::string segy = Tarnwick::Test::writeStackSegy(dir, "s.sgy", samples, survey(samples));
    const std::string map = Tarnwick::Test::writeStackMap(dir, "m.segy_csv", false, false);
    return quiet([&] {
        return Partial3D_Disk::create_from_segy(VelmoraAppData::root_path_of(dir.filePath(name.c_str()).toStdString()),
                                                VelmoraAppData::root_path_of(map), VelmoraAppData::root_path_of(segy));
    });
}

// Constructs from the path alone, so what the volume knows has to come from the database.
// Comparing it with the volume that wrote the file tests the stored form rather than leftover
// members.
std::shared_ptr<Partial3D_Disk> open(const RootPath& path)
{
    return quiet([&] { return std::make_shared<Partial3D_Disk>(path); });
}

// A volume for adding at the path, without a SEG-Y file.
std::shared_ptr<Partial3D_Disk> creating(const RootPath& path, int32_t length3)
{
    Partial3D_Disk_SegyImport record;
    record.m_path = path;
    return std::make_shared<Partial3D_Disk>(record, length3);
}

std::shared_ptr<Array_Float_1D> trace(int32_t il, int32_t xl, int32_t n)
{
    auto a = std::make_shared<Array_Float_1D>(uint64_t(n));
    a->resize(uint64_t(n));  // below the shortest array made new
    for (int32_t k = 0; k < n; ++k) a->m_data[k] = sampleOf(il, xl, k);
    return a;
}

// Keeps the list's order, so comparing the result checks the sequence of traces as well as which
// are present.
std::vector<std::pair<int32_t, int32_t>> pairsOf(const Partial3D_Disk_List& list)
{
    std::vector<std::pair<int32_t, int32_t>> p;
    for (const auto& e : list.m_list) p.emplace_back(e->index1, e->index2);
    return p;
}

}  // namespace

TEST(Partial3D_Disk, SegyBuildStoresTablesLabelsAndTraceRecords)
{
    QTemporaryDir dir;
    const auto v = build(dir, 6);
    ASSERT_TRUE(v);
    const RootPath path = v->m_path;

    // The schema as the sqlite3 program shows it.
    std::vector<std::string> schema = Tarnwick::Test::cliLines(path.text(), ".schema");
    // Sorted so that the comparison does not depend on the order in which the tables and indexes
    // were created.
    std::sort(schema.begin(), schema.end());
    const std::vector<std::string> expected = {
        "CREATE INDEX IDX_Traces_ID1 ON Traces(ID1);",
        "CREATE INDEX IDX_Traces_ID2 ON Traces(ID2);",
        "CREATE TABLE Buffer (Label TEXT primary key, Data BLOB);",
        "CREATE TABLE Crossline (ID INTEGER primary key, Data BLOB);",
        "CREATE TABLE Inline (ID INTEGER primary key, Data BLOB);",
        "CREATE TABLE Plane (ID INTEGER primary key, Data BLOB);",
        "CREATE TABLE Traces (ID1 INTEGER, ID2 INTEGER, Data BLOB);",
    };
    EXPECT_EQ(schema, expected);
    // Labels keep their terminating zero byte.
    EXPECT_EQ(Tarnwick::Test::queryRows(path.text(), "SELECT hex(Label) FROM Buffer ORDER BY Label"),
              (std::vector<std::string>{"4772696400", "496E6465784F7264657200", "5472656500",
                                        "56616C6964496E64657800"}));

    // Eight traces: the negative inline is left out, the duplicate stored once.
    EXPECT_EQ(Tarnwick::Test::queryRows(path.text(), "SELECT count(*) FROM Traces"), std::vector<std::string>{"8"});
    // One plane per sample number, hence 6 for traces of 6 samples, however many traces there are.
    EXPECT_EQ(Tarnwick::Test::queryRows(path.text(), "SELECT count(*) FROM Plane"), std::vector<std::string>{"6"});
    // Trace record: int32 index1, int32 index2, then the float array record
    // (magic 6533099, length 6, samples).
    const auto row = Tarnwick::Test::queryRows(path.text(), "SELECT hex(substr(Data, 1, 20)) FROM Traces WHERE ID1 = 10 AND ID2 = 20");
    ASSERT_EQ(row.size(), 1u);
    // Little-endian fields of 4 bytes: 0A000000 is 10, 14000000 is 20, EBAF6300 is 6533099,
    // 06000000 is the length 6, and 00009644 is the float 0x44960000.
    EXPECT_EQ(row[0], "0A00000014000000EBAF630006000000" + std::string("00009644"));  // 1200.0f
    // ValidIndex: marker 9000, count 8, then the pairs ascending.
    const auto list = Tarnwick::Test::queryRows(path.text(), "SELECT hex(substr(Data, 1, 28)) FROM Buffer WHERE Label LIKE 'ValidIndex'");
    // The query uses LIKE because the stored label ends in a zero byte, which an = comparison with
    // the bare word would count as a difference. Its 28 bytes are a 4 byte marker, an 8 byte count
    // and the first two pairs of 8 bytes each.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], "28230000" "0800000000000000" "0A00000014000000" "0A00000015000000");

    const auto tree = v->m_tree;
    // The minimum is 10 and not -1: a trace left out for its negative inline must not widen the
    // extent either.
    EXPECT_EQ(tree->value_get("m_min1", ""), "10");
    EXPECT_EQ(tree->value_get("m_max2", ""), "22");
    EXPECT_EQ(tree->value_get("SampleInterval", ""), "4.000000");
    EXPECT_EQ(tree->value_get("SamplesPerTrace", ""), "6");
    // The grid was written in ascending order and the duplicate added no second entry, so the
    // storage order equals the ascending list here.
    EXPECT_EQ(v->m_list_valid, v->m_index_order);
}

TEST(Partial3D_Disk, ReadsRectanglesFromTheDatabaseAndFromMemory)
{
    QTemporaryDir dir;
    const auto built = build(dir, 6);
    ASSERT_TRUE(built);
    const auto opened = open(built->m_path);
    ASSERT_TRUE(opened->m_memory);
    // Eight stored traces of 6 samples.
    EXPECT_EQ(opened->m_samples, 48);
    // The mask is indexed from the extent's minimum: (0, 0) stands for (10, 20) and (2, 2) for the
    // absent (12, 22).
    EXPECT_TRUE(opened->m_valid_mask->get(0, 0));
    EXPECT_FALSE(opened->m_valid_mask->get(2, 2));
    ASSERT_TRUE(opened->m_grid->m_valid);

    const auto fromDisk = built->read_traces(10, 11, 21, 22);  // a created volume reads the database
    const auto fromMemory = opened->read_traces(10, 11, 21, 22);
    // Both bounds of each range are included, and the inline varies slowest.
    const std::vector<std::pair<int32_t, int32_t>> pairs = {{10, 21}, {10, 22}, {11, 21}, {11, 22}};
    EXPECT_EQ(pairsOf(*fromDisk), pairs);
    EXPECT_EQ(pairsOf(*fromMemory), pairs);
    for (size_t t = 0; t < pairs.size(); ++t) {
        const auto [il, xl] = pairs[t];
        const float* disk = fromDisk->m_list[t]->samples->m_data;
        const float* memory = fromMemory->m_list[t]->samples->m_data;
        float largest = 0.0f;
        // The tolerance for memory scales with the trace's own peak, taken from the exact disk
        // samples. For (10, 21) the peak is 1215, so the allowed error is 2 * 1215 / 65400 +
        // 0.0001, about 0.037.
        for (int k = 0; k < 6; ++k) largest = std::max(largest, std::fabs(disk[k]));
        for (int k = 0; k < 6; ++k) {
            const float want = il == 11 && xl == 21 ? 42.0f : sampleOf(il, xl, k);  // the later duplicate
            EXPECT_EQ(disk[k], want);
            EXPECT_NEAR(memory[k], want, 2.0f * largest / 65400.0f + 1e-4f);  // one 16-bit quantum
        }
    }
    // A line from memory, the same line from the database.
    EXPECT_EQ(pairsOf(*opened->read_line(12, false)), (std::vector<std::pair<int32_t, int32_t>>{{12, 20}, {12, 21}}));
    EXPECT_EQ(pairsOf(*built->read_line(12, false)), (std::vector<std::pair<int32_t, int32_t>>{{12, 20}, {12, 21}}));
    // Outside the extent: nothing from memory, only existing rows from the database.
    EXPECT_TRUE(opened->read_traces(-5, 5, 0, 100)->m_list.empty());
    // The crossline range spans 4000000000, more than an int32 holds, so the bounds must be
    // clipped before any width is computed or looped over.
    EXPECT_TRUE(opened->read_traces(100, 2000000000, -2000000000, 2000000000)->m_list.empty());
    EXPECT_TRUE(built->read_traces(-5, 5, 0, 100)->m_list.empty());

    // The gather of a read: headers and CDP positions from the grid.
    const auto g = fromMemory->gather(4.0f, opened->m_grid);
    // Fatal on mismatch, because trace 3 is fetched next. That is the last pair, (11, 22), with
    // its CDP at (1275, 5550).
    ASSERT_EQ(g->traceCount(), 4);
    EXPECT_EQ(g->m_samplesPerTrace, 6);
    const auto t3 = g->getTrace(3, false);
    EXPECT_EQ(t3->getHeaderInt(g->headerIndex(Hdr::Trace, Hdr::Inline)), 11);
    EXPECT_EQ(t3->getHeaderInt(g->headerIndex(Hdr::Trace, Hdr::Crossline)), 22);
    EXPECT_NEAR(t3->getHeader(g->headerIndex(Hdr::Trace, Hdr::CdpX)), 1000 + 25 * 11, 1e-6);
    EXPECT_NEAR(t3->getHeader(g->headerIndex(Hdr::Trace, Hdr::CdpY)), 5000 + 25 * 22, 1e-6);
    // An empty list still yields a gather object, with zero traces, not a null pointer.
    EXPECT_EQ(Partial3D_Disk_List().gather(4.0f, opened->m_grid)->traceCount(), 0);
}

TEST(Partial3D_Disk, PlanesAreBuiltInChunks)
{
    struct Case {
        int32_t length3;
        std::vector<int64_t> starts;
    };
    // One plane fits a single chunk; 1000 planes take two, the first covering planes 0 to 500 and
    // the second starting at 501.
    for (const Case& c : {Case{1, {0}}, Case{1000, {0, 501}}}) {
        SCOPED_TRACE(c.length3);
        QTemporaryDir dir;
        const RootPath path = VelmoraAppData::root_path_of(dir.filePath("v.db").toStdString());
        const auto v = creating(path, c.length3);
        for (int32_t il = 3; il <= 4; ++il)
            for (int32_t xl = 7; xl <= 8; ++xl) v->add_trace(il, xl, trace(il, xl, c.length3));
        testing::internal::CaptureStdout();
        ASSERT_TRUE(v->finished_adding());
        const std::string out = testing::internal::GetCapturedStdout();
        for (int64_t s : c.starts)
            EXPECT_NE(out.find(" start3 " + std::to_string(s) + " max_planes_per_chunk"), std::string::npos) << out;
        EXPECT_NE(out.find("num_error 0"), std::string::npos);
        EXPECT_EQ(Tarnwick::Test::queryRows(path.text(), "SELECT count(*) FROM Plane"),
                  std::vector<std::string>{std::to_string(c.length3)});
        // The last plane holds the last sample of every trace in IndexOrder order.
        bool found = false;
        // Plane IDs count from zero, so the last one is length3 - 1.
        auto record = SqliteShared::instance().buffer_id_read(path, "Plane", c.length3 - 1, found);
        ASSERT_TRUE(found);
        // The array is parsed from the buffer's current position, so it is set back to the start
        // of the record first.
        record->m_position = 0;
        Array_Float_1D plane(record);
        ASSERT_TRUE(plane.record_ok());
        ASSERT_EQ(v->m_index_order.size(), 4u);
        // For length 1000 the last sample number 999 is odd, so the trace (3, 7) contributes
        // -1369; for length 1 it contributes 370.
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(plane.m_data[k],
                      sampleOf(v->m_index_order[k].first, v->m_index_order[k].second, c.length3 - 1));
        EXPECT_FALSE(open(path)->m_disk_reads);
    }
    // Only a created volume adds and finishes.
    QTemporaryDir dir;
    const auto opened = open(VelmoraAppData::root_path_of(dir.filePath("none.db").toStdString()));
    EXPECT_FALSE(opened->finished_adding());
}

TEST(Partial3D_Disk, FinishingWithoutTracesWritesEmptyLists)
{
    QTemporaryDir dir;
    const RootPath path = VelmoraAppData::root_path_of(dir.filePath("v.db").toStdString());
    const auto v = creating(path, 50);
    v->add_trace(-1, 3, trace(0, 0, 50));  // negative: skipped
    v->add_trace(1, 3, trace(0, 0, 49));   // other length: skipped
    Tarnwick::Test::Reports reports;
    EXPECT_TRUE(quiet([&] { return v->finished_adding(); }));
    EXPECT_TRUE(v->m_list_valid.empty());
    EXPECT_EQ(Tarnwick::Test::queryRows(path.text(), "SELECT count(*) FROM Plane"), std::vector<std::string>{"0"});
    // Starts with an entry on purpose: an empty list afterwards proves that the read replaced the
    // content, which an initially empty list could not show.
    std::vector<std::pair<int32_t, int32_t>> list{{1, 1}};
    SqliteShared::instance().buffer_label_read_list(path, "Buffer", "ValidIndex", list);
    EXPECT_TRUE(list.empty());
    const auto reopened = open(path);
    EXPECT_TRUE(reopened->read_traces(-100, 100, -100, 100)->m_list.empty());
    // GoogleTest evaluates the streamed text only when the check fails, that is when there is a
    // message, so front() is not called on an empty list.
    EXPECT_TRUE(reports.messages().empty()) << reports.lines().front();
}

TEST(Partial3D_Disk, PairAddedAgainAfterAFlushReplacesItsRow)
{
    QTemporaryDir dir;
    const RootPath path = VelmoraAppData::root_path_of(dir.filePath("v.db").toStdString());
    const auto v = creating(path, 8);
    v->add_trace(5, 5, trace(5, 5, 8));
    v->add_trace(5, 6, trace(5, 6, 8));
    // The flush puts both rows into the database before the second (5, 6) arrives, so the
    // replacement has to happen against a stored row and not within one pending block. The 0 only
    // gives quiet a value to return.
    quiet([&] {
        v->flush();
        return 0;
    });
    auto again = std::make_shared<Array_Float_1D>(8);
    again->fill(3.0f);
    v->add_trace(5, 6, again);
    Tarnwick::Test::Reports reports;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(v->finished_adding());
    const std::string out = testing::internal::GetCapturedStdout();
    // The second block holds just the repeated trace, hence 1 of 1.
    EXPECT_TRUE(reports.any("replaced 1 of 1 traces")) << out;
    EXPECT_EQ(Tarnwick::Test::queryRows(path.text(), "SELECT count(*) FROM Traces WHERE ID1 = 5 AND ID2 = 6"),
              std::vector<std::string>{"1"});
    // The repeated pair must not enter the storage order twice, or the planes would carry one
    // value too many.
    EXPECT_EQ(v->m_index_order, v->m_list_valid);
    EXPECT_NE(out.find("num_error 0"), std::string::npos);
    // The first version of this sample was -567.
    EXPECT_EQ(v->read_traces(5, 5, 6, 6)->m_list.at(0)->samples->m_data[7], 3.0f);
}

TEST(Partial3D_Disk, MemoryLoadStopsAtOneBillionSamples)
{
    // Crafted labels, no Traces rows: 1000 samples a trace.
    for (const int64_t entries : {int64_t(999999), int64_t(1000000)}) {
        // The two counts straddle the limit: 999999 entries give 999999000 samples and are loaded,
        // while 1000000 give exactly one billion and are not, so the bound itself is excluded.
        SCOPED_TRACE(entries);
        QTemporaryDir dir;
        const RootPath path = VelmoraAppData::root_path_of(dir.filePath("v.db").toStdString());
        auto tree = std::make_shared<DataStore>();
        tree->value_set_int("m_length3", 1000);
        auto& sql = SqliteShared::instance();
        VELMORA_SETUP(sql.buffer_label_write_datastore(path, "Buffer", "Tree", tree));
        VELMORA_SETUP(sql.buffer_label_write_list(path, "Buffer", "IndexOrder",
                                                  std::vector<std::pair<int32_t, int32_t>>(size_t(entries), {3, 4})));
        const auto v = open(path);
        // The total comes from the length of IndexOrder times m_length3; repeated pairs count in
        // full and no stored trace is needed.
        EXPECT_EQ(v->m_samples, entries * 1000);
        EXPECT_EQ(v->m_memory != nullptr, entries * 1000 < 1000000000);
        // The mask is filled from the list in both cases, also when the samples stay on disk.
        EXPECT_TRUE(v->m_valid_mask->get(3, 4));
    }
}

TEST(Partial3D_Disk, OpenedExtentsAndCountsAreBounded)
{
    struct Case {
        const char* name;
        int32_t max1;
        int32_t length3;
        const char* report;  // null: no report, the default extent
    };
    const Case cases[] = {
        {"no Tree", 0, 0, nullptr},
        {"huge extent", 2000000000, 10, "bad extent"},
        {"huge length", 10, 2000000000, "bad m_length3"},
        {"negative length", 10, -5, "bad m_length3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const RootPath path = VelmoraAppData::root_path_of(dir.filePath("v.db").toStdString());
        auto& sql = SqliteShared::instance();
        // Without a report the Tree label is left out altogether, so the volume falls back to its
        // default extent; the row below is still written, so the database exists.
        if (c.report) {
            auto tree = std::make_shared<DataStore>();
            tree->value_set_int("m_min1", 0);
            tree->value_set_int("m_max1", c.max1);
            tree->value_set_int("m_length3", c.length3);
            VELMORA_SETUP(sql.buffer_label_write_datastore(path, "Buffer", "Tree", tree));
        }
        // One stored row, readable whatever the extent says.
        auto row = std::make_shared<Buffer>(100);
        // The row repeats its two indexes ahead of the array record, matching the ID1 and ID2
        // values passed to the write.
        row->putInt32(2);
        row->putInt32(3);
        trace(2, 3, 10)->serialize(row);
        VELMORA_SETUP(sql.buffer_twoint_write(path, "Traces", 2, 3, row));
        Tarnwick::Test::Reports reports;
        const auto v = open(path);
        if (!c.report) {
            EXPECT_TRUE(reports.messages().empty());
            EXPECT_EQ(v->m_max1, 10);
            EXPECT_EQ(v->m_max2, 10);
            EXPECT_EQ(v->m_length3, 0);
            ASSERT_TRUE(v->m_memory);
            // The default extent 0 to 10 includes both ends, which makes 11 inlines.
            EXPECT_EQ(v->m_memory->length1(), 11);
            continue;
        }
        EXPECT_TRUE(reports.any(c.report));
        // A rejected extent or length prevents the memory copy but not the reading: the row at (2,
        // 3) still comes from the database, with -239 as its last sample.
        EXPECT_FALSE(v->m_memory);
        const auto read = v->read_traces(0, 5, 0, 5);
        ASSERT_EQ(read->m_list.size(), 1u);
        EXPECT_EQ(read->m_list[0]->samples->m_data[9], sampleOf(2, 3, 9));
    }
}

TEST(Partial3D_Disk, RowsThatAreNoTraceRecordsAreLeftOut)
{
    std::vector<std::shared_ptr<Buffer>> rows;
    auto good = std::make_shared<Buffer>(100);
    good->putInt32(1);
    good->putInt32(2);
    trace(1, 2, 4)->serialize(good);
    auto cut = std::make_shared<Buffer>(16);
    cut->putInt32(1);
    cut->putInt32(3);
    cut->putInt32(Array_Float_1D::kMagic);
    // The 16 byte row is used up by the two indexes, the magic and this count, so no sample
    // follows; the count has to be checked against the bytes left before values are read.
    cut->putInt32(1000000);  // more values than the row holds
    // Beside the cut row there is one of 4 bytes, too short for two indexes, and a null pointer.
    rows = {good, cut, std::make_shared<Buffer>(4), nullptr};
    Tarnwick::Test::Reports reports;
    const Partial3D_Disk_List list(rows, false);
    ASSERT_EQ(list.m_list.size(), 1u);
    EXPECT_EQ(list.m_list[0]->index2, 2);
    // Three rows are dropped, yet a single message comes out.
    EXPECT_EQ(reports.messages().size(), 1u);
}
