/*
 * Sorts a handful of made-up seismic traces into midpoint bins, writes them to a temporary folder
 * and checks both the bytes on disk and the gathers read back. Traces go in through addGather,
 * flush and final_sort, and a second manager made from the folder path alone then answers
 * gather(BinX, BinY). The byte helpers below restate the file layout independently, so a change of
 * format shows up here even when writer and reader still agree with each other. The last test
 * harms one part of a finished folder at a time and expects the whole sort to be refused with a
 * message naming that part. Folder access runs through the one VelmoraFileSystem instance, whose
 * data roots are shared state that a test must put back.
 */
#include "data/Seismic/cmpsortmanager.h"

#include "data/Gather/gather.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/data/Seismic/offset_sort_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// One input trace with its identifiers, the midpoint it should have and its samples. The samples
// may differ in length from trace to trace, which the resampling test uses.
struct CmpTrace {
    int64_t counter;
    int32_t connection;
    int32_t shot;
    int32_t station;
    double midX;
    double midY;
    std::vector<float> samples;
};

// One gather of the traces, the shot at the origin and the station at twice
// the midpoint.
std::shared_ptr<Gather> cmpGather(const std::vector<CmpTrace>& traces, float dt = 2.0f)
{
    std::vector<std::vector<float>> s;
    for (const auto& t : traces) s.push_back(t.samples);
    auto g = gatherOfSamples(s, dt);
    std::vector<double> counter, connection, shot, station, x, y, zero;
    for (const auto& t : traces) {
        // All header columns travel as doubles. A double holds whole numbers exactly up to 2 to
        // the power 53, so the small 64-bit counters here lose nothing.
        counter.push_back(static_cast<double>(t.counter));
        connection.push_back(t.connection);
        shot.push_back(t.shot);
        station.push_back(t.station);
        // With the shot at 0 the midpoint is half the station coordinate: trace D with midX 19
        // gets a station at 38, and (0 + 38) / 2 gives 19 again.
        x.push_back(2 * t.midX);
        y.push_back(2 * t.midY);
        zero.push_back(0.0);
    }
    setHeaderValues(*g, "Trace", "Counter", counter, 3);
    setHeaderValues(*g, "Trace", "ConnectionID", connection, 3);
    setHeaderValues(*g, "Shot", "ShotID", shot, 1);
    setHeaderValues(*g, "Station", "StationID", station, 1);
    setHeaderValues(*g, "Shot", "Easting", zero);
    setHeaderValues(*g, "Shot", "Northing", zero);
    setHeaderValues(*g, "Station", "Easting", x);
    setHeaderValues(*g, "Station", "Northing", y);
    return g;
}

// Pads a short list of leading samples with zeros to the 6 samples of the sort. A longer list
// would be cut to 6 by the resize.
std::vector<float> six(std::initializer_list<float> head)
{
    std::vector<float> s(head);
    s.resize(6, 0.0f);
    return s;
}

// Five traces of 6 samples on a grid of spacing 10 at the origin: A in bin
// (0, 0) (midpoint u = -0.5), B in (-1, 0) (u = -1.5), then C and D in (1,
// 2) and E in (1, 0), which arrives last but sorts first in its column.
std::vector<CmpTrace> fiveTraces()
{
    // The expected bins follow from dividing the midpoint by 10 and dropping the fraction toward
    // zero: -0.5 gives 0, -1.5 gives -1, and D at (19, 29) gives (1, 2). Rounding down would put A
    // in column -1, and rounding to nearest would put D in (2, 3), so these positions tell the
    // rules apart. C and D share a bin, and the counter of D is lower than that of C, so an order
    // by counter would differ from the order of arrival.
    return {{5, 2, 100, 200, -5.0, 3.0, six({1, -2})},
            {6, 2, 100, 201, -15.0, 0.0, six({4, 1})},
            {7, 3, 101, 202, 10.0, 20.0, six({0, 8})},
            {3, 3, 101, 203, 19.0, 29.0, six({})},  // all zero
            {8, 3, 101, 204, 10.0, 0.0, six({16})}};
}

std::shared_ptr<ModelGrid> grid()
{
    auto g = std::make_shared<ModelGrid>();
    g->setup(0.0, 0.0, 10.0, 0.0, 100, 100);
    return g;
}

// The fields of one stored trace as the tests expect them. The codes may be given without their
// trailing zeros, since cmpRecordBytes pads them.
struct CmpRecord {
    int64_t counter;
    int32_t connection, shot, station, binX, binY;
    float scale;
    std::vector<int16_t> codes;
};

// Builds one record in little-endian order: 44 bytes of header, then 10 codes of 2 bytes, together
// 64. BinX lies at byte 28 and BinY at byte 32, which the test with a foreign bin relies on when
// it patches a single byte.
std::string cmpRecordBytes(const CmpRecord& r)
{
    std::string out;
    putLE<int32_t>(out, 73773734);
    putLE<int32_t>(out, 1000);
    putLE<int64_t>(out, r.counter);
    for (int32_t v : {r.connection, r.shot, r.station, r.binX, r.binY}) putLE<int32_t>(out, v);
    std::vector<int16_t> codes = r.codes;
    // Six samples occupy ten stored codes, and the count written next is the padded 10, not 6. The
    // true count of samples is kept in the description file.
    codes.resize(10, 0);
    putLE<int32_t>(out, 10);
    putLE<float>(out, r.scale);
    for (int16_t c : codes) putLE<int16_t>(out, c);
    return out;
}

std::string fileText(const std::string& path)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const auto b = fs.buffer_read_file(VelmoraAppData::root_path_of(path));
    // The length is passed explicitly because the files hold zero bytes, at which a string made
    // from the pointer alone would end.
    return std::string(reinterpret_cast<const char*>(b->data()),
                       static_cast<size_t>(fs.file_size(VelmoraAppData::root_path_of(path))));
}

// Builds a column's index: the count of rows, then a (BinY, byte offset) pair for each row, then a
// (BinY, record count) pair for each row. A pair takes 12 bytes, so n rows need 4 + 24n bytes: 28
// for one row and 52 for two. Both lists must have the same length, as the count is written once,
// from the offsets.
std::string sortFileBytes(const std::vector<std::pair<int32_t, int64_t>>& offsets,
                          const std::vector<std::pair<int32_t, int64_t>>& counts)
{
    std::string out;
    putLE<int32_t>(out, static_cast<int32_t>(offsets.size()));
    for (const auto& [y, v] : offsets) {
        putLE<int32_t>(out, y);
        putLE<int64_t>(out, v);
    }
    for (const auto& [y, v] : counts) {
        putLE<int32_t>(out, y);
        putLE<int64_t>(out, v);
    }
    return out;
}

class CmpSort : public ::testing::Test {
protected:
    // The sort gets a subfolder of the temporary directory, so the directory itself can serve as
    // data root and the subfolder can be removed and built again.
    std::string folder() const { return m_root.path().toStdString() + "/cmp"; }
    // The five traces sorted into the folder, in two gathers with a flush
    // between them.
    bool build(std::vector<CmpTrace> traces = fiveTraces())
    {
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder())));
        // GoogleTest allows one capture of stdout at a time, so neither build nor opened may be
        // called while a test is capturing by itself.
        testing::internal::CaptureStdout();
        CmpSortManager sort(VelmoraAppData::root_path_of(folder()), grid(), 6, 2.0f, 0.0f);
        const std::vector<CmpTrace> head(traces.begin(), traces.begin() + 2);
        const std::vector<CmpTrace> tail(traces.begin() + 2, traces.end());
        sort.addGather(cmpGather(head));
        sort.flush(0);
        sort.addGather(cmpGather(tail));
        sort.flush(0);
        const bool done = sort.final_sort();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(sort.BytesPerTrace, 64);  // 6 samples are stored as 10
        return done;
    }
    // Opens the folder with a manager that has seen none of the traces, so what it returns can
    // come only from the files.
    std::shared_ptr<CmpSortManager> opened()
    {
        testing::internal::CaptureStdout();
        auto sort = std::make_shared<CmpSortManager>(VelmoraAppData::root_path_of(folder()));
        testing::internal::GetCapturedStdout();
        return sort;
    }
    QTemporaryDir m_root;
};

}  // namespace

TEST_F(CmpSort, FolderIsWrittenByteForByte)
{
    ASSERT_TRUE(build());
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::vector<std::string> files;
    fs.file_list(VelmoraAppData::root_path_of(folder()), "", files);
    // A column's file name carries 10000000 + BinX, so column -1 becomes 9999999 and no name needs
    // a minus sign. The names compare as text, which puts column -1 after column 1.
    EXPECT_EQ(files, (std::vector<std::string>{"BinX_10000000.data", "BinX_10000000.sort", "BinX_10000001.data",
                                               "BinX_10000001.sort", "BinX_9999999.data", "BinX_9999999.sort",
                                               "Description.file"}));

    // Trace A: peak 2 gives scale 16000, codes 16000 and -32000, padded to 10.
    EXPECT_EQ(bytesToHex(reinterpret_cast<const uint8_t*>(fileText(folder() + "/BinX_10000000.data").data()), 64),
              bytesToHex(hexToBytes("a6b26504 e8030000 0500000000000000 02000000 64000000 c8000000"
                                    "00000000 00000000 0a000000 00007a46 803e0083"
                                    "00000000 00000000 00000000 00000000")
                             .data(),
                         64));
    // Peak 4 gives the scale 32000 / 4 = 8000, so the samples 4 and 1 are stored as 32000 and
    // 8000.
    EXPECT_EQ(fileText(folder() + "/BinX_9999999.data"), cmpRecordBytes({6, 2, 100, 201, -1, 0, 8000.0f, {32000, 8000}}));
    // Column 1 ordered by BinY; C and D keep their order of arrival. The
    // all-zero trace D has scale 3.2e11.
    EXPECT_EQ(fileText(folder() + "/BinX_10000001.data"),
              cmpRecordBytes({8, 3, 101, 204, 1, 0, 2000.0f, {32000}}) +
                  cmpRecordBytes({7, 3, 101, 202, 1, 2, 4000.0f, {0, 32000}}) +
                  cmpRecordBytes({3, 3, 101, 203, 1, 2, 3.2e11f, {}}));
    // Row 0 starts at byte 0 with one record, so row 2 starts at byte 64 with two. Row 1 has no
    // traces and gets no entry.
    EXPECT_EQ(fileText(folder() + "/BinX_10000001.sort"), sortFileBytes({{0, 0}, {2, 64}}, {{0, 1}, {2, 2}}));
    EXPECT_EQ(fileText(folder() + "/BinX_9999999.sort"), sortFileBytes({{0, 0}}, {{0, 1}}));

    auto d = fs.dataStore_read(VelmoraAppData::root_path_of(folder() + "/Description.file"));
    // The description keeps numbers as text, so the comparison also fixes the six decimals. The
    // default "?" makes an absent key fail.
    const std::vector<std::pair<const char*, const char*>> values = {
        {"MinBinX", "-1"},         {"MaxBinX", "1"},          {"MinBinY", "0"},
        {"MaxBinY", "2"},          {"SamplesPerTrace", "6"},  {"BytesPerTrace", "64"},
        {"SampleInterval", "2.000000"}, {"MinTime", "0.000000"}};
    for (const auto& [key, value] : values) EXPECT_EQ(d->value_get(key, "?"), value) << key;
    // The grid is stored inside the description, which is what lets a sort be opened from its
    // folder alone.
    ModelGrid stored(d->buffer_get("Grid"));
    EXPECT_DOUBLE_EQ(stored.m_nodeSpacingH, 10.0);
}

TEST_F(CmpSort, BinsReadBackAsGathers)
{
    ASSERT_TRUE(build());
    auto sort = opened();
    // One column for each BinX that received traces: -1, 0 and 1.
    EXPECT_EQ(sort->m_columns.size(), 3u);
    auto g = sort->gather(1, 2);
    ASSERT_EQ(g->traceCount(), 2);
    // Counter 7 before 3 shows that reading keeps the order of arrival within a bin.
    EXPECT_EQ(headerValues(*g, "Trace", "Counter"), (std::vector<double>{7, 3}));
    EXPECT_EQ(headerValues(*g, "Trace", "ConnectionID"), (std::vector<double>{3, 3}));
    EXPECT_EQ(headerValues(*g, "Trace", "StationID"), (std::vector<double>{202, 203}));
    EXPECT_EQ(headerValues(*g, "Station", "StationID"), (std::vector<double>{202, 203}));
    EXPECT_EQ(headerValues(*g, "Shot", "ShotID"), (std::vector<double>{101, 101}));
    EXPECT_EQ(headerValues(*g, "Trace", "BinX"), (std::vector<double>{1, 1}));
    EXPECT_EQ(headerValues(*g, "Trace", "BinY"), (std::vector<double>{2, 2}));
    EXPECT_FLOAT_EQ(g->m_sampleInterval, 2.0f);
    // The four padding codes are dropped on reading, and 32000 / 4000 gives exactly 8 back.
    EXPECT_EQ(samplesOf(*g, 0), six({0, 8}));  // 6 samples again
    EXPECT_EQ(samplesOf(*g, 1), six({}));
    EXPECT_EQ(g->m_options->value_get("Plane", ""), "CMP");

    EXPECT_EQ(sort->gather(-1, 0)->traceCount(), 1);
    // Trace A's second code is -32000 at scale 16000, hence -2.
    EXPECT_NEAR(samplesOf(*sort->gather(0, 0), 0)[1], -2.0f, 1e-3);
    // A row without traces in an existing column, and an inline outside
    // the sort: empty, still named.
    for (const auto& [inl, xl] : std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {7, 0}}) {
        auto empty = sort->gather(inl, xl);
        EXPECT_EQ(empty->traceCount(), 0);
        EXPECT_EQ(empty->m_options->value_get("Plane", ""), "CMP");
        EXPECT_EQ(empty->m_options->value_get("Inline", ""), std::to_string(inl));
        EXPECT_EQ(empty->m_options->value_get("Crossline", ""), std::to_string(xl));
    }
}

TEST_F(CmpSort, RebuildingInTheSameFolderStartsFromNone)
{
    ASSERT_TRUE(build());
    const std::string stray = folder() + "/BinX_notes.data";
    // The name has the prefix and the extension of a column file but no number, so the second
    // build must leave it alone while it replaces the real columns.
    writeBytes(stray, "kept");
    ASSERT_TRUE(build());
    // Records appended to the earlier columns would give 4 traces here and 384 bytes in the file
    // below.
    EXPECT_EQ(opened()->gather(1, 2)->traceCount(), 2);
    EXPECT_EQ(VelmoraFileSystem::instance().file_size(VelmoraAppData::root_path_of(folder() + "/BinX_10000001.data")),
              3 * 64);
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(stray)));
}

TEST_F(CmpSort, SortWithoutTracesHasNoColumns)
{
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder())));
    testing::internal::CaptureStdout();
    {
        CmpSortManager sort(VelmoraAppData::root_path_of(folder()), grid(), 6, 2.0f, 0.0f);
        // A gather without traces must be accepted and add nothing. final_sort follows without any
        // flush and still has to write the description.
        sort.addGather(std::make_shared<Gather>());
        EXPECT_TRUE(sort.final_sort());
    }
    testing::internal::GetCapturedStdout();
    auto d = VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(folder() + "/Description.file"));
    // The range stays inverted, with the largest 32-bit integer as minimum and the smallest as
    // maximum. No bin lies within it, so a reader must take it as empty.
    EXPECT_EQ(d->value_get("MinBinX", ""), "2147483647");
    EXPECT_EQ(d->value_get("MaxBinX", ""), "-2147483648");
    auto sort = opened();
    EXPECT_TRUE(sort->m_columns.empty());
    EXPECT_EQ(sort->gather(0, 0)->traceCount(), 0);
}

TEST_F(CmpSort, GathersOfOtherSamplingAreResampledWhole)
{
    // The first trace decides: 40 samples at 2 ms shifted by 2 ms, in a sort
    // of 20 samples at 4 ms. Output sample k lies at 4k ms.
    std::vector<float> ramp(40), shortRamp(20);
    for (size_t j = 0; j < ramp.size(); ++j) ramp[j] = static_cast<float>(j);
    for (size_t j = 0; j < shortRamp.size(); ++j) shortRamp[j] = static_cast<float>(j);
    // Both traces have their midpoint at the origin and land in bin (0, 0), in the order given
    // here.
    auto g = cmpGather({{1, 1, 1, 1, 0, 0, ramp}, {2, 1, 1, 2, 0, 0, shortRamp}});
    // The shift delays the first trace by 2 ms: output time 4k ms reads input time 4k - 2 ms,
    // which is sample 2k - 1. For k = 19 that is sample 37, still within the 40.
    g->getTrace(0, false)->m_timeShift = 2.0f;
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder())));
    testing::internal::CaptureStdout();
    {
        CmpSortManager sort(VelmoraAppData::root_path_of(folder()), grid(), 20, 4.0f, 0.0f);
        sort.addGather(g);
        sort.flush(0);
        EXPECT_TRUE(sort.final_sort());
    }
    testing::internal::GetCapturedStdout();
    auto out = opened()->gather(0, 0);
    ASSERT_EQ(out->traceCount(), 2);
    const auto shifted = samplesOf(*out, 0);
    const auto second = samplesOf(*out, 1);
    ASSERT_EQ(shifted.size(), 20u);
    EXPECT_NEAR(shifted[0], 0.0f, 0.01f);  // before the trace's first sample
    for (size_t k = 1; k < 20; ++k) EXPECT_NEAR(shifted[k], 2.0f * k - 1.0f, 0.02f) << k;
    // The second trace matches the sort's count but is resampled with its gather.
    for (size_t k = 0; k < 10; ++k) EXPECT_NEAR(second[k], 2.0f * k, 0.02f) << k;
}

// The folder opens as its declared kind: each part missing, of another
// length than its index or description implies, zero-filled, of another
// magic, a folder or a link out in its place makes the whole sort damaged,
// naming the part; a record found damaged by a later read does the same.
// Nothing is reported by the sort itself: its reader tells the damage.
TEST_F(CmpSort, ADamagedPartMakesTheWholeSortDamagedNamingIt)
{
    QTemporaryDir outside(QString::fromStdString(systemTempPath()) + "/velmora_outside_XXXXXX");
    // The sort's folder lies in a data root, the link's target outside it.
    VelmoraFileSystem::instance().data_roots_set({m_root.path().toStdString()});
    const auto cut = [](const std::string& path, size_t n) { writeBytes(path, fileText(path).substr(0, n)); };
    // Keeps the length and clears the content, so a comparison of file sizes alone does not notice
    // it.
    const auto zeroed = [](const std::string& path) { writeBytes(path, std::string(fileText(path).size(), '\0')); };
    // Changes one value and saves the description as a proper record again, so that the value
    // itself is what has to be rejected.
    const auto described = [](const std::string& f, const char* key, int32_t value) {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        const RootPath path = VelmoraAppData::root_path_of(f + "/Description.file");
        auto d = fs.dataStore_read(path);
        d->value_set_int(key, value);
        VELMORA_SETUP(fs.dataStore_save(path, d));
    };
    const auto remove = [](const std::string& path) { QFile::remove(QString::fromStdString(path)); };
    // One way to harm a finished folder, with the text expected right after the sort's name in the
    // damage message.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
        const char* named;    // empty: whole
        bool later = false;   // found by reading bin (1, 2), not at the opening
    };
    const std::string d1 = "/BinX_10000001.data", s1 = "/BinX_10000001.sort";
    const std::vector<Case> cases = {
        {"whole", [](const std::string&) {}, ""},
        {"a file of the user's beside the columns",
         [](const std::string& f) { writeBytes(f + "/BinX_notes.data", "kept"); }, ""},
        {"data cut by one byte", [&](const std::string& f) { cut(f + d1, 3 * 64 - 1); },
         "BinX_10000001.data holds 191 bytes, its index says 192 (3 records)"},
        {"data longer", [&](const std::string& f) { writeBytes(f + d1, fileText(f + d1) + std::string(64, 'x')); },
         "BinX_10000001.data holds 256 bytes, its index says 192 (3 records)"},
        {"data zero-filled", [&](const std::string& f) { zeroed(f + d1); },
         "BinX_10000001.data has a record 0 of row 2 that is of another magic", true},
        {"data of another record's bin",
         [&](const std::string& f) {
             std::string bytes = fileText(f + d1);
             // Byte 64 skips the record of row 0, and 32 is the place of BinY in a record. Writing
             // 7 over the low byte of 2 turns the bin into (1, 7).
             bytes[64 + 32] = 7;  // record 1, the first of row 2, says BinY 7
             writeBytes(f + d1, bytes);
         },
         "BinX_10000001.data has a record 0 of row 2 that is of bin (1, 7)", true},
        {"data a folder",
         [&](const std::string& f) {
             remove(f + d1);
             QDir().mkpath(QString::fromStdString(f + d1));
         },
         "BinX_10000001.data is a folder, not a file"},
        {"data a link out",
         [&](const std::string& f) {
             const std::string target = outside.path().toStdString() + "/column.data";
             // The linked file has the right bytes, so only its place outside the data root can be
             // the complaint.
             writeBytes(target, fileText(f + d1));
             remove(f + d1);
             VELMORA_SETUP(::symlink(target.c_str(), (f + d1).c_str()) == 0);
         },
         "BinX_10000001.data is reached through a link out of the data root"},
        {"data missing", [&](const std::string& f) { remove(f + d1); }, "BinX_10000001.sort has no BinX_10000001.data"},
        {"index missing", [&](const std::string& f) { remove(f + s1); }, "BinX_10000001.data has no BinX_10000001.sort"},
        {"index zero-filled", [&](const std::string& f) { zeroed(f + s1); },
         "BinX_10000001.sort holds 52 bytes, its count of rows (0) says 4"},
        {"index cut", [&](const std::string& f) { cut(f + s1, 20); },
         "BinX_10000001.sort holds 20 bytes, its count of rows (2) says 52"},
        {"index row placed past its data",
         [](const std::string& f) { writeBytes(f + "/BinX_10000001.sort", sortFileBytes({{0, 0}, {2, 128}}, {{0, 1}, {2, 2}})); },
         "BinX_10000001.sort places row 1 (BinY 2) at byte 128, not 64"},
        {"index row outside the description",
         [](const std::string& f) { writeBytes(f + "/BinX_10000001.sort", sortFileBytes({{0, 0}, {9, 64}}, {{0, 1}, {9, 2}})); },
         "BinX_10000001.sort has row 1 (BinY 9) outside the description's 0 .. 2"},
        {"a column outside the description",
         [](const std::string& f) {
             // Index and data agree with each other, one row and one record, so BinX 5 is the only
             // thing wrong at the opening.
             writeBytes(f + "/BinX_10000005.sort", sortFileBytes({{0, 0}}, {{0, 1}}));
             writeBytes(f + "/BinX_10000005.data", fileText(f + "/BinX_9999999.data"));
         },
         "BinX_10000005.sort is a column outside the description's -1 .. 1"},
        {"description missing", [&](const std::string& f) { remove(f + "/Description.file"); },
         "Description.file is missing"},
        {"description zero-filled", [&](const std::string& f) { zeroed(f + "/Description.file"); },
         "Description.file is not a whole record"},
        {"description of bins past any sort",
         [&](const std::string& f) { described(f, "MaxBinY", 2000000000); },
         "Description.file claims bins -1 .. 1 by 0 .. 2000000000, more than a sort holds"},
        {"description of another record length",
         [&](const std::string& f) { described(f, "BytesPerTrace", 63); },
         "Description.file claims records of 63 bytes for 6 samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Damage such as a folder or a link in place of a file must not reach the next case, so
        // every case starts from a newly built folder.
        VelmoraFileSystem::instance().dir_remove(VelmoraAppData::root_path_of(folder()));
        ASSERT_TRUE(build());
        c.damage(folder());
        // Created after the damage is done, so that it collects only what opening and reading
        // report.
        Reports reports;
        auto sort = opened();
        EXPECT_EQ(sort->whole(), !*c.named || c.later) << sort->damage_text();
        // This read has to come before the checks of the damage below, because the cases marked
        // later are found by it.
        auto g = sort->gather(1, 2);
        EXPECT_EQ(g->m_options->value_get("Plane", ""), "CMP");
        EXPECT_TRUE(reports.messages().empty()) << reports.messages().front();
        if (!*c.named) {
            EXPECT_TRUE(sort->whole()) << sort->damage_text();
            EXPECT_EQ(g->traceCount(), 2);
            EXPECT_EQ(sort->gather(-1, 0)->traceCount(), 1);
            continue;
        }
        EXPECT_EQ(g->traceCount(), 0);
        // The files of column -1 are untouched in most cases, yet the bin must come back empty.
        EXPECT_EQ(sort->gather(-1, 0)->traceCount(), 0) << "a damaged sort gives no bin";
        ASSERT_FALSE(sort->whole());
        // One line, naming the sort and the part.
        const std::string line = "CMP sort " + folder() + ": " + c.named;
        EXPECT_EQ(sort->damage_text().substr(0, line.size()), line) << sort->damage_text();
        EXPECT_EQ(sort->damage_text().find("; "), std::string::npos) << sort->damage_text();
    }
    // The roots are held by the single file system instance and would otherwise stay in force for
    // the tests that follow.
    VelmoraFileSystem::instance().data_roots_set({});
}
