/*
 * Tests two readers of CMP gathers, SegyCmpManager over several SEG-Y files and
 * SegyCmpManager_NoGeometry over one, against small files written with the project's own exporter.
 * CmpTrace rows go through writeCmpFile to disk, a manager scans them with the dictionary that the
 * fixture saved in SetUp, and binsOf, firstSamples or gatherText turn the gathers read back into
 * values that compare exactly. A scan relies on the traces of a bin lying next to each other, so
 * the tests give both ordered files and files where a bin comes back. Later tests cover handing
 * gathers back for reuse, the count of traces off a project grid, and a saved index that is good
 * only while its SEG-Y file stays as it was. Scans and gathers print to stdout, hence the captures
 * around them.
 */
#include "data/Seismic/segycmpmanager.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <cstdio>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

// One CMP trace: bin, CDP position, offset, shot and station points with
// positions along easting, and two samples.
struct CmpTrace {
    // Inline and crossline of the bin. Traces of one bin must follow each other in the vector, as
    // the file keeps the vector's order and the managers refuse a bin met in two runs.
    int32_t il, xl;
    double cdpX, cdpY, offset;
    // Point numbers, from which writeCmpFile also derives the positions: easting is ten times the
    // number, so shot 3 lies at 30, and northing is 500 for both.
    int32_t shot, station;
    // The two samples of the trace; firstSamples reads back s0, so tests give it a different value
    // per trace to tell them apart.
    float s0, s1;
};

// One row per header word: table, column and byte offset in the trace header. Both the dictionary
// and the writer run over this list, and the values array in writeCmpFile follows its order, so a
// row added or moved here needs the same change there.
const struct {
    const char* table;
    const char* column;
    int32_t byte;
} kWords[] = {
    {Hdr::Trace, Hdr::Inline, 188},       {Hdr::Trace, Hdr::Crossline, 192},  {Hdr::Trace, Hdr::CdpX, 180},
    {Hdr::Trace, Hdr::CdpY, 184},         {Hdr::Trace, Hdr::Offset, 36},      {Hdr::Shot, Hdr::PointNumber, 16},
    {Hdr::Station, Hdr::PointNumber, 12}, {Hdr::Shot, Hdr::Easting, 72},      {Hdr::Shot, Hdr::Northing, 76},
    {Hdr::Station, Hdr::Easting, 80},     {Hdr::Station, Hdr::Northing, 84},
};

// The dictionary of the fixtures, written where the managers read it; with
// `geometry` off the shot and station words are left out.
std::shared_ptr<SegyDictionary> cmpDictionary(bool geometry)
{
    auto d = std::make_shared<SegyDictionary>();
    for (const auto& w : kWords) {
        // Without geometry five of the eleven words are left: the two bin numbers, the two CDP
        // coordinates and the offset.
        if (!geometry && std::string(w.table) != Hdr::Trace) continue;
        // Bin and point numbers stay integers in the gather; coordinates and offsets become
        // Float64. In the file all of them are Int32 words.
        const bool integer = std::string(w.column) == Hdr::Inline || std::string(w.column) == Hdr::Crossline ||
                             std::string(w.column) == Hdr::PointNumber;
        d->addEntry(w.table, w.column, w.byte, SegyType::Int32, integer ? SegyType::Int32 : SegyType::Float64, 0,
                    SegyConversion::None);
    }
    return d;
}

// Writes the traces with the project's SEG-Y writer.
void writeCmpFile(const std::string& path, const std::vector<CmpTrace>& traces)
{
    // Files always carry the shot and station words, even for tests that read them with a
    // dictionary that leaves these out.
    auto dictionary = cmpDictionary(true);
    SegyExporter exporter(dictionary, VelmoraAppData::root_path_of(path), 2, 4.0f, {});
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves this helper only,
    // not the test that called it.
    ASSERT_TRUE(exporter.isOpen());
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    // The columns have to be in the gather before the loop below looks up their indices.
    for (const auto& w : kWords) g->headerIndexAdd(w.table, w.column, 6);
    for (size_t i = 0; i < traces.size(); ++i) {
        const CmpTrace& c = traces[i];
        auto t = g->getTrace(static_cast<int32_t>(i), true);
        // Same order as kWords, entry by entry: bin, CDP position, offset, shot and station
        // numbers, then shot easting and northing, station easting and northing.
        const double values[] = {double(c.il), double(c.xl), c.cdpX, c.cdpY, c.offset, double(c.shot),
                                 double(c.station), c.shot * 10.0, 500.0, c.station * 10.0, 500.0};
        // The bound is the length of kWords, so values must hold at least as many entries or the
        // loop reads past its end.
        for (size_t k = 0; k < std::size(kWords); ++k)
            t->setHeader(g->headerIndex(kWords[k].table, kWords[k].column), values[k]);
        const float samples[] = {c.s0, c.s1};
        t->setSamples(2, samples, true);
    }
    exporter.appendEnsemble(g, false);
}

// The bin of each trace in gather order, repeated for a bin with several traces, so a comparison
// checks order and fold together.
std::vector<std::pair<int64_t, int64_t>> binsOf(Gather& g)
{
    std::vector<std::pair<int64_t, int64_t>> bins;
    for (int32_t i = 0; i < g.traceCount(); ++i)
        bins.emplace_back(g.getHeaderInt64(i, Hdr::Trace, Hdr::Inline), g.getHeaderInt64(i, Hdr::Trace, Hdr::Crossline));
    return bins;
}

// The first sample of each trace in gather order, which shows which traces were read and in what
// sequence.
std::vector<float> firstSamples(Gather& g)
{
    std::vector<float> v;
    for (int32_t i = 0; i < g.traceCount(); ++i) v.push_back(g.getTrace(i, false)->getSamples()->m_data[0]);
    return v;
}

// A 3 x 3 bin grid of 25 m bins, one trace a bin, CDPs on their bin centres.
std::vector<CmpTrace> gridTraces()
{
    // Inline is the outer loop, so bin (il, xl) is at index (il - 1) * 3 + (xl - 1): index 4 is
    // bin (2, 2) with its CDP at (1050, 2050), index 8 is bin (3, 3). Tests that insert or shift
    // traces count on this. The first sample encodes the bin too, 0.0022 for (2, 2).
    std::vector<CmpTrace> traces;
    for (int32_t il = 1; il <= 3; ++il)
        for (int32_t xl = 1; xl <= 3; ++xl)
            traces.push_back({il, xl, 1000.0 + 25.0 * il, 2000.0 + 25.0 * xl, 10.0 * il, 1, 1,
                              float(il * 10 + xl) / 10000.0f, 0.0f});
    return traces;
}

// Gives each test its own temporary directory with the full dictionary already saved in it.
class CmpManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_dictionary = path("cmp.segy_csv");
        // The managers take the dictionary as a file path, so it is written here before any test
        // builds one.
        ASSERT_TRUE(cmpDictionary(true)->writeFile(VelmoraAppData::root_path_of(m_dictionary)));
    }
    std::string path(const char* name) const { return m_dir.filePath(name).toStdString(); }

    // Removes the directory and the files in it when the fixture is destroyed, so nothing carries
    // over from one test to the next.
    QTemporaryDir m_dir;
    std::string m_dictionary;
};

}  // namespace

TEST_F(CmpManagerTest, BinsAcrossFilesAreCountedAndReadInFileOrder)
{
    const std::string a = path("a.sgy"), b = path("b.sgy");
    // File a: bin (10, 20) is the run of traces 0 and 1.
    writeCmpFile(a, {{10, 20, 0, 0, 0, 1, 1, 1.0f, 0}, {10, 20, 0, 0, 0, 2, 1, 3.0f, 0},
                     {10, 21, 0, 0, 0, 1, 2, 2.0f, 0}, {11, 21, 0, 0, 0, 2, 2, 4.0f, 0}});
    writeCmpFile(b, {{10, 20, 0, 0, 0, 3, 3, 5.0f, 0}, {12, 19, 0, 0, 0, 3, 4, 6.0f, 0}});

    testing::internal::CaptureStdout();
    // The file that cannot be opened stands in the middle, which shows that leaving it out neither
    // stops the scan nor disturbs the order of the files around it.
    SegyCmpManager manager({VelmoraAppData::root_path_of(a), VelmoraAppData::root_path_of(path("missing.sgy")),
                            VelmoraAppData::root_path_of(b)},
                           VelmoraAppData::root_path_of(m_dictionary));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SegyCmpManager::SegyCmpManager  MinBinX 10 MaxBinX 12 MinBinY 19 MaxBinY 21"),
              std::string::npos)
        << out;
    ASSERT_EQ(manager.m_segyList.size(), 2u) << "the file that does not open is left out";
    ASSERT_EQ(manager.CMPList.size(), 2u);
    // The extents span both files: inlines 10 to 12, with the 12 from b, and crosslines 19 to 21,
    // with the 19 from b and the 21 from a.
    EXPECT_EQ(manager.minBinX(), 10);
    EXPECT_EQ(manager.maxBinY(), 21);

    EXPECT_TRUE(manager.binExists(10, 20));
    // Two traces from a and one from b. The gather below lists them in the order the files were
    // given, then in trace order.
    EXPECT_EQ(manager.fold(10, 20), 3);
    auto g = manager.gather(10, 20);
    EXPECT_EQ(firstSamples(*g), (std::vector<float>{1.0f, 3.0f, 5.0f}));

    EXPECT_FALSE(manager.binExists(99, 99));
    // An unknown bin has the fold -999999, not 0, so a caller that sums folds has to ask binExists
    // first. The gather of such a bin is an empty object, not null.
    EXPECT_EQ(manager.fold(99, 99), -999999);
    EXPECT_EQ(manager.gather(99, 99)->traceCount(), 0);

    // A point met in several traces gets one row: a holds shots 1 and 2 twice each, b adds shot 3.
    // Stations are 1 and 2 from a, 3 and 4 from b.
    EXPECT_EQ(manager.m_shotTable->row_count(), 3) << "shots 1, 2, 3";
    EXPECT_EQ(manager.m_stationTable->row_count(), 4);
    EXPECT_TRUE(manager.refusal.empty());
}

// A file whose bin (10, 20) comes back after (10, 21) would read that bin
// from its first trace as traces of (10, 20) and (10, 21): the manager uses
// none of its files and says why, once.
TEST_F(CmpManagerTest, ABinMetInTwoRunsRefusesTheFiles)
{
    const std::string a = path("sorted.sgy"), b = path("unsorted.sgy");
    writeCmpFile(a, {{10, 20, 0, 0, 0, 3, 3, 5.0f, 0}, {12, 19, 0, 0, 0, 3, 4, 6.0f, 0}});
    writeCmpFile(b, {{10, 20, 0, 0, 0, 1, 1, 1.0f, 0}, {10, 21, 0, 0, 0, 1, 2, 2.0f, 0},
                     {10, 20, 0, 0, 0, 2, 1, 3.0f, 0}, {11, 21, 0, 0, 0, 2, 2, 4.0f, 0}});
    // Has to exist before the manager, since the scan and its report happen in the constructor.
    Reports reports;
    testing::internal::CaptureStdout();
    SegyCmpManager manager({VelmoraAppData::root_path_of(a), VelmoraAppData::root_path_of(b)},
                           VelmoraAppData::root_path_of(m_dictionary));
    testing::internal::GetCapturedStdout();
    // The message names the file at fault and the first split bin. The sorted file is dropped
    // along with it, as the empty lists and tables below show.
    EXPECT_NE(manager.refusal.find("CDP gathers of " + b + " not used: the traces of 1 bins (the first inline 10 "
                                   "crossline 20) are not next to each other"),
              std::string::npos)
        << manager.refusal;
    EXPECT_EQ(reports.messages(), std::vector<std::string>{manager.refusal});
    EXPECT_TRUE(manager.m_segyList.empty());
    EXPECT_TRUE(manager.CMPList.empty());
    EXPECT_FALSE(manager.binExists(10, 20));
    EXPECT_EQ(manager.gather(10, 20)->traceCount(), 0);
    EXPECT_EQ(manager.m_shotTable->row_count(), 0);
}

// Everything a reader sees of a gather: its dictionary in order, every
// header cell of its traces, their samples and time shifts.
std::string gatherText(Gather& g)
{
    // Numbers go through std::to_string, which keeps six decimals, so the fixtures compared this
    // way use values that differ by far more than that.
    std::string text;
    for (const auto& e : g.m_dictionary->m_entries)
        text += e->m_table + "." + e->m_column + ":" + std::to_string(e->m_valueType) + " ";
    for (int32_t i = 0; i < g.traceCount(); ++i) {
        Trace& t = *g.getTrace(i, false);
        // The length of the header row is part of the text, so a reused row that stayed longer
        // than a new one shows up even if its extra cells are zero.
        text += "\n" + std::to_string(t.m_headers->length) + " shift " + std::to_string(t.m_timeShift) + " |";
        for (uint64_t k = 0; k < t.m_headers->length; ++k) text += " " + std::to_string(t.m_headers->m_data[k]);
        text += " |";
        for (uint64_t k = 0; k < t.m_samples->length; ++k) text += " " + std::to_string(t.m_samples->m_data[k]);
        // The stored samples and those from getSamples are both written out, so a leftover from an
        // earlier use shows in either.
        const auto working = t.getSamples();
        for (uint64_t k = 0; k < working->length; ++k) text += " " + std::to_string(working->m_data[k]);
    }
    return text;
}

TEST_F(CmpManagerTest, ReusedTracesAndDictionariesReadAsNewOnes)
{
    const std::string file = path("a.sgy");
    writeCmpFile(file, {{1, 1, 0, 0, 10, 1, 1, 1.0f, 2.0f},
                        {1, 1, 0, 0, 20, 2, 2, 3.0f, 4.0f},
                        {1, 2, 0, 0, 30, 3, 3, 5.0f, 6.0f}});
    testing::internal::CaptureStdout();
    // This manager is never handed a gather back, so what it reads serves as the reference for the
    // one that reuses.
    SegyCmpManager fresh({VelmoraAppData::root_path_of(file)}, VelmoraAppData::root_path_of(m_dictionary));
    SegyCmpManager reusing({VelmoraAppData::root_path_of(file)}, VelmoraAppData::root_path_of(m_dictionary));
    testing::internal::GetCapturedStdout();
    const std::string expected = gatherText(*fresh.gather(1, 1));

    // A reader's changes to a gather it hands back: headers added and
    // written (the row grown past its 160 cells too), samples, time shift
    // and polarity changed.
    const auto spoil = [](Gather& g) {
        // The new column comes after those already there, so the loop over k < extra overwrites
        // every header the gather was read with.
        const int32_t extra = g.headerIndexAdd(Hdr::Trace, "Extra", 6);
        for (int32_t i = 0; i < g.traceCount(); ++i) {
            Trace& t = *g.getTrace(i, false);
            for (int32_t k = 0; k < extra; ++k) t.setHeader(k, 77.0);
            t.setHeader(extra, 5.0);
            t.addTimeShift(8.0f);
            t.m_polarity = -1;
            t.m_samples->m_data[0] = 99.0f;
            // Asked for after the shift, polarity and sample were changed, so that working samples
            // made from the spoiled values are in place when the trace is handed back.
            t.getSamples();
            t.setFlag("Seen", true);
        }
    };
    auto a = reusing.gather(1, 1);
    // Addresses noted before the gather is moved away. They are only compared later, not followed.
    const std::vector<Trace*> objects = {a->getTrace(0, false).get(), a->getTrace(1, false).get()};
    spoil(*a);
    reusing.reuseTraces(std::move(a));
    auto b = reusing.gather(1, 1);
    EXPECT_EQ(gatherText(*b), expected);
    // Flags are not part of gatherText, so this one is checked on its own.
    EXPECT_FALSE(b->getTrace(0, false)->getFlag("Seen", false));
    // The trace objects came back (in some order).
    for (int32_t i = 0; i < b->traceCount(); ++i)
        EXPECT_NE(std::find(objects.begin(), objects.end(), b->getTrace(i, false).get()), objects.end());

    // A row grown past its first length, a dictionary of another layout
    // and a trace still held elsewhere are not taken up as they are.
    spoil(*b);
    b->getTrace(0, false)->getHeader(Trace::kInitialHeaders + 5);
    // A second owner of trace 1. Were that trace refilled for a later gather, the change would
    // show here; the check for 99 below rules that out.
    auto held = b->getTrace(1, false);
    auto other = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    other->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
    other->getTrace(0, true)->setHeader(0, 3.0);
    reusing.reuseTraces(std::move(other));
    reusing.reuseTraces(std::move(b));
    // Read twice in a row, so the bin must come out right whichever of the spares each read takes
    // up.
    EXPECT_EQ(gatherText(*reusing.gather(1, 1)), expected);
    EXPECT_EQ(gatherText(*reusing.gather(1, 1)), expected);
    EXPECT_EQ(gatherText(*reusing.gather(1, 2)), gatherText(*fresh.gather(1, 2)));
    EXPECT_EQ(held->m_samples->m_data[0], 99.0f) << "the held trace is left alone";

    // Many spares at once, some with a trace or a dictionary still held
    // elsewhere: each read of them gives the bin as a fresh reader does.
    std::vector<std::shared_ptr<Gather>> many;
    // Alternates bin (1, 1) with two traces and bin (1, 2) with one, so spares of different sizes
    // are mixed: 20 gathers of each, 60 traces in all.
    for (int32_t k = 0; k < 40; ++k) many.push_back(reusing.gather(1, 1 + k % 2));
    std::vector<std::shared_ptr<Trace>> heldTraces;
    std::vector<std::shared_ptr<GatherDictionary>> heldDictionaries;
    for (size_t k = 0; k < many.size(); ++k) {
        spoil(*many[k]);
        // Keeps a trace of gathers 0, 7, 14, 21, 28 and 35, and below a dictionary of gathers 0,
        // 11, 22 and 33; gather 0 has both held.
        if (k % 7 == 0) heldTraces.push_back(many[k]->getTrace(0, false));
        if (k % 11 == 0) heldDictionaries.push_back(many[k]->m_dictionary);
        reusing.reuseTraces(std::move(many[k]));
    }
    std::vector<std::shared_ptr<Gather>> again;
    // These 45 gathers need 23 * 2 + 22 = 68 traces, more than the 60 handed back above, so the
    // reads go on after those run out. All stay alive until the comparison, so a trace given to
    // two gathers at once would show.
    for (int32_t k = 0; k < 45; ++k) again.push_back(reusing.gather(1, 1 + k % 2));
    for (int32_t k = 0; k < 45; ++k)
        EXPECT_EQ(gatherText(*again[static_cast<size_t>(k)]), gatherText(*fresh.gather(1, 1 + k % 2))) << k;
    for (const auto& t : heldTraces) EXPECT_EQ(t->m_samples->m_data[0], 99.0f);
    // The column that spoil added must still be there: a held dictionary may not be cleared for
    // another gather.
    for (const auto& d : heldDictionaries) EXPECT_GE(d->index(Hdr::Trace, "Extra"), 0);
    // A bin that no file holds gives an empty gather, spares or not.
    reusing.reuseTraces(reusing.gather(1, 1));
    EXPECT_EQ(reusing.gather(5, 5)->m_dictionary->size(), 0);
}

TEST_F(CmpManagerTest, WithoutGeometryTheTablesStayEmptyAndTheBinsTheSame)
{
    const std::string file = path("a.sgy");
    writeCmpFile(file, {{1, 1, 0, 0, 10, 1, 1, 1.0f, 2.0f}, {1, 2, 0, 0, 20, 2, 2, 3.0f, 4.0f}});
    testing::internal::CaptureStdout();
    SegyCmpManager with({VelmoraAppData::root_path_of(file)}, VelmoraAppData::root_path_of(m_dictionary));
    // The last argument turns geometry off although the dictionary has the shot and station words,
    // so it is the argument that keeps the tables empty.
    SegyCmpManager without({VelmoraAppData::root_path_of(file)}, VelmoraAppData::root_path_of(m_dictionary), false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(with.m_shotTable->row_count(), 2);
    EXPECT_EQ(without.m_shotTable->row_count(), 0);
    EXPECT_EQ(without.m_stationTable->row_count(), 0);
    EXPECT_EQ(without.fold(1, 2), with.fold(1, 2));
    auto g = without.gather(1, 2);
    EXPECT_EQ(firstSamples(*g), firstSamples(*with.gather(1, 2)));
    // The ShotID and StationID headers are missing as well, so code that looks up table rows by
    // them must first check that they exist.
    EXPECT_FALSE(g->headerExists(Hdr::Trace, "ShotID"));
    EXPECT_FALSE(g->headerExists(Hdr::Station, "StationID"));
    EXPECT_TRUE(with.gather(1, 2)->headerExists(Hdr::Trace, "ShotID"));
}

TEST_F(CmpManagerTest, NoFileGivesEmptyExtents)
{
    testing::internal::CaptureStdout();
    SegyCmpManager manager({VelmoraAppData::root_path_of(path("missing.sgy"))},
                           VelmoraAppData::root_path_of(m_dictionary));
    testing::internal::GetCapturedStdout();
    // With no bin the minimum lies above the maximum, an inverted range. A loop from minimum to
    // maximum then runs zero times, but a width computed from the two is meaningless.
    EXPECT_EQ(manager.minBinX(), 1000000000);
    EXPECT_EQ(manager.maxBinX(), -1000000000);
    EXPECT_TRUE(manager.CMPList.empty());
}

TEST_F(CmpManagerTest, ScanWithoutGeometryFillsTheBinArrays)
{
    auto traces = gridTraces();
    // Bin (2, 2) gets a second trace: two powers and the larger offset.
    traces.insert(traces.begin() + 5, {2, 2, 1050.0, 2050.0, 99.0, 1, 1, 0.0003f, 0.0004f});
    const std::string file = path("stack.sgy");
    // The extra trace went in at index 5, right behind the first trace of bin (2, 2) at index 4.
    // Anywhere else but directly before that trace it would split the bin into two runs and the
    // scan would refuse the file.
    writeCmpFile(file, traces);
    const std::string dictionary = path("nogeometry.segy_csv");
    ASSERT_TRUE(cmpDictionary(false)->writeFile(VelmoraAppData::root_path_of(dictionary)));

    SegyCmpManager_NoGeometry manager;
    EXPECT_FALSE(manager.isValid());
    testing::internal::CaptureStdout();
    // With no project grid passed in, there is nothing to be off from: the count is 0 and the grid
    // is the one checked below.
    manager.scan(nullptr, VelmoraAppData::root_path_of(file), VelmoraAppData::root_path_of(dictionary));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(manager.isValid());
    EXPECT_EQ(manager.offGridTraces, 0);
    Grid3D& grid = *manager.grid;
    EXPECT_EQ(grid.minInline(), 1);
    EXPECT_EQ(grid.inlineCount(), 3);
    // Bin (2, 2) is [1][1]: the traces' powers are 22^2 and 3^2 + 4^2.
    const double p1 = 22.0 * 22.0, p2 = 25.0;
    EXPECT_FLOAT_EQ(grid.array_float("Fold", 0)->get(1, 1), 2.0f);
    // A float holds 0.0022 only nearly, so the powers are compared within 0.01 and not exactly.
    EXPECT_NEAR(grid.array_float("TotalPower", 0)->get(1, 1), p1 + p2, 1e-2);
    EXPECT_NEAR(grid.array_float("AveragePower", 0)->get(1, 1), (p1 + p2) / 2, 1e-2);
    // The larger of 20 from the grid trace and 99 from the added one.
    EXPECT_FLOAT_EQ(grid.array_float("MaxOffset", 0)->get(1, 1), 99.0f);
    EXPECT_FLOAT_EQ(grid.array_float("Fold", 0)->get(0, 2), 1.0f);
    EXPECT_TRUE(grid.array_bool("Valid", false)->get(2, 2));
}

TEST_F(CmpManagerTest, GatherWithoutGeometryVisitsNeighbourBinsInlineFirst)
{
    const std::string file = path("stack.sgy");
    writeCmpFile(file, gridTraces());
    SegyCmpManager_NoGeometry manager;
    testing::internal::CaptureStdout();
    manager.scan(nullptr, VelmoraAppData::root_path_of(file), VelmoraAppData::root_path_of(m_dictionary));
    // The last two arguments count further bins from the start bin upwards: inlines 1 to 3 and
    // crosslines 1 to 2, six bins, with the crossline running faster.
    auto g = manager.gather(1, 1, 2, 1);
    auto single = manager.gather(3, 3, -4, 0);
    // Asks for (3, 3), (3, 4), (4, 3) and (4, 4), of which only the first exists. That (2, 2) is
    // not in the result shows that the counts do not reach backwards.
    auto outside = manager.gather(3, 3, 1, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    using Bins = std::vector<std::pair<int64_t, int64_t>>;
    EXPECT_EQ(binsOf(*g), (Bins{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}}));
    EXPECT_EQ(binsOf(*single), (Bins{{3, 3}})) << "a negative count is 0";
    EXPECT_EQ(binsOf(*outside), (Bins{{3, 3}})) << "bins the index does not hold add nothing";
    // Comes from the second call: the -4 is printed as 0, so the log shows the counts after they
    // were limited.
    EXPECT_NE(out.find("SegyCmpManager_NoGeometry::gather  radi 0 radc 0 traceCount 1"), std::string::npos);
}

TEST_F(CmpManagerTest, WithoutGeometryABinMetInTwoRunsRefusesTheFile)
{
    // Bin (1, 1) comes back after (1, 2): read from its first trace, its
    // two traces would be (1, 1) and (1, 2).
    const std::string file = path("unsorted.sgy");
    writeCmpFile(file, {{1, 1, 0, 0, 0, 1, 1, 1.0f, 0}, {1, 2, 0, 0, 0, 1, 1, 2.0f, 0},
                        {1, 1, 0, 0, 0, 1, 1, 3.0f, 0}, {2, 2, 0, 0, 0, 1, 1, 4.0f, 0}});
    Reports reports;
    SegyCmpManager_NoGeometry manager;
    testing::internal::CaptureStdout();
    manager.scan(nullptr, VelmoraAppData::root_path_of(file), VelmoraAppData::root_path_of(m_dictionary));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(manager.isValid());
    // The lookup is there even after a refusal, but empty, so it can be asked without a null
    // check.
    EXPECT_TRUE(manager.lookup->folds().empty());
    EXPECT_NE(manager.refusal.find("the traces of 1 bins (the first inline 1 crossline 1) are not next to each other"),
              std::string::npos)
        << manager.refusal;
    EXPECT_EQ(reports.messages(), std::vector<std::string>{manager.refusal});

    // A bin whose run goes on across the scan's reads is one run.
    writeCmpFile(file, gridTraces());
    testing::internal::CaptureStdout();
    // The same manager scans again, so the refusal and the invalid state of the first scan must
    // not outlast a good one.
    manager.scan(nullptr, VelmoraAppData::root_path_of(file), VelmoraAppData::root_path_of(m_dictionary));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(manager.isValid());
    EXPECT_TRUE(manager.refusal.empty());
}

TEST_F(CmpManagerTest, OffGridTracesAreCountedAgainstTheProjectGrid)
{
    const std::string clean = path("clean.sgy");
    writeCmpFile(clean, gridTraces());
    SegyCmpManager_NoGeometry project;
    // One capture spans both scans, since GoogleTest allows only one stdout capture at a time.
    testing::internal::CaptureStdout();
    project.scan(nullptr, VelmoraAppData::root_path_of(clean), VelmoraAppData::root_path_of(m_dictionary));
    ASSERT_TRUE(project.grid->m_valid);

    // The limit is a fifth of the 25 m bins: 4 m off passes, 6 m does not.
    auto traces = gridTraces();
    // Bin (2, 2) is moved 4 m in x and the next line moves bin (3, 3) 6 m in y. Against the limit
    // of 25 / 5 = 5 m only the second counts, so the result is 1.
    traces[4].cdpX += 4.0;
    traces[8].cdpY += 6.0;
    const std::string shifted = path("shifted.sgy");
    writeCmpFile(shifted, traces);
    SegyCmpManager_NoGeometry manager;
    // Passing the grid of the first manager makes it the reference; with nullptr the shifted file
    // would have no grid to be compared with.
    manager.scan(project.grid, VelmoraAppData::root_path_of(shifted), VelmoraAppData::root_path_of(m_dictionary));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(manager.offGridTraces, 1);
}

TEST_F(CmpManagerTest, SavedIndexReopensWithoutAScanOnlyWhileItsFileIsUnchanged)
{
    const std::string file = path("stack.sgy");
    writeCmpFile(file, gridTraces());
    SegyCmpManager_NoGeometry manager;
    testing::internal::CaptureStdout();
    manager.scan(nullptr, VelmoraAppData::root_path_of(file), VelmoraAppData::root_path_of(m_dictionary));
    testing::internal::GetCapturedStdout();
    const std::string saved = path("cmpgatherdata");
    ASSERT_TRUE(manager.save(VelmoraAppData::root_path_of(saved)));

    SegyCmpManager_NoGeometry back;
    back.load(VelmoraAppData::root_path_of(saved));
    ASSERT_TRUE(back.isValid()) << back.refusal;
    // Folds and trace positions must both survive the round trip: a gather needs the position of a
    // bin's first trace and how many to read from there.
    EXPECT_EQ(back.lookup->folds(), manager.lookup->folds());
    EXPECT_EQ(back.lookup->trace_positions(), manager.lookup->trace_positions());
    EXPECT_EQ(back.grid->inlineCount(), 3);
    testing::internal::CaptureStdout();
    EXPECT_EQ(binsOf(*back.gather(1, 1, 0, 0)), (std::vector<std::pair<int64_t, int64_t>>{{1, 1}}));
    testing::internal::GetCapturedStdout();

    // Each change would make the index read other traces under its bins: the
    // file rewritten in reverse order (same size; its time set apart so that
    // a coarse clock cannot hide the rewrite), replaced by another file, or
    // gone.
    auto reversed = gridTraces();
    std::reverse(reversed.begin(), reversed.end());
    const std::string other = path("other.sgy");
    writeCmpFile(other, reversed);
    // One way to make the saved index stale: a name for the failure trace, the step that does it,
    // and a piece of the refusal it must lead to.
    struct Change {
        const char* name;
        std::function<void()> make;
        const char* says;
    };
    const Change changes[] = {
        {"rewritten",
         [&] {
             // Taken before the rewrite, so that the time set below is five seconds past the one
             // the index was saved with.
             const QDateTime before = QFileInfo(QString::fromStdString(file)).lastModified();
             writeCmpFile(file, reversed);
             QFile f(QString::fromStdString(file));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.setFileTime(before.addSecs(5), QFileDevice::FileModificationTime));
         },
         "was changed, replaced or restored since they were indexed"},
        {"replaced",
         [&] {
             ASSERT_TRUE(QFile::remove(QString::fromStdString(file)));
             ASSERT_TRUE(QFile::copy(QString::fromStdString(other), QString::fromStdString(file)));
         },
         "was changed, replaced or restored since they were indexed"},
        // Put back byte for byte with its size and time: a new inode (the
        // old one is held by the moved file, so it cannot be reused).
        {"restored",
         [&] {
             const std::string moved = path("moved.sgy");
             // Clears a leftover of the same name; the result is not checked, as normally there is
             // none.
             QFile::remove(QString::fromStdString(moved));
             ASSERT_EQ(::rename(file.c_str(), moved.c_str()), 0);
             ASSERT_TRUE(QFile::copy(QString::fromStdString(moved), QString::fromStdString(file)));
             struct stat info {};
             ASSERT_EQ(::stat(moved.c_str(), &info), 0);
             const struct timespec times[2] = {info.st_atim, info.st_mtim};
             // Comes after the copy, which gives the new file a time of its own. The times are
             // passed on as timespec values, so the fractions of a second match too.
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         },
         "was changed, replaced or restored since they were indexed"},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(QString::fromStdString(file))); }, "cannot be read"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Each turn starts from a newly written file, scan and index, because the change before it
        // left the file altered or gone.
        writeCmpFile(file, gridTraces());
        testing::internal::CaptureStdout();
        manager.scan(nullptr, VelmoraAppData::root_path_of(file), VelmoraAppData::root_path_of(m_dictionary));
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(manager.save(VelmoraAppData::root_path_of(saved)));
        change.make();
        // Made after the scan and the save, so that it collects only what load reports.
        Reports reports;
        SegyCmpManager_NoGeometry changed;
        changed.load(VelmoraAppData::root_path_of(saved));
        EXPECT_FALSE(changed.isValid());
        EXPECT_TRUE(changed.lookup->folds().empty());
        EXPECT_NE(changed.refusal.find(change.says), std::string::npos) << changed.refusal;
        EXPECT_EQ(reports.messages(), std::vector<std::string>{changed.refusal});
        // A file that is there can be taken again: a new scan of the names
        // kept indexes it as it is now.
        const bool there = QFile::exists(QString::fromStdString(file));
        // The names are kept only while the SEG-Y file exists; for the removed one both stay
        // empty, which tells a caller that there is nothing to scan again.
        EXPECT_EQ(changed.refusedSegyFile.text(), there ? file : std::string());
        EXPECT_EQ(changed.refusedDictionaryFile.text(), there ? m_dictionary : std::string());
        if (there) {
            testing::internal::CaptureStdout();
            // Hands scan the manager's own members, and the check below shows the SEG-Y name is
            // cleared once the scan succeeds. If scan takes them by reference, it must be done
            // with them before it clears them.
            changed.scan(nullptr, changed.refusedSegyFile, changed.refusedDictionaryFile);
            testing::internal::GetCapturedStdout();
            EXPECT_TRUE(changed.isValid()) << changed.refusal;
            EXPECT_FALSE(changed.refusedSegyFile.valid());
        }
    }

    // An index path that does not exist leaves the manager invalid, without an exception to catch.
    SegyCmpManager_NoGeometry missing;
    missing.load(VelmoraAppData::root_path_of(path("none")));
    EXPECT_FALSE(missing.isValid());

    // A readable file that is no saved index: two integers, the first of which load does not
    // accept. It reports this exactly once and stays invalid.
    auto wrong = std::make_shared<Buffer>(16);
    wrong->putInt32(28569787);
    wrong->putInt32(1000);
    ASSERT_TRUE(
        VelmoraFileSystem::instance().buffer_save_file(VelmoraAppData::root_path_of(path("wrong")), wrong, true));
    Reports reports;
    SegyCmpManager_NoGeometry bad;
    bad.load(VelmoraAppData::root_path_of(path("wrong")));
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"bad magic"});
    EXPECT_FALSE(bad.isValid());
}
