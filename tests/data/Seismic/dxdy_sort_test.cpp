/*
 * Takes DX/DY sorts through building, writing, reading back and damage. Traces are binned into (x,
 * y) cells by their offset vector, gathered per x column in a scratch folder, then written out as
 * a sort folder with data files per column, a lookup, a fold map and a description. The fixture
 * keeps scratch and sort in one temporary folder, and readers open the folder that written()
 * returns. Other tests patch these files or lay them down by hand, which pins the byte layout as
 * well as the behaviour. Error reports pass through process-wide objects, so the tests compare
 * counts before and after or collect messages in a Reports object.
 */
#include "data/Seismic/dxdy_sort.h"

#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/damagedfiles.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Seismic/dxdy_testing.h"
#include "tests/tools/filesystem_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Takes the length from the file system and copies that many bytes out of the buffer, so
// comparisons cover the file's exact size as well as its content.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const int64_t n = fs.file_size(VelmoraAppData::root_path_of(path));
    auto b = fs.buffer_read_file(VelmoraAppData::root_path_of(path));
    return std::vector<uint8_t>(b->data(), b->data() + n);
}

void writeBytesTo(const std::string& path)
{
    const uint8_t byte = 1;
    VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(VelmoraAppData::root_path_of(path),
                                                                 std::make_shared<Buffer>(&byte, 1), false));
}

// Pads with zeros up to 10 samples: {1, -2} becomes 1, -2 and eight zeros. A head longer than 10
// would be cut to 10 by the same resize.
std::vector<float> tenSamples(std::initializer_list<float> head)
{
    std::vector<float> s(head);
    s.resize(10, 0.0f);
    return s;
}

// Five traces, bin size 25, shot at the origin: cells (-2, 0) twice,
// (-2, 2), (0, -1) and (3, 1).
std::vector<SortTrace> fiveTraces()
{
    // Each entry is counter, shot, station, dx, dy and samples. The offsets are mostly off the
    // cell centres so that rounding matters: -37.5 / 25 = -1.5 goes to -2, 12.4 / 25 = 0.496 to 0,
    // and -45 / 25 = -1.8 to -2. Column -2 thus gets three traces in two cells, which several
    // tests count on.
    return {{0, 10, 20, -37.5, 12.4, tenSamples({1, -2})},
            {1, 10, 21, -50.0, 0.0, tenSamples({4})},
            {2, 10, 22, 0.0, -30.0, tenSamples({0, 16, -8})},
            {3, 11, 20, 75.0, 30.0, tenSamples({5})},
            {4, 11, 21, -45.0, 40.0, tenSamples({-3})}};
}

// Each test gets its own fixture object and so its own temporary folder, which QTemporaryDir
// removes when the fixture is destroyed.
class DxdySort : public ::testing::Test {
protected:
    std::string dir() const { return m_root.path().toStdString(); }
    // Works in the fixed folder "scratch", so a second call within one test builds over the first
    // one's files.
    std::shared_ptr<DeltaX_DeltaY_Sort_Manager> builder()
    {
        return sortOf(dir() + "/scratch", 25, 3000, {sortGather(fiveTraces())});
    }
    // Writes the five traces as a sort and returns its folder for reading. The checks are EXPECT
    // because the ASSERT macros return without a value and cannot be used in a function that
    // returns a string. The parent must be named DX_DY_Sorts, or opening for creation is refused.
    std::string written()
    {
        const std::string folder = dir() + "/DX_DY_Sorts/" + DXDY_Sort::sort_name(25, 3000);
        DXDY_Sort out(VelmoraAppData::root_path_of(folder), true);
        EXPECT_TRUE(out.m_ok);
        EXPECT_TRUE(out.write_from(builder(), "Test::dxdy_create"));
        return folder;
    }
    QTemporaryDir m_root;
};

}  // namespace

TEST(DxdyCell, RoundsHalvesAwayFromZero)
{
    // The expected cell is value / binSize rounded to the nearest integer: 37.5 / 25 = 1.5 gives 2
    // and -37.5 gives -2, where plain truncation would give 1 and -1. A quotient beyond the
    // int32_t range stops at 2147483647, and NaN falls into cell 0.
    struct Case {
        double value;
        int32_t binSize;
        int32_t cell;
    } cases[] = {{37.5, 25, 2}, {-37.5, 25, -2}, {-12.4, 25, 0}, {12.4, 25, 0}, {12.5, 25, 1},
                 {-12.5, 25, -1}, {3.0, 0, 3},  // a bin size below 1 counts as 1
                 {1e300, 25, 2147483647}, {std::nan(""), 25, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(DeltaX_DeltaY_Sort_Map::cell(c.value, c.binSize), c.cell) << c.value << " / " << c.binSize;
    // The map's constructor applies the same floor of 1 that cell() does, so the two agree on the
    // cell size.
    EXPECT_EQ(DeltaX_DeltaY_Sort_Map(0).m_binSize, 1);
}

TEST_F(DxdySort, FolderIsWrittenByteForByte)
{
    // The expected bytes below fix the on-disk format: little-endian numbers without padding
    // between fields. Changing a field's width or order breaks these comparisons, and with them
    // the reading of folders already written.
    const std::string folder = written();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    EXPECT_EQ(DXDY_Sort::sort_name(25, 3000), "binsize_25____offset_3000");
    std::vector<std::string> files;
    fs.file_list(VelmoraAppData::root_path_of(folder), "", files);
    // A column file is named by the sign and size of its x index, and column 0 has its own name.
    // Only columns that received traces have a file, so there is none for -1, 1 or 2 although they
    // lie within the range.
    EXPECT_EQ(files, (std::vector<std::string>{"data_minus_2", "data_plus_3", "data_zero", "description", "fold_map",
                                               "lookup"}));

    // Column -2 holds a cell of 2 traces (24 + 2 x 52 bytes) and one of 1.
    const std::vector<uint8_t> lookup = {
        0x8e, 0xf7, 0x6e, 0x00, 0xe8, 0x03, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
        0xfe, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x00, 0, 0, 0, 0, 0, 0, 0,
        0xfe, 0xff, 0xff, 0xff, 0x02, 0x00, 0x00, 0x00, 0x4c, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0,
        0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x4c, 0, 0, 0, 0, 0, 0, 0, 0x00, 0, 0, 0, 0, 0, 0, 0,
        0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x4c, 0, 0, 0, 0, 0, 0, 0, 0x00, 0, 0, 0, 0, 0, 0, 0};
    // The header takes 12 bytes (magic, version 1000, cell count), and each cell takes 24: x and y
    // as int32, then block size and offset as int64. Offsets count within the column's own file,
    // so both column 0 and column 3 start again at 0, while cell (-2, 2) starts at 128, right
    // after the 128 bytes of cell (-2, 0).
    EXPECT_EQ(fileBytes(folder + "/lookup"), lookup);

    // Cell (0, -1): counter 2, shot 10, station 22, peak 16 gives scale 2000.
    const std::vector<uint8_t> zero = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x0a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x9f, 0x40, 0x00, 0x00, 0x00, 0x7d, 0x80, 0xc1, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // A block opens with x, y and trace count as int64, 24 bytes in all. Each trace adds counter,
    // shot and station as int64, the scale as double and its int16 codes: 32 + 2 x 10 = 52 bytes.
    // With scale 2000 the sample 16 is stored as 32000 (00 7d) and -8 as -16000 (80 c1).
    EXPECT_EQ(fileBytes(folder + "/data_zero"), zero);
    // The cells of a column lie one after the other in its file: 24 + 2 x 52 = 128 bytes for (-2,
    // 0), then 24 + 52 = 76 for (-2, 2).
    EXPECT_EQ(fs.file_size(VelmoraAppData::root_path_of(folder + "/data_minus_2")), 128 + 76);

    // Fold map: magic, version, bin size 25.0, 4 cells; first cell (-2, 0) fold 2.
    const auto fold = fileBytes(folder + "/fold_map");
    const std::vector<uint8_t> foldHead = {0x39, 0xb0, 0x0b, 0x00, 0xe8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x39, 0x40, 0x04, 0x00, 0x00, 0x00, 0xfe, 0xff, 0xff, 0xff,
                                           0x00, 0x00, 0x00, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0};
    // The header is 4 + 4 + 8 + 4 = 20 bytes, and a cell is two int32 indexes and an int64 fold,
    // 16 bytes. This has to be an ASSERT, since the next check copies the first 36 bytes and would
    // run past the end of a shorter file.
    ASSERT_EQ(fold.size(), 20u + 4u * 16u);
    EXPECT_EQ(std::vector<uint8_t>(fold.begin(), fold.begin() + 36), foldHead);

    auto d = fs.dataStore_read(VelmoraAppData::root_path_of(folder + "/description"));
    // The index limits are those of the filled cells (-2, 0), (-2, 2), (0, -1) and (3, 1), not
    // limits worked out from MaxOffset. Values are kept as text, and the sample interval carries
    // six decimals.
    EXPECT_EQ(d->value_get("BinSize", ""), "25");
    EXPECT_EQ(d->value_get("MaxOffset", ""), "3000");
    EXPECT_EQ(d->value_get("MinIndexX", ""), "-2");
    EXPECT_EQ(d->value_get("MaxIndexX", ""), "3");
    EXPECT_EQ(d->value_get("MinIndexY", ""), "-1");
    EXPECT_EQ(d->value_get("MaxIndexY", ""), "2");
    EXPECT_EQ(d->value_get("SamplesPerTrace", ""), "10");
    EXPECT_EQ(d->value_get("SampleInterval", ""), "2.000000");
}

TEST_F(DxdySort, CellsReadBackAsGathers)
{
    // Opened with false, for reading: the folder written just before is kept, whereas opening with
    // true would empty it.
    DXDY_Sort sort(VelmoraAppData::root_path_of(written()), false);
    ASSERT_TRUE(sort.m_ok);
    // gather() takes an offset in the units of dx and dy, not cell indexes, and bins it as the
    // builder did. Any offset within the cell finds the same two traces, which come back in the
    // order they were added.
    auto g = sort.gather(-37.5, 12.4);  // cell (-2, 0) in data_minus_2
    ASSERT_EQ(g->traceCount(), 2);
    EXPECT_EQ(headerValues(*g, "Trace", "Counter"), (std::vector<double>{0, 1}));
    EXPECT_EQ(headerValues(*g, "Trace", "StationID"), (std::vector<double>{20, 21}));
    EXPECT_FLOAT_EQ(g->m_sampleInterval, 2.0f);
    auto s = samplesOf(*g, 0);
    ASSERT_EQ(s.size(), 10u);
    // Samples pass through 16-bit codes, so they are compared within a tolerance rather than
    // exactly.
    EXPECT_NEAR(s[0], 1.0f, 1e-3);
    EXPECT_NEAR(s[1], -2.0f, 1e-3);

    auto second = sort.gather(-45.0, 40.0);  // the second cell of the column, at offset 128
    ASSERT_EQ(second->traceCount(), 1);
    EXPECT_EQ(headerValues(*second, "Trace", "Counter"), (std::vector<double>{4}));
    EXPECT_NEAR(samplesOf(*second, 0)[0], -3.0f, 1e-3);
    // 1 / 25 rounds to 0 and -30 / 25 = -1.2 to -1, which is the cell of the trace with counter 2.
    EXPECT_EQ(sort.gather(1.0, -30.0)->traceCount(), 1);
    // An offset in a cell without traces, here (20, 20), gives a gather of 0 traces rather than a
    // null pointer, so callers can ask for its count directly.
    EXPECT_EQ(sort.gather(500.0, 500.0)->traceCount(), 0);  // no such cell
    EXPECT_EQ(sort.m_foldMap->m_fold.at({-2, 0}), 2);
}

TEST_F(DxdySort, DamagedLookupsGiveNoCells)
{
    const std::string folder = written();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const auto good = fileBytes(folder + "/lookup");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Each copy breaks one thing. Byte 4 is the low byte of the version and byte 8 that of the
    // cell count; 255 cells would need 12 + 255 x 24 = 6132 bytes, where the file has 108. The cut
    // copy keeps the 12-byte header and only 8 bytes of the first 24-byte entry.
    std::vector<uint8_t> version = good, count = good, cut(good.begin(), good.begin() + 20);
    version[4] = 0xe9;  // version 1001
    count[8] = 0xff;    // 255 cells in the space of 4
    for (const Case& c : {Case{"other version", version}, Case{"count beyond the file", count},
                          Case{"cut short", cut}}) {
        VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(folder + "/lookup"),
                                          std::make_shared<Buffer>(c.bytes.data(), c.bytes.size()), false));
        // Opened anew for each case, after the lookup has been replaced. The data files stay
        // intact, so an empty gather can only come from the lookup having been rejected.
        DXDY_Sort sort(VelmoraAppData::root_path_of(folder), false);
        EXPECT_EQ(sort.gather(-37.5, 12.4)->traceCount(), 0) << c.name;
    }
    // A lookup pointing past its data file gives an empty gather, not garbage.
    auto far = good;
    // Byte 28 is 12 header bytes plus 4 + 4 + 8 for x, y and size of the first entry, so it is the
    // low byte of that cell's offset. The data file has 204 bytes, and a block at 255 would start
    // behind its end.
    far[28] = 0xff;  // offset of cell (-2, 0) becomes 255
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(folder + "/lookup"),
                                      std::make_shared<Buffer>(far.data(), far.size()), false));
    DXDY_Sort sort(VelmoraAppData::root_path_of(folder), false);
    // Set up after the sort is opened, so the message looked for is one that gather() itself
    // raises: the lookup still parses, and the bad offset shows only when the block is read.
    Reports reports;
    EXPECT_EQ(sort.gather(-37.5, 12.4)->traceCount(), 0);
    EXPECT_TRUE(reports.any("lies outside"));

    // Without its lookup the folder opens as an empty sort, with one report.
    fs.file_remove(VelmoraAppData::root_path_of(folder + "/lookup"));
    // Set up before the sort is opened, unlike above, because the missing lookup is reported by
    // the opening. The count of one also shows that the gather() call after it adds no second
    // report.
    Reports missing;
    DXDY_Sort unfinished(VelmoraAppData::root_path_of(folder), false);
    EXPECT_EQ(unfinished.gather(-37.5, 12.4)->traceCount(), 0);
    EXPECT_EQ(missing.messages().size(), 1u);
}

TEST_F(DxdySort, MisplacedTracesAreReportedOncePerCell)
{
    // Three traces filed under column 0 that claim column 5.
    const RootPath scratch = VelmoraAppData::root_path_of(dir() + "/scratch");
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(scratch));
    auto m = std::make_shared<DeltaX_DeltaY_Sort_Manager>("test", scratch, 25, 3000, true);
    // The manager is filled in by hand because no gather goes through addGather() here. The limits
    // name column 0 and row 0 only, so write_from() has a single column to collect.
    m->MinIndexX = m->MaxIndexX = 0;
    m->MinIndexY = m->MaxIndexY = 0;
    m->SamplesPerTrace = 10;
    // This column is a separate object from the manager and shares only the scratch folder with
    // it. Its record length has to match the 10 samples set in the manager, or the records would
    // be split at the wrong places.
    DeltaX_DeltaY_Sort_GatherIndexX column(scratch, 0, DeltaX_DeltaY_Sort_Trace::recordBytes(10));
    auto samples = gatherOfSamples({tenSamples({1})})->getTrace(0, false)->getSamples();
    // The fourth argument is the x index stored in the record, 5, while the column was opened as
    // 0. That mismatch is what has to be reported.
    for (int i = 0; i < 3; ++i) column.addTrace(i, 10, 20, 5, 0, samples);
    // The records must be on disk before write_from(), since the manager knows nothing of this
    // column object and can find the traces only through the file.
    VELMORA_SETUP(column.flush(0));

    // The error count belongs to the whole process and may already be above 0 from earlier tests,
    // so only the difference is checked.
    const int64_t before = ErrorReporter::instance().errorCount();
    DXDY_Sort out(VelmoraAppData::root_path_of(dir() + "/DX_DY_Sorts/out"), true);
    EXPECT_TRUE(out.write_from(m, "Test::dxdy_create"));
    EXPECT_EQ(ErrorReporter::instance().errorCount() - before, 1);
    const auto lines = ErrorReporter::instance().recordedLines();
    ASSERT_FALSE(lines.empty());
    // The single report carries the tally for the cell, 3 bad traces, in place of one report for
    // each trace.
    EXPECT_NE(lines.back().find("bad x: 3"), std::string::npos) << lines.back();
    EXPECT_EQ(DXDY_Sort(VelmoraAppData::root_path_of(dir() + "/DX_DY_Sorts/out"), false).gather(0, 0)->traceCount(), 3);  // written all the same
}

TEST_F(DxdySort, TracesThatDoNotFitFailTheSort)
{
    struct Case {
        const char* what;
        std::vector<float> samples;
        float dt;
        const char* message;  // empty: accepted
    };
    // The first gather sets interval 2.0 and 10 samples, and the second is held against it. A
    // difference of 0.005 is accepted and 0.02 is refused, so the tolerance lies between the two.
    const std::vector<Case> cases = {
        {"interval 0.005 away", tenSamples({2}), 2.005f, ""},
        {"interval 0.02 away", tenSamples({2}), 2.02f, "digi != m_sampleInterval"},
        {"20 samples after 10", std::vector<float>(20, 1.0f), 2.0f, "sampPerTrace != m_samplesPerTrace"},
    };
    for (const Case& c : cases) {
        const std::string scratch = dir() + "/scratch";
        // Clears what the previous case left, so the fold count below comes from this case alone.
        VelmoraFileSystem::instance().dir_remove(VelmoraAppData::root_path_of(scratch));
        Reports reports;
        // The third gather always fits the first. It is there to show whether a builder that has
        // failed goes on taking gathers.
        auto m = sortOf(scratch, 25, 3000,
                        {sortGather({{0, 10, 20, 0, 0, tenSamples({1})}}), sortGather({{1, 10, 21, 0, 0, c.samples}}, c.dt),
                         sortGather({{2, 10, 22, 0, 0, tenSamples({3})}})});
        const bool fails = *c.message != '\0';
        EXPECT_EQ(m->failed(), fails) << c.what;
        EXPECT_EQ(reports.any(c.message), fails) << c.what;
        // A failed sort takes no further gathers and is not written out.
        EXPECT_EQ(m->m_foldMap->m_fold.at({0, 0}), fails ? 1 : 3) << c.what;
        // The cases share this output folder, and the accepted first one leaves a lookup in it.
        // Opening for creation empties the folder again, without which the check for a missing
        // lookup in the failing cases would find the old file.
        DXDY_Sort out(VelmoraAppData::root_path_of(dir() + "/DX_DY_Sorts/" + DXDY_Sort::sort_name(25, 3000)), true);
        EXPECT_EQ(out.write_from(m, "Test::dxdy_create"), !fails) << c.what;
        EXPECT_EQ(VelmoraFileSystem::instance().file_exists(out.m_lookupPath), !fails)
            << c.what;
    }
}

TEST_F(DxdySort, TracesOfFewerThanTenSamplesAreStoredWithTen)
{
    // 4 samples: builder records of 40 + 2 x 10 bytes, cells of 32 + 2 x 4
    // bytes a trace.
    const std::vector<float> four = {1, -2, 4, 0};
    // With bin size 25, x offsets 0 and 5 go to column 0 and 30 / 25 = 1.2 goes to column 1, so
    // column 0 holds two traces.
    auto m = sortOf(dir() + "/scratch", 25, 3000,
                    {sortGather({{0, 10, 20, 0, 0, four}, {1, 10, 21, 5, 0, four}, {2, 10, 22, 30, 0, four}})});
    EXPECT_FALSE(m->failed());
    EXPECT_EQ(m->BytesPerTrace, 60);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The scratch file of column 0 holds two full records of 60 bytes, padded to 10 samples
    // although the traces have 4.
    EXPECT_EQ(fs.file_size(VelmoraAppData::root_path_of(dir() + "/scratch/IndexX_1000000.data")), 2 * 60);
    const std::string folder = dir() + "/DX_DY_Sorts/four";
    DXDY_Sort out(VelmoraAppData::root_path_of(folder), true);
    EXPECT_TRUE(out.write_from(m, "Test::dxdy_create"));
    // The padding stays in the scratch files. A cell block stores the real 4 samples, 32 + 2 x 4 =
    // 40 bytes a trace after the 24-byte head.
    EXPECT_EQ(fs.file_size(VelmoraAppData::root_path_of(folder + "/data_zero")), 24 + 2 * 40);
    // The sort is a temporary that is gone after this statement, so the gather has to own its
    // traces and not lean on the reader.
    auto g = DXDY_Sort(VelmoraAppData::root_path_of(folder), false).gather(0, 0);
    ASSERT_EQ(g->traceCount(), 2);
    EXPECT_EQ(g->m_samplesPerTrace, 4);
    const auto s = samplesOf(*g, 1);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_NEAR(s[1], -2.0f, 1e-3);
    EXPECT_NEAR(s[2], 4.0f, 1e-3);
}

TEST_F(DxdySort, RebuildingInTheSameFolderStartsFromNone)
{
    const std::string scratch = dir() + "/scratch";
    // The returned builder is dropped, but its column files stay in the scratch folder. They are
    // what the second build must not pick up.
    sortOf(scratch, 25, 3000, {sortGather(fiveTraces())});
    auto again = sortOf(scratch, 25, 3000, {sortGather(fiveTraces())});
    auto column = again->gatherIndexX(-2);
    ASSERT_TRUE(column);
    // Two traces of cell (-2, 0) and one of (-2, 2). Records kept from the first build would make
    // it 6.
    EXPECT_EQ(column->m_traces.size(), 3u);
    // Column 1 lies between the lowest and highest column, -2 and 3, so a loop over that range has
    // to expect a null pointer for a column without traces.
    EXPECT_EQ(again->gatherIndexX(1), nullptr);  // no trace, no file
}

TEST_F(DxdySort, CreatingRemovesOnlyASortFolderInsideTheSortsFolder)
{
    struct Case {
        std::string folder;
        bool creatable;
    };
    // Opening for creation deletes what is in the folder, so it is allowed only for one plain name
    // directly below DX_DY_Sorts. The refused cases are another parent, the sorts folder itself
    // with and without a trailing slash, a step back up, and a name with a colon. The name need
    // not follow the binsize form, as "custom" shows.
    const std::vector<Case> cases = {{dir() + "/DX_DY_Sorts/binsize_25____offset_3000", true},
                                     {dir() + "/DX_DY_Sorts/custom", true},
                                     {dir() + "/Other/binsize_25____offset_3000", false},
                                     {dir() + "/DX_DY_Sorts", false},
                                     {dir() + "/DX_DY_Sorts/..", false},
                                     {dir() + "/DX_DY_Sorts/", false},
                                     {dir() + "/DX_DY_Sorts/a:b", false}};
    // The folders are made and looked at by their own texts: some of them
    // hold names that no path below a data root may hold.
    const uint8_t byte = 1;
    for (const Case& c : cases) {
        VELMORA_SETUP(FileSystemTestPeer::dir_create(c.folder));
        const std::string keep = c.folder + "/keep";
        // The file "keep" tells the two outcomes apart: an accepted folder is emptied and loses
        // it, while a refused one must be left untouched.
        VELMORA_SETUP(FileSystemTestPeer::buffer_save_file(keep, std::make_shared<Buffer>(&byte, 1), false));
        Reports reports;
        DXDY_Sort out(VelmoraAppData::root_path_of(c.folder), true);
        EXPECT_EQ(out.m_ok, c.creatable) << c.folder;
        EXPECT_EQ(FileSystemTestPeer::file_exists(keep), !c.creatable) << c.folder;
        EXPECT_EQ(reports.any("refused DX/DY sort folder"), !c.creatable) << c.folder;
    }
}

TEST_F(DxdySort, CellSamplesAreCodesOverScale)
{
    // One cell (0, 0) by hand: a trace with scale 2000.0 and codes 1000 and
    // -4000 holds the samples 0.5 and -2 (the coding of the sort traces).
    const std::string folder = dir() + "/DX_DY_Sorts/hand";
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(folder)));
    auto d = std::make_shared<DataStore>();
    // The index limits and MaxOffset are left out on purpose to show that reading a cell does not
    // depend on them.
    d->value_set("BinSize", "25");
    d->value_set("SamplesPerTrace", "2");
    d->value_set("SampleInterval", "4.000000");
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/description"), d));
    // The block is 24 + 32 + 2 x 2 = 60 bytes, the size given in the lookup entry below. Here the
    // trace has 2 samples, as SamplesPerTrace in the description says; the three have to agree.
    const std::vector<uint8_t> cell = {
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,  // (0, 0), 1 trace
        9, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0x40, 0x9f, 0x40,  // 2000.0
        0xe8, 0x03, 0x60, 0xf0};          // 1000, -4000
    const std::vector<uint8_t> lookup = {0x8e, 0xf7, 0x6e, 0x00, 0xe8, 0x03, 0, 0, 1, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(folder + "/data_zero"),
                                      std::make_shared<Buffer>(cell.data(), cell.size()), false));
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(folder + "/lookup"),
                                      std::make_shared<Buffer>(lookup.data(), lookup.size()), false));
    Reports reports;  // no fold map: "null"
    // 3 / 25 = 0.12 and -3 / 25 = -0.12 both round to 0, so this asks for cell (0, 0).
    auto g = DXDY_Sort(VelmoraAppData::root_path_of(folder), false).gather(3, -3);
    ASSERT_EQ(g->traceCount(), 1);
    EXPECT_EQ(headerValues(*g, "Trace", "Counter"), (std::vector<double>{9}));
    // An exact comparison works here, since 1000 / 2000 = 0.5 and -4000 / 2000 = -2 have exact
    // float values.
    EXPECT_EQ(samplesOf(*g, 0), (std::vector<float>{0.5f, -2.0f}));

    // A bin size below 1 makes every request empty.
    d->value_set("BinSize", "0");
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/description"), d));
    EXPECT_EQ(DXDY_Sort(VelmoraAppData::root_path_of(folder), false).gather(0, 0)->traceCount(), 0);
    EXPECT_TRUE(reports.any("bad description"));
}

TEST(DxdyFoldMap, MergesOnlyMapsOfItsBinSizeAndBoundsTheCells)
{
    DeltaX_DeltaY_Sort_Map a(25), b(25), other(50);
    a.add(100.0, 100.0);  // (4, 4)
    a.add(100.0, 100.0);
    b.add(100.0, 100.0);
    b.add(-50.0, 75.0);  // (-2, 3)
    other.add(0.0, 0.0);
    a.merge(other);
    // A map of another bin size is left out as a whole, since its indexes stand for other
    // distances. Had it been merged, cell (0, 0) would make the size 2.
    EXPECT_EQ(a.m_fold.size(), 1u);
    a.merge(b);
    // Folds of cells present in both maps are added, 2 + 1 = 3 for (4, 4), and new cells are taken
    // over. The index limits widen along with them.
    EXPECT_EQ(a.m_fold, (std::map<std::pair<int32_t, int32_t>, int64_t>{{{-2, 3}, 1}, {{4, 4}, 3}}));
    EXPECT_EQ(std::vector<int32_t>({a.m_minIndexX, a.m_maxIndexX, a.m_minIndexY, a.m_maxIndexY}),
              std::vector<int32_t>({-2, 4, 3, 4}));

    // The bounds reach one whole bin beyond the outer cell centres: x runs from (-2 - 1) x 25 =
    // -75 to (4 + 1) x 25 = 125, and y from (3 - 1) x 25 = 50 to 125. Fold runs from the smallest
    // to the largest count among filled cells, so empty cells do not pull it to 0.
    Bounds fold, x, y;
    a.foldBounds(fold);
    a.xBounds(x);
    a.yBounds(y);
    EXPECT_EQ(std::vector<double>({fold.min, fold.max, x.min, x.max, y.min, y.max}),
              std::vector<double>({1, 3, -75, 125, 50, 125}));

    Reports reports;
    // A file that cannot be read still gives a usable map, empty and with bin size 1, so callers
    // need not test for null.
    auto missing = DeltaX_DeltaY_Sort_Map::read(VelmoraAppData::root_path_of("/nonexistent/fold_map"));
    EXPECT_EQ(missing->m_binSize, 1);
    EXPECT_TRUE(missing->m_fold.empty());
    EXPECT_TRUE(reports.any("null"));
}

TEST(DxdySortName, OnlySingleComponentsOfTheWrittenFormOrListed)
{
    // A name passes if it is in exactly the form sort_name() writes, or is in the list given.
    // Negative numbers are accepted, but "025" is refused because a number is never written with a
    // leading zero, and so is text after the form.
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {{"binsize_25____offset_3000", true}, {"binsize_-5____offset_0", true},
                 {"custom", true},  // listed below
                 {"other", false}, {"", false}, {"..", false}, {"binsize_25____offset_3000/..", false},
                 {"../binsize_25____offset_3000", false}, {"binsize_25____offset_3000x", false},
                 {"binsize_025____offset_3000", false}};
    for (const auto& c : cases)
        EXPECT_EQ(DXDY_Sort::sort_name_valid(c.name, {"custom", "../listed"}), c.valid) << c.name;
    // Being listed does not lift the rule of a single path component, so a name with a path step
    // in it is refused either way.
    EXPECT_FALSE(DXDY_Sort::sort_name_valid("../listed", {"../listed"}));
}

// In a window process a sort that cannot be opened is reported once for its
// files as they are, however often a window opens it again; in a batch job
// every opening reports, so that a job caught in a loop still ends.
TEST_F(DxdySort, UnusableSortReportedOncePerStateInWindows)
{
    const std::string folder = dir() + "/DX_DY_Sorts/unusable";
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(folder)));
    // Each call collects into a fresh Reports object, so the number returned belongs to these
    // openings alone. The folder exists but has no files yet, and each opening must end with m_ok
    // false.
    auto count = [&](int opens) {
        Reports reports;
        for (int i = 0; i < opens; ++i) EXPECT_FALSE(DXDY_Sort(VelmoraAppData::root_path_of(folder), false).m_ok);
        return reports.messages().size();
    };
    EXPECT_EQ(count(3), 3u) << "no lookup, and not remembering: every opening";
    // Remembering is a setting of the whole process. The three openings before it were not
    // remembered, so the same state is still reported once more here.
    DamagedFiles::instance().setRemembering(true);
    EXPECT_EQ(count(150), 1u) << "no lookup";
    auto d = std::make_shared<DataStore>();
    // New files change the folder's state, so the sort is due for one more report although the
    // same folder was reported before.
    d->value_set("BinSize", "0");
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/description"), d));
    VELMORA_SETUP(
        fs.buffer_save_file(VelmoraAppData::root_path_of(folder + "/lookup"), std::make_shared<Buffer>(12), false));
    EXPECT_EQ(count(150), 1u) << "bin size 0";
    // Switched off again, because tests run later in the same process count reports for each
    // opening.
    DamagedFiles::instance().setRemembering(false);
}
