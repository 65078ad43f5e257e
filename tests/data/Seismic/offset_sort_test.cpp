/*
 * Checks how offset sorts are read, judged for damage and built. A sort is a folder with one
 * Bin_N.data file of equal-length records for each bin that has traces, plus a description holding
 * bin size, bin count and the fold of each bin. The reading tests start from a folder that SetUp()
 * writes and then damage or redescribe it; the building tests send gathers through buildSort() and
 * compare the files with expected records. Reader and builder are the same class, told apart by
 * constructor, and a build counts only once finish() has returned true.
 */
#include "data/Seismic/offset_sort.h"

#include "data/Gather/gather.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "tests/data/Gather/gather_testing.h"
#include "tests/data/Seismic/dxdy_testing.h"
#include "tests/data/Seismic/offset_sort_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Returns a string so that file content can be compared directly with, and joined to, what
// offsetRecordBytes() gives. The explicit length keeps zero bytes, which would end a plain C
// string.
std::string fileBytesOf(const std::string& path)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const auto b = fs.buffer_read_file(VelmoraAppData::root_path_of(path));
    return std::string(reinterpret_cast<const char*>(b->data()),
                       static_cast<size_t>(fs.file_size(VelmoraAppData::root_path_of(path))));
}

// Stored 16-bit values, not samples: the reader divides them by the record's scale. Padded with
// zeros to the 10 samples of a record.
std::vector<int16_t> codes(std::initializer_list<int16_t> head)
{
    std::vector<int16_t> c(head);
    c.resize(10, 0);
    return c;
}

// Bin size 20 up to 2000 (101 bins), 10 samples at 2 ms: two traces in bin 1
// (20 .. 40), one in bin 2 and one in the last bin, 100 (2000 .. 2020).
class OffsetSortTest : public ::testing::Test {
protected:
    std::string folder() const { return m_root.path().toStdString() + "/sort"; }
    void SetUp() override
    {
        // Each record gives counter, shot, station, bin, connection, scale and codes. The bin is
        // repeated inside the record, which lets a reader notice one that lies in the wrong file.
        // The damage test calls SetUp() again to get an intact folder back.
        writeOffsetSort(folder(), 20.0, 2000.0, 10, 2.0f,
                        {{1,
                          {{7, 1000, 2000, 1, 1001, 1000.0f, codes({1000, -500, 250})},
                           {3, 1001, 2002, 1, 1000, 2000.0f, codes({0, 4000})}}},
                         {2, {{5, 1000, 2001, 2, 1000, 1000.0f, codes({10})}}},
                         {100, {{9, 1001, 2000, 100, 1002, 1000.0f, codes({-1000})}}}});
    }
    QTemporaryDir m_root;
};

}  // namespace

TEST_F(OffsetSortTest, FoldTableHasOneRowPerBin)
{
    Offset_Sort sort("near", VelmoraAppData::root_path_of(folder()));
    ASSERT_TRUE(sort.m_ok);
    EXPECT_EQ(sort.OffsetBinCount, 101);
    Table& t = *sort.m_foldTable;
    EXPECT_EQ(t.m_name, "Fold");
    ASSERT_EQ(t.row_count(), 101);
    const int32_t lo = t.column_index("Minimum offset", -1);
    const int32_t hi = t.column_index("Maximum offset", -1);
    const int32_t fold = t.column_index("Fold", -1);
    // column_index() gives the passed -1 for a name it does not find, so the smallest of the three
    // shows whether one is missing before they are used as indexes.
    ASSERT_GE(std::min({lo, hi, fold}), 0);
    // Row i covers i x 20 to (i + 1) x 20, so row 2 is 40 to 60 and the last row, 100, ends at
    // 2020, beyond the maximum offset of 2000. Bins without traces keep their row, with fold 0.
    EXPECT_DOUBLE_EQ(t.getDouble(2, lo), 40.0);
    EXPECT_DOUBLE_EQ(t.getDouble(2, hi), 60.0);
    EXPECT_EQ(t.getInt64(2, fold), 1);
    EXPECT_EQ(t.getInt64(1, fold), 2);
    EXPECT_EQ(t.getInt64(0, fold), 0);
    EXPECT_DOUBLE_EQ(t.getDouble(100, hi), 2020.0);
}

TEST_F(OffsetSortTest, GatherReadsTheBinOfTheOffset)
{
    Offset_Sort sort("near", VelmoraAppData::root_path_of(folder()));
    // 35 / 20 = 1.75 is cut to bin 1. Offset bins truncate, unlike DX/DY cells, which round to the
    // nearest. The traces come in file order, so counter 7 stands before 3.
    auto g = sort.gather(35.0);
    ASSERT_EQ(g->traceCount(), 2);
    EXPECT_FLOAT_EQ(g->m_sampleInterval, 2.0f);
    EXPECT_EQ(g->m_samplesPerTrace, 10);
    EXPECT_EQ(g->getHeaderInt64(0, "Trace", "Counter"), 7);
    EXPECT_EQ(g->getHeaderInt64(0, "Trace", "ShotID"), 1000);
    EXPECT_EQ(g->getHeaderInt64(0, "Trace", "StationID"), 2000);
    EXPECT_EQ(g->getHeaderInt64(0, "Trace", "ConnectionID"), 1001);
    EXPECT_EQ(g->getHeaderInt64(1, "Trace", "ConnectionID"), 1000);
    const float* s = g->getTrace(0, false)->getSamples()->m_data;
    // A sample is code / scale: 1000, -500 and 250 over 1000 give 1, -0.5 and 0.25. The second
    // trace has its own scale, so 4000 / 2000 = 2.
    EXPECT_FLOAT_EQ(s[0], 1.0f);
    EXPECT_FLOAT_EQ(s[1], -0.5f);
    EXPECT_FLOAT_EQ(s[2], 0.25f);
    EXPECT_FLOAT_EQ(g->getTrace(1, false)->getSamples()->m_data[1], 2.0f);
    EXPECT_FLOAT_EQ(g->getTrace(1, false)->m_sampleInterval, 2.0f);

    // Bin edges: truncation, the last bin, and offsets past it.
    struct Case {
        double offset;
        int32_t traces;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 40 / 20 = 2 opens bin 2, and 2019.9 still falls into bin 100, while 2020 would be bin 101
    // and lies outside the 101 bins. Negative, NaN and huge offsets must give an empty gather and
    // not a bin index.
    for (const Case& c : std::vector<Case>{{40.0, 1}, {2019.9, 1}, {2020.0, 0}, {-30.0, 0}, {nan, 0}, {1e300, 0}})
        EXPECT_EQ(sort.gather(c.offset)->traceCount(), c.traces) << c.offset;
}

// The folder opens as its declared kind: a bin file of another length than
// its fold, missing for a bin of traces, a folder, or past the bins, and a
// description that is no whole record or claims what no sort holds, make
// the whole sort damaged naming the part; a record found damaged by a later
// read does the same. A bin of fold 0 has no file and reads nothing.
TEST_F(OffsetSortTest, ADamagedPartMakesTheWholeSortDamagedNamingIt)
{
    {
        Reports reports;
        Offset_Sort sort("near", VelmoraAppData::root_path_of(folder()));
        EXPECT_TRUE(sort.whole()) << sort.damage_text();
        // 65 / 20 falls into bin 3, whose fold is 0. The absent file is normal there and must
        // neither be reported nor count as damage.
        EXPECT_EQ(sort.gather(65.0)->traceCount(), 0);
        EXPECT_EQ(sort.gather(30.0)->traceCount(), 2);
        EXPECT_TRUE(reports.messages().empty());
    }
    const OffsetRecord good{7, 1000, 2000, 1, 1000, 1000.0f, codes({1})};
    const std::string record = offsetRecordBytes(good);
    const std::string bin = folder() + "/Bin_1.data";
    // Returns an action to be run later by the case loop. The bytes are captured by value because
    // the argument is gone by then, while bin outlives the loop and is held by reference.
    const auto put = [&](const std::string& bytes) { return [&, bytes] { writeBytes(bin, bytes); }; };
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string said;
        bool later = false;  // found by reading bin 1, not at the opening
    };
    // The opening compares each file's length with its fold, here 2 x 60 = 120 bytes, and does not
    // look into the records. The cases marked true therefore keep that length: the record of 12
    // samples is 40 + 24 = 64 bytes, and 56 zero bytes fill it up to 120. Only reading bin 1 can
    // find them.
    const std::vector<Case> cases = {
        {"shortened by one byte", put(record + record.substr(0, record.size() - 1)),
         "Bin_1.data holds " + std::to_string(2 * record.size() - 1) + " bytes, its fold of 2 says " +
             std::to_string(2 * record.size())},
        {"missing", [&] { VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(bin)); },
         "description claims 2 traces in bin 1, and Bin_1.data is missing"},
        {"a folder",
         [&] {
             // The file has to go first, because a folder cannot be made while a file holds the
             // same name.
             VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(bin));
             QDir().mkpath(QString::fromStdString(bin));
         },
         "Bin_1.data is a folder, not a file"},
        {"a bin file past the bins", [&] { writeBytes(folder() + "/Bin_200.data", record); },
         "Bin_200.data is no bin of the sort's 101"},
        {"second record of another magic", put(record + offsetRecordBytes(good, 1234)),
         "Bin_1.data has a record 1 that is not one of bin 1's", true},
        {"a record of another bin", put(record + offsetRecordBytes({7, 1000, 2000, 2, 1000, 1000.0f, codes({1})})),
         "Bin_1.data has a record 1 that is not one of bin 1's", true},
        {"record of more samples than the sort's traces",
         put(offsetRecordBytes({7, 1000, 2000, 1, 1000, 1.0f, std::vector<int16_t>(12, 0)}) + std::string(56, '\0')),
         "Bin_1.data has a record 0 that is not one of bin 1's", true},
        {"description zero-filled",
         [&] { writeBytes(folder() + "/description", std::string(fileBytesOf(folder() + "/description").size(), '\0')); },
         "description is not a whole record"},
        {"description missing",
         [&] { VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(folder() + "/description")); },
         "description is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the damage of the previous case, including an extra bin file or a folder in
        // place of one, which writing the sort again would not clear.
        VelmoraFileSystem::instance().dir_remove(VelmoraAppData::root_path_of(folder()));
        SetUp();
        c.damage();
        testing::internal::CaptureStdout();
        Offset_Sort sort("near", VelmoraAppData::root_path_of(folder()));
        // Checked before the first gather(), since reading bin 1 is what turns the later cases
        // from whole to damaged. For the other cases the damage has to be known already at this
        // point.
        EXPECT_EQ(sort.whole(), c.later) << sort.damage_text();
        EXPECT_EQ(sort.gather(30.0)->traceCount(), 0);
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(sort.whole());
        EXPECT_FALSE(sort.m_ok);
        const std::string line = "offset sort " + folder() + ": " + c.said;
        // Only the start is compared, since some cases may say more after the part that is named.
        EXPECT_EQ(sort.damage_text().substr(0, line.size()), line) << sort.damage_text();
        EXPECT_EQ(sort.damage_text().find("; "), std::string::npos) << sort.damage_text();
    }
}

TEST_F(OffsetSortTest, DescriptionDecidesTheBins)
{
    // Three bins keep a fold array of 10 counts; the count stays 3 (the
    // files of the bins past them go with the old description).
    for (const char* past : {"/Bin_2.data", "/Bin_100.data"})
        VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(folder() + past));
    // The bins follow from the description alone: 700 / 300 is cut to 2, which makes 3 bins.
    // Bin_1.data with its two traces still fits the fold given for bin 1, so the sort remains
    // whole.
    writeOffsetDescription(folder(), 300.0, 700.0, 3, 10, 2.0f, {0, 2, 0});
    {
        Offset_Sort sort("near", VelmoraAppData::root_path_of(folder()));
        EXPECT_TRUE(sort.m_ok) << sort.damage_text();
        EXPECT_EQ(sort.OffsetBinCount, 3);
        EXPECT_EQ(sort.m_fold->length, 10u);
        EXPECT_EQ(sort.m_foldTable->row_count(), 3);
        // The upper end of the last bin, (2 + 1) x 300 = 900. The fold array's length of 10 must
        // not be taken for the number of rows.
        EXPECT_DOUBLE_EQ(sort.m_foldTable->getDouble(2, 1), 900.0);
    }

    // Descriptions that claim what no sort holds open without bins, damaged.
    struct Case {
        const char* what;
        int32_t binCount;
        int32_t samples;
        double binSize;
        const char* said;
    };
    // Each case changes one value that later sizes or divisions rest on: 5000000 bins against a
    // fold array of 10 counts, a bin size of 0, and records shorter than the least of 10 samples.
    // The sort must refuse them before using them, and so shows no rows.
    for (const Case& c : std::vector<Case>{{"more bins than folds", 5000000, 10, 20.0, "description claims 5000000 bins"},
                                           {"bin size 0", 3, 10, 0.0, "description claims a bin size of 0"},
                                           {"traces of fewer than 10 samples", 3, 6, 20.0, "description claims records of"}}) {
        writeOffsetDescription(folder(), c.binSize, 100.0, c.binCount, c.samples, 2.0f, {0, 2, 0});
        Offset_Sort sort("near", VelmoraAppData::root_path_of(folder()));
        EXPECT_FALSE(sort.m_ok) << c.what;
        EXPECT_EQ(sort.m_foldTable->row_count(), 0) << c.what;
        EXPECT_EQ(sort.gather(30.0)->traceCount(), 0) << c.what;
        EXPECT_NE(sort.damage_text().find(c.said), std::string::npos) << c.what << ": " << sort.damage_text();
    }
}

// ---- building ------------------------------------------------------------------------

namespace {

// Traces of 4 samples, the shot at the origin: offsets 30 and 35 (bin 1), 40
// (bin 2), 110 (bin 5, the last of 0 .. 100 in bins of 20) and 120 (past it).
std::vector<std::shared_ptr<Gather>> fourSampleGathers(float secondInterval = 2.0f,
                                                       std::vector<float> secondSamples = {0, 4, 0, 0})
{
    // Adds the ConnectionID header that offset records store and sortGather() does not set. One
    // connection is needed for each trace.
    const auto gather = [](std::vector<SortTrace> traces, std::vector<double> connections, float dt) {
        auto g = sortGather(traces, dt);
        setHeaderValues(*g, "Trace", "ConnectionID", connections, 1);
        return g;
    };
    // The parameters affect the second gather only, its interval and the samples of its first
    // trace, so that the first gather sets the values a misfit is measured against. Trace 3 has
    // its 35 along y, which shows that the bin follows the length of the offset and not dx.
    return {gather({{7, 1000, 2000, 30, 0, {2, -1, 0.5f, 0}}, {3, 1001, 2002, 0, 35, {0, 4, 0, 0}}}, {1001, 1000},
                   2.0f),
            gather({{5, 1000, 2001, 40, 0, secondSamples}, {9, 1001, 2000, 110, 0, {16, 0, 0, 0}},
                    {10, 1001, 2001, 120, 0, {1, 0, 0, 0}}},
                   {1000, 1002, 1002}, secondInterval)};
}

// Creates the folder, adds the gathers in order and returns what finish() says. The maximum offset
// is fixed at 100, so bins of 20 give 100 / 20 + 1 = 6 bins.
bool buildSort(const std::string& folder, const std::vector<std::shared_ptr<Gather>>& gathers, double binSize = 20.0)
{
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder)));
    Offset_Sort sort("near", VelmoraAppData::root_path_of(folder), binSize, 100.0);
    for (const auto& g : gathers) sort.addGather(g);
    return sort.finish();
}

}  // namespace

TEST_F(OffsetSortTest, BuilderWritesRecordsOfAtLeastTenSamples)
{
    const std::string out = m_root.path().toStdString() + "/built";
    ASSERT_TRUE(buildSort(out, fourSampleGathers()));
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::vector<std::string> files;
    fs.file_list(VelmoraAppData::root_path_of(out), "", files);
    // Only bins that received a trace have a file. The trace at offset 120 would belong to bin 6,
    // past the last one, and is dropped without failing the build.
    EXPECT_EQ(files, (std::vector<std::string>{"Bin_1.data", "Bin_2.data", "Bin_5.data", "description"}));
    // The scale brings the largest absolute sample of a trace to 32000: a peak of 2 gives 16000
    // and codes 32000, -16000, 8000, and a peak of 4 gives 8000. Records are padded with zero
    // codes to 10 samples.
    EXPECT_EQ(fileBytesOf(out + "/Bin_1.data"),
              offsetRecordBytes({7, 1000, 2000, 1, 1001, 16000.0f, codes({32000, -16000, 8000})}) +
                  offsetRecordBytes({3, 1001, 2002, 1, 1000, 8000.0f, codes({0, 32000})}));
    EXPECT_EQ(fileBytesOf(out + "/Bin_5.data"), offsetRecordBytes({9, 1001, 2000, 5, 1002, 2000.0f, codes({32000})}));

    auto d = fs.dataStore_read(VelmoraAppData::root_path_of(out + "/description"));
    // The real sample count 4 is kept beside the record length of 60 bytes, which is 40 + 2 x 10
    // with the padding. A reader needs both, one to step through the file and one to know how many
    // samples to return.
    const std::vector<std::pair<const char*, const char*>> values = {
        {"OffsetBinCount", "6"}, {"m_samplesPerTrace", "4"}, {"m_bytesPerTrace", "60"},
        {"BinSize", "20.000000"}, {"MaxOff", "100.000000"}, {"m_sampleInterval", "2.000000"}};
    for (const auto& [key, value] : values) EXPECT_EQ(d->value_get(key, "?"), value) << key;
    const auto fold = d->arrayI32_1D_get("Fold");
    // The length must hold before the next check reads 10 counts through the raw pointer. Six bins
    // still get an array of 10, with zeros at the end.
    ASSERT_EQ(fold->length, 10u);
    EXPECT_EQ(std::vector<int32_t>(fold->m_data, fold->m_data + 10), (std::vector<int32_t>{0, 2, 1, 0, 0, 1, 0, 0, 0, 0}));

    testing::internal::CaptureStdout();
    Offset_Sort sort("near", VelmoraAppData::root_path_of(out));
    testing::internal::GetCapturedStdout();
    auto g = sort.gather(35.0);
    ASSERT_EQ(g->traceCount(), 2);
    // The traces come back with their 4 samples and without the padding, and these values survive
    // the coding exactly.
    EXPECT_EQ(samplesOf(*g, 0), (std::vector<float>{2, -1, 0.5f, 0}));
    EXPECT_EQ(headerValues(*g, "Trace", "ConnectionID"), (std::vector<double>{1001, 1000}));
    // 119 / 20 = 5.95 is cut to bin 5, which holds the trace at 110 alone.
    EXPECT_EQ(sort.gather(119.0)->traceCount(), 1);
}

TEST_F(OffsetSortTest, TracesThatDoNotFitFailTheSort)
{
    struct Case {
        const char* what;
        float interval;
        std::vector<float> samples;
        double binSize;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"interval 0.02 away", 2.02f, {0, 4, 0, 0}, 20.0, "digi != m_sampleInterval"},
        {"6 samples after 4", 2.0f, {0, 4, 0, 0, 0, 0}, 20.0, "sampPerTrace != m_samplesPerTrace"},
        {"bin size 0", 2.0f, {0, 4, 0, 0}, 0.0, "cannot build an offset sort"},
    };
    for (const Case& c : cases) {
        const std::string out = m_root.path().toStdString() + "/failed";
        Reports reports;
        // The cases share one folder. That works because a failing build leaves no description, so
        // none can be mistaken for that of a later case.
        EXPECT_FALSE(buildSort(out, fourSampleGathers(c.interval, c.samples), c.binSize)) << c.what;
        EXPECT_TRUE(reports.any(c.message)) << c.what;
        // Not a finished sort: the merge never opens it.
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(out + "/description")))
            << c.what;
    }
}

TEST_F(OffsetSortTest, RebuildingInTheSameFolderStartsFromNone)
{
    const std::string out = m_root.path().toStdString() + "/built";
    ASSERT_TRUE(buildSort(out, fourSampleGathers()));
    // The second build meets the bin files of the first, and must replace them rather than append
    // to them.
    ASSERT_TRUE(buildSort(out, fourSampleGathers()));
    // Two records of 60 bytes. Had the first build's records stayed, the file would have 240 bytes
    // and no longer fit its fold of 2.
    EXPECT_EQ(VelmoraFileSystem::instance().file_size(VelmoraAppData::root_path_of(out + "/Bin_1.data")), 2 * 60);
    testing::internal::CaptureStdout();
    Offset_Sort sort("near", VelmoraAppData::root_path_of(out));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sort.gather(35.0)->traceCount(), 2);
}
