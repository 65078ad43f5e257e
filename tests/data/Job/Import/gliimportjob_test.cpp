/*
 * Tests the import of GLI text files at two levels: GliImportJob::read_file by itself, with its
 * counts and the gathers it hands to a callback, and the whole job, with the datasets and merges
 * it leaves. The job tests share a fixture with a registered root; they write input files, build
 * an option record, launch the job and inspect result, comments and folders. The last tests export
 * a merge and import it again, and kill imports in a child process to check that later imports
 * clear what those left.
 */
#include "data/Job/Import/gliimportjob.h"

#include "data/Job/Import/gli3dexport_job.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/picktime.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Import/segy_import_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/filesystem_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// Ends every line with "\n", the last included, since the reader refuses a last line without one.
// The file is opened without text mode, so a "\r" inside a line reaches the disk as given.
void writeLines(const std::string& path, const std::vector<std::string>& lines)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const auto& line : lines) {
        f.write(line.data(), static_cast<qint64>(line.size()));
        f.write("\n", 1);
    }
}

struct Read {
    GliImportJob::ReadResult result;
    GliImportJob::Counts counts;
    int64_t badLine = 0;
    std::vector<std::shared_ptr<Gather>> gathers;
};

// Writes the lines to in.gli in dir, replacing the previous ones, and reads them with offset added
// to the shot and station numbers. The file stays, so a test can read it again with counts already
// used. The gathers are kept by pointer, which works because reuse is not asked for: one object
// serving all shots would make the kept pointers show the same content.
Read readLines(const QTemporaryDir& dir, const std::vector<std::string>& lines, int64_t offset = 0)
{
    const std::string path = dir.filePath("in.gli").toStdString();
    writeLines(path, lines);
    Read r;
    r.result = GliImportJob::read_file(
        path, offset, r.counts, [&](const std::shared_ptr<Gather>& g) { r.gathers.push_back(g); }, nullptr,
        r.badLine);
    return r;
}

double header(const std::shared_ptr<Gather>& g, int32_t trace, const char* table, const char* column)
{
    return g->getHeader(trace, table, column);
}

}  // namespace

// A shot line needs seven tokens and a trace line has six, separated by spaces, with the first
// word in upper or lower case. The shot line with six tokens is passed over without being counted,
// while a token too many does no harm.
TEST(GliFile, ShotAndTraceLines)
{
    QTemporaryDir dir;
    const Read r = readLines(dir, {
                                      "trace 9 0 0 0 5",                   // before any shot: ignored
                                      "SHOT 5 1000 2000 30 4 12",          // upper case
                                      "Trace   10  1100 4123456.7 31 250\r", // runs of spaces, CR
                                      "trace 11 1200 2000 32 -1",          // bad pick
                                      "trace\t12 1300 2000 33 9",          // tab: one long first token
                                      "shots 6 1 1 1 1 1",                 // not a shot line
                                      "shot 7 1 1 1 1",                    // 6 tokens: ignored
                                      "tRaCe 13 1400 2000 34 0 extra",     // appended to shot 5
                                      "shot 8 5 5 5 5 5",
                                      "shot 9 6 6 6 6 6",                  // after an empty shot
                                      "random words here and there too",
                                  },
                             1000000);
    ASSERT_EQ(r.result, GliImportJob::ReadResult::Ok);
    // Shots 5, 8 and 9 make the three gathers. The short line of shot 7 does not end shot 5, which
    // is why trace 13 still joins it.
    ASSERT_EQ(r.gathers.size(), 3u);
    EXPECT_EQ(r.counts.shots, 3);
    EXPECT_EQ(r.counts.traces, 3);
    EXPECT_EQ(r.counts.tracesWithoutShot, 1);
    EXPECT_EQ(r.counts.badPicks, 1);
    EXPECT_EQ(r.counts.validPicks, 2) << "a pick of 0 is valid";
    const auto& g = r.gathers[0];
    ASSERT_EQ(g->traceCount(), 3);
    EXPECT_EQ(r.gathers[1]->traceCount(), 0) << "a shot followed by a shot";
    EXPECT_EQ(r.gathers[2]->traceCount(), 0) << "the last shot at the end of the file";
    // The offset of 1000000 goes into the numbers, not the positions: shot 5 becomes 1000005 and
    // station 10 becomes 1000010, while their eastings stay 1000 and 1100. Values the lines have
    // no place for, such as WaterDepth, read 0.
    const std::map<std::pair<std::string, std::string>, double> first = {
        {{"Shot", "ShotID"}, 1000005},     {{"Trace", "ShotID"}, 1000005},    {{"Shot", "PointNumber"}, 1000005},
        {{"Shot", "LineNumber"}, 1000000}, {{"Shot", "PointIndex"}, 0},       {{"Shot", "Easting"}, 1000},
        {{"Shot", "Northing"}, 2000},      {{"Shot", "Elevation"}, 30},       {{"Shot", "Depth"}, 4},
        {{"Shot", "WaterDepth"}, 0},       {{"Station", "StationID"}, 1000010}, {{"Trace", "StationID"}, 1000010},
        {{"Station", "PointNumber"}, 1000010}, {{"Station", "LineNumber"}, 1000000}, {{"Station", "PointIndex"}, 0},
        {{"Station", "Easting"}, 1100},    {{"Station", "Northing"}, 4123456.7}, {{"Station", "Elevation"}, 31},
        {{"Shot", "Uphole"}, 12},
        {{"Station", "Depth"}, 0},         {{"Station", "WaterDepth"}, 0},    {{"Trace", "Pick_User"}, 250},
    };
    // The comparison is exact: a northing of 4123456.7 kept as a 32-bit float would come back as
    // 4123456.75.
    for (const auto& [key, value] : first)
        EXPECT_EQ(header(g, 0, key.first.c_str(), key.second.c_str()), value) << key.first << " " << key.second;
    EXPECT_EQ(header(g, 1, "Trace", "Pick_User"), PickTime::kNoPick) << "a pick below 0 is no pick";
    EXPECT_EQ(header(g, 2, "Station", "StationID"), 1000013.0);
    EXPECT_EQ(header(g, 2, "Shot", "ShotID"), 1000005.0);
    EXPECT_EQ(g->m_dictionary->m_entries[static_cast<size_t>(g->headerIndex("Shot", "ShotID"))]->m_valueType, 3);
    EXPECT_EQ(g->m_dictionary->m_entries[static_cast<size_t>(g->headerIndex("Station", "Northing"))]->m_valueType, 6);
}

// A file of several read blocks: lines that run across a block's end are
// read whole; a last line without its line end is a file cut inside it,
// refused naming the line. A file reached through a link that leads out of
// the data root is not read.
TEST(GliFile, LinesAcrossReadBlocksAndALinkOutOfTheRoot)
{
    QTemporaryDir dir;
    std::string text = "shot 1 0 0 0 0 0\n";
    int64_t traces = 0;
    // The text runs past twice 1 MiB by at least 1000 bytes, so it does not end on a round size.
    // The station number grows with each line, so no station gets two positions although the
    // eastings vary.
    while (text.size() < 2 * (size_t(1) << 20) + 1000) {
        // Lines of changing length, so that block ends fall at every place.
        text += "trace " + std::to_string(10 + traces) + " 1." + std::string(size_t(traces % 7), '5') + " 2 3 5\n";
        ++traces;
    }
    // Station 9 is used nowhere else and its pick is 7 where the others have 5, so the last line
    // can be told from the rest once it is read.
    text += "trace 9 1 2 3 7";
    ++traces;
    const std::string path = dir.filePath("blocks.gli").toStdString();
    GliImportJob::Counts counts;
    int64_t bad = 0;
    std::shared_ptr<Gather> last;
    const auto keep = [&](const std::shared_ptr<Gather>& g) { last = g; };
    {
        // The stream closes at the end of its block; without that, the reader could meet a file
        // whose tail is still in the stream's buffer.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    ASSERT_EQ(GliImportJob::read_file(path, 0, counts, keep, nullptr, bad), GliImportJob::ReadResult::CutLine);
    EXPECT_EQ(bad, traces + 1);
    EXPECT_FALSE(last) << "the shot of the cut line is not handed over";
    {
        std::ofstream out(path, std::ios::binary);
        out << text << "\n";
    }
    // The counts remember the shots already read. Carried over from the cut attempt, they could
    // make shot 1 a repeated shot.
    counts = GliImportJob::Counts();
    ASSERT_EQ(GliImportJob::read_file(path, 0, counts, keep, nullptr, bad), GliImportJob::ReadResult::Ok) << bad;
    EXPECT_EQ(counts.traces, traces);
    EXPECT_EQ(counts.validPicks, traces);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->getHeader(static_cast<int32_t>(traces - 1), "Trace", "Pick_User"), 7.0);

    // With this folder as a data root, paths below it may not lead out of it. The copy outside is
    // a complete file, so CannotOpen comes from the link and not from a missing target.
    fs().data_roots_set({dir.path().toStdString()});
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::copy(QString::fromStdString(path), outside.filePath("blocks.gli")));
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath("linked")));
    GliImportJob::Counts through;
    const auto result =
        GliImportJob::read_file(dir.filePath("linked/blocks.gli").toStdString(), 0, through, keep, nullptr, bad);
    // The roots belong to the one shared file system instance. Clearing them before the checks
    // keeps the setting from reaching later tests, whatever the checks find.
    fs().data_roots_set({});
    EXPECT_EQ(result, GliImportJob::ReadResult::CannotOpen);
    EXPECT_EQ(through.traces, 0);
}

// One gather object serving every shot gives the same hand-overs.
TEST(GliFile, ReusedGathersCarryEachShotsOwnTraces)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("reuse.gli").toStdString();
    writeLines(path, {"shot 1 0 0 0 0 0", "trace 10 1 1 1 5", "trace 11 2 2 2 6", "trace 12 3 3 3 7",
                      "shot 2 9 9 9 9 9", "trace 20 4 4 4 8", "shot 3 0 0 0 0 0"});
    GliImportJob::Counts counts;
    int64_t bad = 0;
    std::vector<std::vector<double>> seen;
    GliImportJob::read_file(
        path, 0, counts,
        [&](const std::shared_ptr<Gather>& g) {
            // The values are copied out inside the callback: the gather is filled again for the
            // next shot, so a kept pointer would show later content.
            std::vector<double> v;
            for (int32_t t = 0; t < g->traceCount(); ++t) {
                v.push_back(g->getHeader(t, "Shot", "ShotID"));
                v.push_back(g->getHeader(t, "Station", "StationID"));
                v.push_back(g->getHeader(t, "Trace", "Pick_User"));
            }
            seen.push_back(v);
        },
        nullptr, bad, true);
    // The trace counts shrink from 3 to 1 to 0, so a trace left over from a longer shot would
    // show: shot 2 must have its one trace and shot 3 none.
    const std::vector<std::vector<double>> expected = {{1, 10, 5, 1, 11, 6, 1, 12, 7}, {2, 20, 8}, {}};
    EXPECT_EQ(seen, expected);
}

TEST(GliFile, BadNumbersStopTheReadingAtTheirLine)
{
    QTemporaryDir dir;
    struct Case {
        std::string line;
        int64_t offset;
    };
    // 2147483647 is the largest signed 32-bit value and fits by itself; the offset of 1 pushes the
    // sum over it. 1e50 would fit a double and is refused all the same, and "1,5" shows that a
    // comma is no decimal point.
    const std::vector<Case> cases = {
        {"shot x 1 1 1 1 1", 0},
        {"shot 1 1 1 1 1 up", 0},
        {"trace 1.5 1 1 1 1", 0},
        {"trace 1 1,5 1 1 1", 0},
        {"trace 1 1e50 1 1 1", 0},
        {"trace 1 nan 1 1 1", 0},
        {"trace 2147483647 1 1 1 1", 1},
        {"trace 99999999999 1 1 1 1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The bad line is the third, between two good traces. Shot 1 is still open there, as a
        // gather is handed over when the next shot or the file's end closes it, so its first trace
        // is not delivered either.
        const Read r = readLines(dir, {"shot 1 0 0 0 0 0", "trace 2 0 0 0 1", c.line, "trace 3 0 0 0 1"}, c.offset);
        EXPECT_EQ(r.result, GliImportJob::ReadResult::BadNumber);
        EXPECT_EQ(r.badLine, 3);
        EXPECT_TRUE(r.gathers.empty()) << "the shot being read is not handed over";
    }
    // Accepted forms: a plus sign, an exponent with either letter case, and a point without a
    // leading zero. -1.5e2 reads as -150.
    const Read plus = readLines(dir, {"shot +1 0 0 0 0 0", "trace 2 -1.5e2 1E3 .5 7"});
    ASSERT_EQ(plus.result, GliImportJob::ReadResult::Ok);
    EXPECT_EQ(header(plus.gathers[0], 0, "Station", "Easting"), -150.0);
    // A pick is a time within a trace or no pick: one that is neither stops
    // the reading at its line, with its shot, station and why.
    struct PickCase {
        std::string pick, why;
    };
    // 1e400 is too large for a double and turns into inf, so its reason speaks of inf. 3e38 still
    // fits a float and is stopped by the 20000 ms limit instead, as is 20000.5.
    for (const PickCase& c : std::vector<PickCase>{{"inf", "inf is not a time"},
                                                   {"-inf", "-inf is not a time"},
                                                   {"nan", "nan is not a time"},
                                                   {"1e400", "inf is not a time"},
                                                   {"3e38", "3e+38 lies after the trace's end (20000 ms)"},
                                                   {"20000.5", "20000.5 lies after the trace's end (20000 ms)"}}) {
        SCOPED_TRACE(c.pick);
        const Read r = readLines(dir, {"shot 1 0 0 0 0 0", "trace 2 0 0 0 1", "trace 4 0 0 0 " + c.pick,
                                       "trace 3 0 0 0 1"}, 10);
        EXPECT_EQ(r.result, GliImportJob::ReadResult::BadPick);
        EXPECT_EQ(r.badLine, 3);
        EXPECT_EQ(r.counts.badPickShot, 11);
        EXPECT_EQ(r.counts.badPickStation, 14);
        EXPECT_EQ(r.counts.badPickWhy, c.why);
        EXPECT_TRUE(r.gathers.empty());
    }
    const Read edge = readLines(dir, {"shot 1 0 0 0 0 0", "trace 2 0 0 0 20000", "trace 3 0 0 0 0"});
    ASSERT_EQ(edge.result, GliImportJob::ReadResult::Ok);
    EXPECT_EQ(header(edge.gathers[0], 0, "Trace", "Pick_User"), 20000.0);
    EXPECT_EQ(header(edge.gathers[0], 1, "Trace", "Pick_User"), 0.0);
    // A shot given again, in the file or after an earlier file of the same
    // counts: its traces would count twice.
    const Read twice = readLines(dir, {"shot 1 0 0 0 0 0", "trace 2 0 0 0 1", "shot 2 0 0 0 0 0", "shot 1 0 0 0 0 0",
                                       "trace 3 0 0 0 1"});
    EXPECT_EQ(twice.result, GliImportJob::ReadResult::RepeatedShot);
    EXPECT_EQ(twice.badLine, 4);
    EXPECT_EQ(twice.counts.repeatedShot, 1);
    EXPECT_EQ(twice.gathers.size(), 1u) << "the shots before are handed over, the repeat is not";
    // The counts of this read are passed on to the next two. With them the same file repeats shot
    // 7 in its first line, before a gather is complete, so the first of those calls needs no
    // callback.
    Read again = readLines(dir, {"shot 7 0 0 0 0 0", "trace 2 0 0 0 1"});
    const std::string path = dir.filePath("in.gli").toStdString();
    EXPECT_EQ(GliImportJob::read_file(path, 0, again.counts, nullptr, nullptr, again.badLine),
              GliImportJob::ReadResult::RepeatedShot);
    EXPECT_EQ(GliImportJob::read_file(path, 10, again.counts, [](const std::shared_ptr<Gather>&) {}, nullptr,
                                      again.badLine),
              GliImportJob::ReadResult::Ok)
        << "shifted by the file's offset it is another shot";
    Read none;
    none.result = GliImportJob::read_file(dir.filePath("missing.gli").toStdString(), 0, none.counts, nullptr, nullptr,
                                          none.badLine);
    EXPECT_EQ(none.result, GliImportJob::ReadResult::CannotOpen);
    // A station given another position by a later shot: the reading stops
    // there with both lines; the same position again is the same station.
    const Read moved = readLines(dir, {"shot 1 0 0 0 0 0", "trace 2 100 200 5 1", "shot 3 0 0 0 0 0",
                                       "trace 2 100 200 5 4", "trace 4 0 0 0 1", "shot 5 0 0 0 0 0",
                                       "trace 2 1000100 200 5 7"});
    EXPECT_EQ(moved.result, GliImportJob::ReadResult::TwoPositions);
    EXPECT_EQ(moved.counts.twoPositionsStation, 2);
    EXPECT_EQ(moved.counts.twoPositionsFirst.line, 2);
    EXPECT_EQ(moved.counts.twoPositionsOther.line, 7);
    EXPECT_EQ(moved.counts.twoPositionsOther.easting, 1000100.0);
    EXPECT_EQ(moved.gathers.size(), 2u);
    const Read raised = readLines(dir, {"shot 1 0 0 0 0 0", "trace 2 100 200 5 1", "shot 3 0 0 0 0 0",
                                        "trace 2 100 200 6 4"});
    EXPECT_EQ(raised.result, GliImportJob::ReadResult::TwoPositions) << "a position holds its elevation";
}

namespace {

// The root is created and registered before a job runs, since a root that is not registered is
// refused. Input files are written beside it in the same temporary folder and so do not show up
// among its datasets and merges.
class GliImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = m_dir.path().toStdString() + "/Root";
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_root)));
        registerRoot(m_root);
    }
    std::string lines(const std::string& name, const std::vector<std::string>& text)
    {
        const std::string path = m_dir.path().toStdString() + "/" + name;
        writeLines(path, text);
        return path;
    }
    // Shot `shot` with stations 10 .. 13 along a line.
    std::string file(const std::string& name, int shot, const std::vector<std::string>& extra = {})
    {
        const std::string path = m_dir.path().toStdString() + "/" + name;
        std::vector<std::string> lines = {"shot " + std::to_string(shot) + " 1000 2000 30 4 12"};
        for (int s = 10; s < 14; ++s)
            lines.push_back("trace " + std::to_string(s) + " " + std::to_string(1000 + 50 * s) + " 2100 31 " +
                            std::to_string(100 + s));
        lines.insert(lines.end(), extra.begin(), extra.end());
        writeLines(path, lines);
        return path;
    }
    // Several files without cmbDatasetMethod give one merge per file; tests that combine them set
    // it to 1. The size of 50 makes the units meters. The entries of values are set last and
    // replace defaults of the same key.
    std::shared_ptr<DataStore> record(const std::vector<std::string>& files,
                                      const std::map<std::string, std::string>& values = {})
    {
        auto r = std::make_shared<DataStore>();
        r->stringList_set("Files", files);
        r->value_set("leMergeName", "X");
        r->value_set("cmbVelmoraData", m_root);
        r->value_set("leSize", "50");
        for (const auto& [k, v] : values) r->value_set(k, v);
        return r;
    }
    std::string run(GliImportJob& job, const std::shared_ptr<DataStore>& r)
    {
        job.m_startDelayMs = 50;
        testing::internal::CaptureStdout();
        job.launch(r);
        return testing::internal::GetCapturedStdout();
    }
    std::string dataset(const std::string& name) const { return m_root + "/Datasets/Velmora_Picks/" + name; }
    // By the name's own text: the refused names of the cases below are
    // looked for too.
    bool merge(const std::string& name) const { return FileSystemTestPeer::dir_exists(m_root + "/Merges/" + name); }

    QTemporaryDir m_dir;
    std::string m_root;
};

}  // namespace

TEST_F(GliImportTest, CombinedFilesMakeOneMergeWithShiftedNumbers)
{
    MessageLog log;
    GliImportJob job;
    // Both files hold shot 5 and stations 10 to 13. The first keeps its numbers and the second is
    // shifted by leIncrement, so the merge has shots 5 and 1000005 and 2 * 4 = 8 traces. Without a
    // shift the second file would repeat shot 5.
    run(job, record({file("a.gli", 5), file("b.gli", 5)}, {{"cmbDatasetMethod", "1"}, {"leIncrement", "1000000"}}));
    EXPECT_EQ(job.info_get("Result"), "Success");
    EXPECT_EQ(job.m_datasetFolder.text(), dataset("gli3d_import_X"));
    auto info = fs().dataStore_read(job.m_datasetFolder.child("information"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value_get("Units", ""), "Meters");
    EXPECT_EQ(info->value_get_int64("TraceCount", -1), 8);
    ASSERT_TRUE(merge("X"));
    Program_Merge m("X", VelmoraAppData::data_root(m_root), false, -9999);
    ASSERT_EQ(m.connection_count(), 1);
    EXPECT_EQ(m.connection(0)->trace_count(), 8);
    auto shots = m.shot_table();
    shots->prepMapID();
    EXPECT_GE(shots->getRow(5), 0);
    EXPECT_GE(shots->getRow(1000005), 0) << "the second file's shot, shifted";
    EXPECT_EQ(log.sentSoFar([&](DataStore& r) { return mergeCreated(r, m_root); }).size(), 1u)
        << "the GLI import announces its merge";

    // The same name again: refused before anything is read or made.
    GliImportJob again;
    Reports reports;
    run(again, record({file("a.gli", 5)}));
    EXPECT_FALSE(again.m_datasetFolder.valid());
    EXPECT_EQ(again.info_get("Result"), "Failed");
    EXPECT_EQ(again.comments(),
              std::vector<std::string>{"GliImportJob: the merge \"X\" exists already in " + m_root});
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(dataset("gli3d_import_v2_X"))));
}

// An import whose merge cannot be made (a file stands where the merges
// folder must be) fails and leaves no dataset, hidden build or lock.
TEST_F(GliImportTest, AnImportWhoseMergeFailsLeavesNoDataset)
{
    {
        FileInTheWay merges(m_root + "/Merges");
        GliImportJob job;
        Reports reports;
        run(job, record({file("a.gli", 5)}));
        EXPECT_EQ(job.info_get("Result"), "Failed");
        // The job still names the folder it was building, though nothing remains there.
        EXPECT_EQ(job.m_datasetFolder.text(), dataset("gli3d_import_X"));
        std::vector<std::string> left;
        fs().dir_entries(VelmoraAppData::root_path_of(m_root + "/Datasets/Velmora_Picks"), left);
        // GoogleTest evaluates the streamed text just when the check fails, so left[0] is not
        // touched on an empty list.
        EXPECT_TRUE(left.empty()) << left[0];
    }
    GliImportJob again;
    run(again, record({file("a.gli", 5)}));
    EXPECT_EQ(again.info_get("Result"), "Success");
    EXPECT_EQ(again.m_datasetFolder.text(), dataset("gli3d_import_X"));
}

TEST_F(GliImportTest, UnitsAndBinSizeFollowTheSize)
{
    struct Case {
        const char* size;  // nullptr: not given
        const char* units;
    };
    int n = 0;
    // The limit lies above 65.9 and no higher than 66: below it the units are meters, from it on
    // feet. A size that is not given counts as feet.
    for (const Case& c : {Case{"65.9", "Meters"}, Case{"66", "Feet"}, Case{"1500", "Feet"}, Case{nullptr, "Feet"}}) {
        SCOPED_TRACE(c.size ? c.size : "none");
        // The names run from U1 to U4: an existing merge name is refused, so the cases cannot
        // share one.
        auto r = record({file("u.gli", 1)}, {{"leMergeName", "U" + std::to_string(++n)}});
        if (c.size) {
            r->value_set("leSize", c.size);
        } else {
            // record() sets leSize itself, and its defaults can be replaced but not taken away.
            // The case without a size therefore copies the other options into an empty store.
            auto bare = std::make_shared<DataStore>();
            bare->stringList_set("Files", r->stringList_get("Files"));
            bare->value_set("leMergeName", r->value_get("leMergeName", ""));
            bare->value_set("cmbVelmoraData", m_root);
            r = bare;
        }
        GliImportJob job;
        run(job, r);
        auto info = fs().dataStore_read(job.m_datasetFolder.child("information"));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->value_get("Units", ""), c.units);
        EXPECT_TRUE(merge("U" + std::to_string(n)));
    }
}

TEST_F(GliImportTest, PerFileModeMakesOneMergePerFile)
{
    GliImportJob job;
    // No cmbDatasetMethod is set, so the three files become merges of their own, numbered by their
    // place in the list: 2.gli gives Area_2. The given name is just the stem and must not become a
    // merge itself.
    const std::string out =
        run(job, record({file("1.gli", 1), file("2.gli", 2), file("3.gli", 3)}, {{"leMergeName", "Area"}}));
    EXPECT_EQ(job.info_get("Result"), "Success");
    for (const char* name : {"Area_1", "Area_2", "Area_3"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(merge(name));
        EXPECT_TRUE(fs().file_exists(
            VelmoraAppData::root_path_of(dataset(std::string("gli3d_import_") + name) + "/information")));
    }
    EXPECT_FALSE(merge("Area"));
}

TEST_F(GliImportTest, FailuresRecordFailedAndBuildNoMerge)
{
    // The last pick, 110, cut to 11.
    const std::string cut = m_dir.path().toStdString() + "/cut.gli";
    // The text stops right after "11", which by itself reads as a good pick. The missing line end
    // is the one sign that digits may be lost.
    std::ofstream(cut, std::ios::binary) << "shot 1 1000 2000 30 4 12\ntrace 10 1500 2100 31 110\ntrace 11 1550 2100 31 11";
    struct Case {
        const char* what;
        std::shared_ptr<DataStore> options;
        const char* comment;  // part of the failure comment
        // True when the job stops after it has chosen a dataset folder; the loop then checks that
        // the folder is named and gone. It is false for options refused beforehand.
        bool buildStarted;
    };
    const std::vector<Case> cases = {
        {"second file missing",
         record({file("ok.gli", 1), m_dir.path().toStdString() + "/none.gli"},
                {{"cmbDatasetMethod", "1"}, {"leMergeName", "M1"}}),
         "could not open", true},
        {"bad number", record({file("bad.gli", 1, {"trace 20 1 one 1 1"})}, {{"leMergeName", "M2"}}),
         "bad number in line 6", true},
        {"merge name", record({file("ok.gli", 1)}, {{"leMergeName", "../M3"}}), "refused merge name", false},
        {"empty merge name", record({file("ok.gli", 1)}, {{"leMergeName", ""}}), "refused merge name", false},
        {"merge name not UTF-8", record({file("ok.gli", 1)}, {{"leMergeName", "bad\xff\xfename"}}),
         "refused merge name", false},
        {"data root", record({file("ok.gli", 1)}, {{"leMergeName", "M4"}, {"cmbVelmoraData", "/tmp"}}),
         "GliImportJob: refused data root \"/tmp\": it is not one of the known data roots (add it with \"Select "
         "VelmoraData directories\" in the launcher)",
         false},
        {"one file of three", record({file("1.gli", 1), file("2.gli", 2, {"shot 3 a b c d e"}), file("3.gli", 3)},
                                     {{"leMergeName", "M5"}}),
         "1 of the files", true},
        {"no trace line", record({lines("shots.gli", {"shot 1 1000 2000 30 4 12", "shot 2 1 1 1 1 1"})},
                                 {{"leMergeName", "M6"}}),
         "nothing to do: no trace line in", true},
        {"repeated shot", record({file("twice.gli", 1, {"shot 1 1000 2000 30 4 12", "trace 10 1500 2100 31 110"})},
                                 {{"leMergeName", "M7"}}),
         "GliImportJob: shot 1 is given twice (again in line 6 of ", true},
        {"one shot in two combined files", record({file("a.gli", 1), file("b.gli", 1)},
                                                  {{"cmbDatasetMethod", "1"}, {"leMergeName", "M8"}}),
         "b.gli): its traces would count twice", true},
        {"a station given two picks by its shot",
         record({file("two.gli", 1, {"trace 11 1550 2100 31 99"})}, {{"leMergeName", "M9"}}),
         "GliImportJob: shot 1 gives station 11 two picks (lines 3 and 6 of ", true},
        {"a station given two positions",
         record({file("moved.gli", 1, {"shot 2 1000 2000 30 4 12", "trace 11 1001550 2100 31 99"})},
                {{"leMergeName", "M10"}}),
         "GliImportJob: station 11 is given two positions: (1550, 2100, 31) in line 3 of ", true},
        {"a file cut inside its last line", record({cut}, {{"leMergeName", "M11"}}),
         "GliImportJob: line 3 of ", true},
        {"a pick past any trace", record({file("late.gli", 1, {"trace 12 1600 2100 31 1e10"})}, {{"leMergeName", "M12"}}),
         "late.gli is damaged: line 6 (shot 1, station 12): the pick 1e+10 lies after the trace's end (20000 ms); "
         "nothing is imported", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GliImportJob job;
        Reports reports;
        run(job, c.options);
        EXPECT_EQ(job.info_get("Result"), "Failed");
        bool found = false;
        for (const auto& comment : job.comments()) found |= comment.find(c.comment) != std::string::npos;
        EXPECT_TRUE(found) << c.comment;
        const std::string name = c.options->value_get("leMergeName", "");
        // M5 makes one merge per file and its second file is the bad one: M5_2 must be missing
        // while M5_1 and M5_3 are made. The folder check below, which looks at a single dataset,
        // passes M5 over.
        EXPECT_FALSE(name == "M5" ? merge("M5_2") : merge(name));
        if (c.buildStarted && name != "M5") {
            EXPECT_TRUE(job.m_datasetFolder.valid());
            EXPECT_FALSE(fs().file_exists(job.m_datasetFolder))
                << "a failed build leaves nothing";
        }
    }
    EXPECT_TRUE(merge("M5_1"));
    EXPECT_TRUE(merge("M5_3"));
}

// A trace line that repeats an earlier line of its shot, pick and all, is
// read once and counted; the shot keeps its four traces.
TEST_F(GliImportTest, ARepeatedTraceLineIsReadOnceAndSaid)
{
    GliImportJob job;
    // Both extra lines match those that file() writes for stations 11 and 13 to the last number.
    // Another pick for the same station would make the import fail, as in case M9 above.
    run(job, record({file("again.gli", 1, {"trace 11 1550 2100 31 111", "trace 13 1650 2100 31 113"})}));
    EXPECT_EQ(job.info_get("Result"), "Success");
    EXPECT_EQ(job.comments(), std::vector<std::string>{
                                  "GliImportJob: 2 trace lines repeat an earlier line of their shot and are read once"});
    auto info = fs().dataStore_read(job.m_datasetFolder.child("information"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value_get_int64("TraceCount", -1), 4);
}

// Trace lines before a file's first shot line belong to no shot: the rest
// imports, and the summary and one report say how many were skipped, also
// from the per-file jobs.
TEST_F(GliImportTest, TraceLinesBeforeTheFirstShotAreSkippedAndSaid)
{
    const std::vector<std::string> orphans = {"trace 8 1400 2100 31 108", "trace 9 1450 2100 31 109"};
    // Method 1 imports the one file directly. Method 0 gets a second file without orphans, so
    // there are two files to split and the message has to come up from a per-file job to the job
    // launched here.
    for (const char* method : {"1", "0"}) {
        SCOPED_TRACE(method);
        const std::string merge = std::string("S") + method;
        std::vector<std::string> text = orphans;
        const auto shot = linesOf(file("shot.gli", 1));
        text.insert(text.end(), shot.begin(), shot.end());
        std::vector<std::string> files = {lines("orphans" + merge + ".gli", text)};
        if (std::string(method) == "0") files.push_back(file("other.gli", 2));
        GliImportJob job;
        Reports reports;
        run(job, record(files, {{"cmbDatasetMethod", method}, {"leMergeName", merge}}));
        EXPECT_EQ(job.info_get("Result"), "Success");
        const std::string said =
            "GliImportJob: 2 trace lines before the first shot line of " + files[0] + " were skipped: no shot is theirs";
        EXPECT_EQ(job.comments(), std::vector<std::string>{said});
        EXPECT_EQ(reports.messages(), std::vector<std::string>{said});
    }
}

// A merge name leaves room for the dataset's versioned prefix and, one merge
// per file, for "_<n>": the limit is imported, one byte more is refused with
// the reason before anything is written.
TEST_F(GliImportTest, MergeNamesLeaveRoomForTheNamesMadeOfThem)
{
    struct Case {
        const char* what;
        size_t files;
        const char* method;
        size_t bytes;
        const char* why;  // empty: imported
    };
    // With one merge per file the name needs two bytes more for its number: 178 bytes and "_3"
    // make 180, the limit of a single name. Three combined files make one merge and keep the limit
    // of 180.
    const std::vector<Case> cases = {
        {"one file", 1, "0", 180, ""},
        {"one file", 1, "0", 181, "Names may be at most 180 bytes long (this one has 181)"},
        {"three combined", 3, "1", 180, ""},
        {"three combined", 3, "1", 181, "Names may be at most 180 bytes long (this one has 181)"},
        {"three merges", 3, "0", 178, ""},
        {"three merges", 3, "0", 179, "Names may be at most 178 bytes long (this one has 179)"},
    };
    char letter = 'a';
    for (const Case& c : cases) {
        // A letter of its own for each case, from 'b' on, keeps merges and datasets of earlier
        // cases out of the checks.
        const std::string name(c.bytes, ++letter);
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes) + " bytes");
        std::vector<std::string> files;
        // The files hold shots 0, 1 and 2; with equal numbers the combined case would stop at a
        // repeated shot.
        for (size_t k = 0; k < c.files; ++k) files.push_back(file(std::to_string(k) + ".gli", static_cast<int>(k)));
        GliImportJob job;
        Reports reports;
        run(job, record(files, {{"leMergeName", name}, {"cmbDatasetMethod", c.method}}));
        const bool perFile = c.files > 1 && std::string(c.method) == "0";
        if (*c.why == '\0') {
            EXPECT_EQ(job.info_get("Result"), "Success");
            EXPECT_TRUE(merge(perFile ? name + "_" + std::to_string(c.files) : name));
            continue;
        }
        EXPECT_EQ(job.info_get("Result"), "Failed");
        EXPECT_EQ(job.comments(), std::vector<std::string>{"GliImportJob: refused merge name: " + std::string(c.why)});
        EXPECT_FALSE(job.m_datasetFolder.valid());
        std::vector<std::string> left;
        fs().dir_entries(VelmoraAppData::root_path_of(m_root + "/Datasets/Velmora_Picks"), left);
        for (const auto& entry : left) EXPECT_EQ(entry.find(name), std::string::npos) << "no dataset";
        EXPECT_FALSE(merge(name) || merge(name + "_1"));
    }
}

namespace {

std::string textOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The numbers of each line of a GLI text, by line.
std::vector<std::vector<double>> numbersOf(const std::string& text)
{
    // Every line gets an entry, even one without numbers, so an entry's index is its line's index.
    // The first word is dropped, and reading a line stops at the first word that is no number.
    std::vector<std::vector<double>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        std::vector<double> numbers;
        for (double v = 0.0; words >> v;) numbers.push_back(v);
        out.push_back(numbers);
    }
    return out;
}

}  // namespace

// A survey far from the origin, written at full precision: imported, exported
// and imported again, every coordinate stays within 5 mm of the file's
// (read as 32-bit floats, northings of 4,000 km moved by up to 0.25 m), and
// each shot keeps its uphole, 0 included.
TEST_F(GliImportTest, AnExportImportRoundTripKeepsEveryCoordinateAndUphole)
{
    const std::vector<std::string> original = {
        "shot 1 512345.678 4123456.789 1234.5 0 0",
        "trace 10 512300.123 4123400.987 1210 123.5",
        "trace 11 512500.001 4123400.003 1220.25 50",
        "shot 2 522000.004 4199999.996 1300 3 7.25",
        "trace 12 522100.499 4123399.999 1230 80",
    };
    std::string input;
    for (const auto& l : original) input += l + "\n";
    std::string exported[2];
    std::string source = lines("far.gli", original);
    // Pass 0 imports the written file and exports merge Far0; source then names that export, which
    // pass 1 imports as Far1 and exports again.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "the written file" : "the exported file");
        const std::string merge = "Far" + std::to_string(pass);
        GliImportJob job;
        run(job, record({source}, {{"leMergeName", merge}}));
        ASSERT_EQ(job.info_get("Result"), "Success");
        Gli3DExport_Job out;
        auto o = std::make_shared<DataStore>();
        o->value_set("Merge_Name", merge);
        o->value_set("VelmoraPath", m_root);
        source = m_dir.path().toStdString() + "/far_" + std::to_string(pass) + ".gli";
        o->value_set("file", source);
        testing::internal::CaptureStdout();
        out.launch(o);
        testing::internal::GetCapturedStdout();
        exported[pass] = textOf(source);
    }
    const auto given = numbersOf(input), first = numbersOf(exported[0]);
    ASSERT_EQ(first.size(), given.size()) << exported[0];
    for (size_t l = 0; l < given.size(); ++l) {
        SCOPED_TRACE(original[l]);
        ASSERT_EQ(first[l].size(), given[l].size()) << exported[0];
        // The shot and station numbers are the merge's own; the rest are values.
        for (size_t k = 1; k < given[l].size(); ++k) EXPECT_NEAR(first[l][k], given[l][k], 0.005) << k;
    }
    // The shot and station numbers in the first export are already the merge's own, so the second
    // export must agree in every byte, not just within 5 mm.
    EXPECT_EQ(exported[1], exported[0]) << "the exported file imports as it was";
}

// Imports GLI_FILE into the merge GLI_MERGE of GLI_ROOT and is killed after
// GLI_KILL_US microseconds, or at its end.
TEST(GliImportChild, IsKilled)
{
    // In an ordinary run of the tests this must be skipped: the body ends in SIGKILL, which would
    // take the whole test program down.
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    const std::string root = std::getenv("GLI_ROOT");
    // The child is a new process, which does not know the root its parent registered.
    registerRoot(root);
    const auto after = std::chrono::microseconds(std::atoll(std::getenv("GLI_KILL_US")));
    // The timer starts before the options are filled in, so a short delay can strike before the
    // import has begun. The thread is detached because nothing joins it: the process ends by the
    // signal.
    std::thread([after] {
        std::this_thread::sleep_for(after);
        ::raise(SIGKILL);
    }).detach();
    auto r = std::make_shared<DataStore>();
    r->stringList_set("Files", {std::getenv("GLI_FILE")});
    r->value_set("leMergeName", std::getenv("GLI_MERGE"));
    r->value_set("cmbVelmoraData", root);
    r->value_set("leSize", "50");
    GliImportJob job;
    testing::internal::CaptureStdout();
    job.launch(r);
    // An import that finishes ahead of the timer ends in the same signal, so the parent sees a
    // crash whatever the delay was.
    testing::internal::GetCapturedStdout();
    ::raise(SIGKILL);
}

// Imports killed at moments from the start to past the end: the next import
// removes what they left, so that once every name is imported again each
// merge has its one dataset and no other is left.
TEST_F(GliImportTest, WhatKilledImportsLeftGoesWithTheNextImport)
{
    std::vector<std::string> text;
    for (int shot = 1; shot <= 400; ++shot) {
        text.push_back("shot " + std::to_string(shot) + " " + std::to_string(1000 + 10 * shot) + " 2000 30 0 0");
        // The position depends on the station alone: the same 100 stations serve all 400 shots,
        // and a station that moved between shots would stop the import.
        for (int s = 0; s < 100; ++s)
            text.push_back("trace " + std::to_string(1000 + s) + " " + std::to_string(1000 + 25 * s) + " 2100 31 " +
                           std::to_string(100 + s));
    }
    const std::string input = lines("many.gli", text);
    std::vector<std::string> names;
    for (const int us : {0, 2000, 20000, 60000, 150000, 10000000}) {
        const std::string name = "K" + std::to_string(names.size());
        names.push_back(name);
        SCOPED_TRACE(name + " killed after " + std::to_string(us) + " us");
        const auto child = runSelf("GliImportChild.IsKilled", {"GLI_ROOT=" + m_root, "GLI_FILE=" + input,
                                                               "GLI_MERGE=" + name, "GLI_KILL_US=" + std::to_string(us)});
        ASSERT_TRUE(child.crashed) << child.output;
    }
    Reports reports;
    for (const std::string& name : names) {
        // A killed import may have got as far as its merge. That name would be refused if asked
        // for again, so the merge is kept and checked below with the rest.
        if (merge(name)) continue;
        GliImportJob job;
        run(job, record({input}, {{"leMergeName", name}}));
        EXPECT_EQ(job.info_get("Result"), "Success") << name;
    }
    std::vector<std::string> left, expected;
    fs().dir_entries(VelmoraAppData::root_path_of(m_root + "/Datasets/Velmora_Picks"), left);
    for (const std::string& name : names) expected.push_back("gli3d_import_" + name);
    // K0 to K5 are in sorted order already, so sorting the folder's entries is enough to compare
    // the lists. Equality works both ways: no dataset is missing, and nothing else, such as a
    // killed run's build, is left.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, expected);
    for (const std::string& name : names) {
        // A merge is whole when it opens with one dataset of 400 * 100 = 40000 traces, whether the
        // killed run or the repeated import made it.
        Program_Merge opened(name, VelmoraAppData::data_root(m_root), false, -9999);
        ASSERT_EQ(opened.connection_count(), 1) << name;
        EXPECT_EQ(opened.connection(0)->trace_count(), 40000) << name;
    }
}
