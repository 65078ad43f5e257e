/*
 * Drives Profile_New and its Profile_Stack_New stacks through folders in a temporary directory,
 * checking the objects in memory and the files they leave. stacks_create() makes a stack for each
 * static solution it accepts, with bins spaced along the profile's line. A gather put in m_gather
 * is passed to the stacks by stacks_add_gather(), and finish() has to run before the averaged rows
 * are read. The damage tests rewrite or remove files and reopen the folder, so the reports made on
 * opening are fixed here as well.
 */
#include "data/Shared/profile_new.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/statics_entry.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/line.h"
#include "data/Shared/profile.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/velocitypicks.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::Reports;

namespace {

// Velocity picks at (0, 0): 2000 units/s from 0 to 400 ms.
const char* const kPicks2000 =
    "8D 2F 64 00 E8 03 00 00 01 00 00 00 DE C2 10 00 E8 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "01 00 00 00 49 C7 0C 00 08 00 00 00 56 65 6C 6F 63 69 74 79 57 F1 7F 00 E8 03 00 00 49 C7 0C 00 08 00 00 00 "
    "56 65 6C 6F 63 69 74 79 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40 9F 40 00 00 00 00 00 00 79 40 "
    "00 00 00 00 00 40 9F 40";

std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    return std::vector<uint8_t>(text.begin(), text.end());
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::shared_ptr<Array_Float_1D> floats(const std::vector<float>& v)
{
    auto a = std::make_shared<Array_Float_1D>(v.size());
    for (size_t i = 0; i < v.size(); ++i) a->m_data[i] = v[i];
    return a;
}

// A static solution as the stacks look it up: shot values by a trace's ShotRow, station values by
// its StationRow. With shots {0, 20} a trace of shot row 1 gets 20 ms, and shot row 2 has no
// value.
std::shared_ptr<Statics_Entry> solution(const std::string& name, const std::vector<float>& shots,
                                        const std::vector<float>& stations)
{
    auto e = std::make_shared<Statics_Entry>();
    e->m_longName = name;
    e->m_shotValues = floats(shots);
    e->m_stationValues = floats(stations);
    return e;
}

// One trace to build: x and y become CdpX and CdpY, which decide the bins it reaches, and the two
// rows index the value arrays of a solution.
struct Trace1 {
    double x, y, offset;
    int32_t shotRow, stationRow;
    double eventTime;  // a smooth event of 1 at this time (ms)
};

// Traces of 300 samples 4 ms apart from 0.
std::shared_ptr<Gather> gatherOf(const std::vector<Trace1>& traces)
{
    auto g = std::make_shared<Gather>();
    const int32_t x = g->headerIndexAdd("Trace", "CdpX", 6);
    const int32_t y = g->headerIndexAdd("Trace", "CdpY", 6);
    const int32_t h = g->headerIndexAdd("Trace", "Offset", 6);
    const int32_t shot = g->headerIndexAdd("Shot", "ShotRow", 1);
    const int32_t station = g->headerIndexAdd("Station", "StationRow", 1);
    for (size_t i = 0; i < traces.size(); ++i) {
        const Trace1& c = traces[i];
        auto t = g->getTrace(static_cast<int32_t>(i), true);
        t->setHeader(x, c.x);
        t->setHeader(y, c.y);
        t->setHeader(h, c.offset);
        t->setHeader(shot, c.shotRow);
        t->setHeader(station, c.stationRow);
        std::vector<float> s(300);
        // A Gaussian with a width of 12 ms: for an event at 100 ms sample 25 is exactly 1 and
        // sample 30, 20 ms later, is exp(-(20/12)^2), about 0.062.
        for (int32_t k = 0; k < 300; ++k) s[static_cast<size_t>(k)] = static_cast<float>(std::exp(-std::pow((k * 4 - c.eventTime) / 12.0, 2)));
        t->m_sampleInterval = 4.0f;
        t->setSamples(300, s.data(), true);
    }
    return g;
}

// The strict comparison gives the first of equal peaks, and 0 for a row of zeros, so a result of 0
// does not prove an event.
int32_t peakSample(const Array_Float_2D& a, int32_t row)
{
    int32_t best = 0;
    for (int32_t k = 1; k < a.length2; ++k)
        if (a.m_data[row][k] > a.m_data[row][best]) best = k;
    return best;
}

// The members are initialised in this order, each from the one before, so dir must stay first. The
// directory is deleted with the object; the Profile_1 folder in it does not exist until a profile
// makes it.
struct Folder {
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    std::string path = root + "/Profile_1";
};

}  // namespace

// The folders the profile job makes from a grid keep the ends of their line
// as the centres of the first and last bin, not as "Line": they open on that
// line; a drawn profile's "Line" still wins, and ends that do not read give
// the default line with a report.
TEST(ProfileNew, OpensTheLinesTheGridJobWrites)
{
    Folder f;
    {
        Profile made("Profile_1", VelmoraAppData::root_path_of(f.path), 100, 4.0f, 0.0f);
        auto grid = std::make_shared<ModelGrid>();
        grid->setup(0, 0, 100, 0, 10, 10);
        // Column 3 of a grid spaced 100 from the origin: x is 300 and the ten bins run from y 0 to
        // 900, the ends expected below.
        ASSERT_TRUE(made.prepareBins_FixedX(grid, 3));
    }
    const std::shared_ptr<DataStore> written =
        VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(f.path).child("options.store"));
    ASSERT_TRUE(written);
    ASSERT_FALSE(written->buffer_exists("Line"));
    {
        Profile_New opened("Profile_1", VelmoraAppData::root_path_of(f.path));
        ASSERT_TRUE(opened.m_line);
        EXPECT_EQ(opened.m_line->x1, 300.0);
        EXPECT_EQ(opened.m_line->y1, 0.0);
        EXPECT_EQ(opened.m_line->x2, 300.0);
        EXPECT_EQ(opened.m_line->y2, 900.0);
    }

    // The bin ends are still in the store beside it, so an x2 of 3 and not 300 shows which of the
    // two wins.
    written->line_set("Line", std::make_shared<Line>(1, 2, 3, 4));
    ASSERT_TRUE(VelmoraFileSystem::instance().dataStore_save(
        VelmoraAppData::root_path_of(f.path).child("options.store"), written));
    EXPECT_EQ(Profile_New("Profile_1", VelmoraAppData::root_path_of(f.path)).m_line->x2, 3.0);

    written->buffer_remove("Line");
    // With "Line" gone the bin ends count again, and one that is not a number rejects them: x2 is
    // then 1, from the default line.
    written->value_set("EndX", "not a number");
    ASSERT_TRUE(VelmoraFileSystem::instance().dataStore_save(
        VelmoraAppData::root_path_of(f.path).child("options.store"), written));
    Reports reports;
    EXPECT_EQ(Profile_New("Profile_1", VelmoraAppData::root_path_of(f.path)).m_line->x2, 1.0);
    EXPECT_EQ(reports.messages().size(), 1u);
}

TEST(ProfileNew, CreatedAndReopened)
{
    Folder f;
    {
        const auto createdMade = Profile_New::create("Profile_1", VelmoraAppData::root_path_of(f.path), 10, 20, 1060, 20);
        ASSERT_TRUE(createdMade);
        Profile_New& created = *createdMade;
        EXPECT_TRUE(QDir(QString::fromStdString(f.path + "/Stacks")).exists());
    }
    Profile_New opened("Profile_1", VelmoraAppData::root_path_of(f.path));
    EXPECT_EQ(opened.m_line->x1, 10.0);
    EXPECT_EQ(opened.m_line->x2, 1060.0);

    struct Case {
        double length;
        int32_t bins;
    };
    // The bin count is length over spacing, rounded to the nearest whole number: 10.49 gives 10
    // and 10.5 gives 11. Bins start at the beginning of the line, so the last of 11 is at 1000,
    // short of the line's end at 1050.
    for (const Case& c : {Case{1049, 10}, Case{1050, 11}}) {
        const std::string folder = f.root + "/stack_" + std::to_string(c.bins);
        QDir().mkpath(QString::fromStdString(folder));
        Profile_Stack_New s("S", VelmoraAppData::root_path_of(folder), std::make_shared<Line>(0, 0, c.length, 0), 100, 150, 50, 4.0f);
        EXPECT_EQ(s.m_traceCount, c.bins);
        EXPECT_EQ(s.m_headers->row_count(), c.bins);
    }

    // A stack is saved once when made, with no array yet.
    const std::string stackFolder = f.root + "/stack_11";
    EXPECT_EQ(fileBytes(stackFolder + "/data.bin"), hexToBytes("2C A5 08 00 E8 03 00 00 00 00 00 00"));
    auto options =
        VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(stackFolder).child("options.store"));
    EXPECT_EQ(options->value_get_int("m_traceCount", 0), 11);
    EXPECT_EQ(options->value_get_int("m_samplesPerTrace", 0), 50);
    EXPECT_EQ(options->value_get_double("m_radius", 0), 150.0);
    EXPECT_EQ(options->value_get_double("m_time0", 1), 0.0);
    const auto binX = options->arrayDouble1D_get("m_bin_x");
    ASSERT_GE(binX->length, 11u);
    EXPECT_NEAR(binX->m_data[10], 1000.0, 1e-3);
    // An untouched bin has a fold of 1e-8 and not 0, so dividing by it stays finite.
    EXPECT_EQ(options->arrayDouble1D_get("m_fold")->m_data[3], 1e-8);

    Reports reports;
    Profile_Stack_New back("S", VelmoraAppData::root_path_of(stackFolder));
    EXPECT_TRUE(reports.messages().empty());
    EXPECT_EQ(back.m_traceCount, 11);
    EXPECT_EQ(back.m_samplesPerTrace, 50);
    EXPECT_EQ(back.m_sampleInterval, 4.0f);
    EXPECT_EQ(back.m_line->x2, 1050.0);
    EXPECT_FALSE(back.stackable());
    EXPECT_EQ(back.stack_power(), 0.0);
    // The file holds no array, so array_get() supplies "Stack" at the size of the stack when
    // asked.
    EXPECT_EQ(back.array_get("Stack")->length1, 11);
}

TEST(ProfileNew, IncompleteOrDamagedStackFolders)
{
    Folder f;
    const std::string folder = f.root + "/S";
    QDir().mkpath(QString::fromStdString(folder));
    Profile_Stack_New made("S", VelmoraAppData::root_path_of(folder), std::make_shared<Line>(0, 0, 300, 0), 100, 100, 5, 4.0f);
    // array_get() hands out the stack's own array, so this single 3 is what gets saved;
    // stack_power() later gives the mean square, 9 over 3 x 5 samples.
    made.array_get("Stack")->m_data[1][2] = 3.0f;
    ASSERT_TRUE(made.save());
    const auto good = fileBytes(folder + "/data.bin");

    // The good bytes are taken before this 2 x 5 array goes in, so they hold "Stack" alone; the
    // second copy holds both and must lose just "Other" on reading.
    made.m_arrays["Other"] = std::make_shared<Array_Float_2D>(2, 5);
    ASSERT_TRUE(made.data_save());
    const auto otherLengths = fileBytes(folder + "/data.bin");

    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        std::vector<std::string> reports;
        size_t arrays;
    };
    // Copies the good file and changes one byte, so a case differs in one place. Byte 11 is the
    // high byte of the little-endian array count: 0x10 there turns 1 into 0x10000001, the
    // 268435457 in the report.
    auto with = [&good](size_t at, uint8_t byte) {
        auto b = good;
        b[at] = byte;
        return b;
    };
    const std::vector<Case> cases = {
        {"bad magic", with(0, 0x2D), {"Bad magic"}, 0},
        {"version 1001", with(4, 0xE9), {"Bd version"}, 0},
        {"array count beyond the bytes", with(11, 0x10), {"Bad array count 268435457 in " + folder + "/data.bin"}, 0},
        {"array cut short", std::vector<uint8_t>(good.begin(), good.end() - 30), {"Bad record length"}, 0},
        {"array of other lengths", otherLengths,
         {"Profile_Stack_New " + folder + ": arrays not of 3 x 5 left out: Other"}, 1},
    };
    // Only data.bin changes between cases; options.store is intact, so the trace count is 3 even
    // when no array could be read.
    for (const Case& c : cases) {
        writeBytes(folder + "/data.bin", c.data);
        Reports reports;
        Profile_Stack_New s("S", VelmoraAppData::root_path_of(folder));
        EXPECT_EQ(reports.messages(), c.reports) << c.what;
        EXPECT_EQ(s.m_traceCount, 3) << c.what << ": the options are read";
        EXPECT_EQ(s.m_arrays.size(), c.arrays) << c.what;
        if (c.arrays == 0) {
            EXPECT_EQ(s.stack_power(), 0.0) << c.what;
        }
    }
    writeBytes(folder + "/data.bin", good);
    EXPECT_NEAR(Profile_Stack_New("S", VelmoraAppData::root_path_of(folder)).stack_power(), 9.0 / 15.0, 1e-9);

    // A missing file opens the stack empty, with one report.
    for (const char* file : {"/data.bin", "/header.table", "/options.store"}) {
        // The files are not put back, so the second pass lacks two and the third all three, yet
        // one report comes each time. gather_get() still returns a gather without traces, not
        // null.
        QFile::remove(QString::fromStdString(folder + file));
        Reports reports;
        Profile_Stack_New s("S", VelmoraAppData::root_path_of(folder));
        EXPECT_EQ(reports.messages().size(), 1u) << file;
        EXPECT_EQ(s.m_traceCount, 0) << file;
        EXPECT_EQ(s.gather_get(0)->traceCount(), 0) << file;
        EXPECT_EQ(s.stack_power(), 0.0) << file;
    }
}

TEST(ProfileNew, StackNamesAndCreation)
{
    Folder f;
    const auto pMade = Profile_New::create("Profile_1", VelmoraAppData::root_path_of(f.path), 0, 0, 400, 0);
    ASSERT_TRUE(pMade);
    Profile_New& p = *pMade;
    testing::internal::CaptureStdout();
    // A plain name that is not there is said on stdout, while the names below, with separators or
    // "..", go to the reports.
    EXPECT_FALSE(p.stack_get("a"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Profile_New::stack_get BAD NAME Profile_1\n");
    for (const char* name : {"..", "a/b", "../../x", "a\\b"}) {
        Reports reports;
        EXPECT_FALSE(p.stack_get(name)) << name;
        EXPECT_EQ(reports.messages().size(), 1u) << name;
    }

    std::map<std::string, std::shared_ptr<Statics_Entry>> solutions = {
        {"VNS_b", solution("VNS_b", {0}, {0})}, {"DT_a", solution("DT_a", {0}, {0})}, {"x/y", solution("x/y", {0}, {0})}};
    {
        Reports reports;
        // A solution whose name cannot be a folder name is left out without failing the call. The
        // pick path does not exist either, but that adds no report.
        EXPECT_TRUE(
            p.stacks_create(solutions, VelmoraAppData::root_path_of(f.root + "/none"), "run1", 100, 100, 4, 400));
        EXPECT_EQ(reports.messages().size(), 1u) << "the solution whose name holds a separator";
    }
    ASSERT_EQ(p.m_stacks.size(), 2u);
    // The map gives its keys in sorted order, so DT_a comes before VNS_b whatever the order above.
    // The stack's name, which is also its folder's, is the prefix, three underscores and the
    // solution's name.
    EXPECT_EQ(p.m_stacks[0]->m_name, "run1___DT_a");
    EXPECT_EQ(p.m_stacks[1]->m_name, "run1___VNS_b");
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(
        VelmoraAppData::root_path_of(f.path).child("Stacks", "run1___DT_a").child("data.bin")));
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(
        VelmoraAppData::root_path_of(f.path).child("Stacks", "run1___VNS_b").child("header.table")));
    // Samples are the maximum time over the interval, 400 / 4; bins are the line length over the
    // spacing, 400 / 100.
    EXPECT_EQ(p.m_samplesPerTrace, 100);
    EXPECT_EQ(p.m_stacks[0]->m_samplesPerTrace, 100);
    EXPECT_TRUE(p.m_stacks[0]->m_picks->m_locations.empty()) << "no pick file";
    EXPECT_EQ(p.stack_get("run1___DT_a")->m_traceCount, 4);

    struct Refused {
        const char* prefix;
        double spacing, interval, maxTime;
    };
    // Each row spoils one argument. The prefix must be usable in a folder name, and spacing and
    // interval must be above 0. A maximum time of 2 at 4 ms gives less than one sample, and a
    // spacing of 1e-9 on a line of 400 would need 4e11 bins, more than an int32_t can count.
    for (const Refused& r : {Refused{"", 100, 4, 400}, Refused{"a/b", 100, 4, 400}, Refused{"run2", 0, 4, 400},
                             Refused{"run2", 100, 0, 400}, Refused{"run2", 100, -4, 400}, Refused{"run2", 100, 4, 2},
                             Refused{"run2", 1e-9, 4, 400}}) {
        Reports reports;
        const auto qMade = Profile_New::create("Profile_2", VelmoraAppData::root_path_of(f.root).child("Profile_2"), 0, 0, 400, 0);
        ASSERT_TRUE(qMade);
        Profile_New& q = *qMade;
        EXPECT_FALSE(q.stacks_create(solutions, RootPath(), r.prefix, r.spacing, 100, r.interval, r.maxTime)) << r.prefix << r.spacing;
        EXPECT_TRUE(q.m_stacks.empty());
        // One report, although the map also holds the bad name x/y: the arguments are refused
        // before the solutions are gone through.
        EXPECT_EQ(reports.messages().size(), 1u) << r.prefix << " " << r.spacing << " " << r.interval;
    }
}

TEST(ProfileNew, StackingWithStatics)
{
    Folder f;
    const auto pMade = Profile_New::create("Profile_1", VelmoraAppData::root_path_of(f.path), 0, 0, 400, 0);
    ASSERT_TRUE(pMade);
    Profile_New& p = *pMade;
    ASSERT_TRUE(p.stacks_create({{"S", solution("S", {0, 20}, {0, 0, 0})}}, RootPath(), "run", 100, 150, 4, 400));
    Profile_Stack_New& s = *p.m_stacks[0];
    ASSERT_EQ(s.m_traceCount, 4);
    const double bin1 = s.m_bin_x->m_data[1];

    // Bins lie at 0, 100, 200 and 300 with a radius of 150. The second trace is 150 from bin 1 and
    // about 180 from bins 0 and 2. The third, at (150, 100), is about 112 from bins 1 and 2 and
    // 180 from bins 0 and 3.
    p.m_gather = gatherOf({
        {bin1, 0, 0, 0, 0, 100},        // bins 0, 1 and 2
        {bin1, 150, 0, 1, 2, 100},      // exactly the radius from bin 1: no bin
        {bin1 + 50, 100, 0, 1, 2, 100},  // bins 1 and 2, static 20
        {bin1, 0, 0, 2, 0, 100},        // no static for shot row 2: skipped at its first bin
    });
    Reports reports;
    p.stacks_add_gather();
    EXPECT_EQ(p.m_gathersProcessed, 1);
    EXPECT_EQ(reports.messages().size(), 1u) << "the skipped trace, said once";
    EXPECT_EQ(s.m_skippedTraces, 1);
    // Counts pairs of trace and bin: 3 for the first trace and 2 for the third.
    EXPECT_EQ(s.TotalStackedTraces, 5);
    // Counts traces, not pairs: the two that were stacked, on top of a start of 0.0001. A start
    // above 0 keeps an average over it finite when nothing was stacked.
    EXPECT_DOUBLE_EQ(s.m_staticCount, 2.0001);
    EXPECT_EQ(s.MaximumTotalStatic, 20.0f);
    EXPECT_EQ(s.MinimumTotalStatic, 0.0f);
    EXPECT_EQ(s.NumGoodGathers, 1);
    // The first three traces are tested against all four bins; the last stops at bin 0, where its
    // missing static is found.
    EXPECT_EQ(s.m_binTests, 4 + 4 + 4 + 1);
    // The gather belongs to the profile and goes to all its stacks, so a shift left on it would
    // add to the next stack's static.
    EXPECT_EQ(p.m_gather->getTrace(0, false)->m_timeShift, 0.0f) << "stacked from copies";

    // A gather near no bin is a bad one; an empty gather counts nothing.
    p.m_gather = gatherOf({{2000, 0, 0, 0, 0, 100}});
    p.stacks_add_gather();
    p.m_gather = std::make_shared<Gather>();
    p.stacks_add_gather();
    EXPECT_EQ(s.NumBadGathers, 1);
    EXPECT_EQ(p.m_gathersProcessed, 2);

    testing::internal::CaptureStdout();
    // Has to follow the last gather: the rows read below are means over the fold, not sums.
    EXPECT_TRUE(s.finish());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Profile_Stack_New::finish()  m_name run___S     NumBadGathers 1     NumGoodGathers 1 "
                       "TotalStackedTraces 5 MinimumTotalStatic 0 MaximumTotalStatic 20 AvgStatic "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("   Profile_Stack_New::finish()  FoldMap.size() 3 of 4\n"), std::string::npos);

    const auto stack = s.array_get("Stack");
    EXPECT_EQ(peakSample(*stack, 0), 25) << "no static: the event stays at 100 ms";
    EXPECT_NEAR(stack->m_data[0][25], 1.0f, 1e-4);
    // Bin 2: the event at 100 ms and, 20 ms later, the one of static 20.
    EXPECT_NEAR(stack->m_data[2][25], (1.0f + std::exp(-std::pow(20.0 / 12.0, 2))) / 2, 1e-3);
    // Both events are 1 at their own sample and about 0.062 at the other's, so the mean over a
    // fold of 2 is about 0.531 at samples 25 and 30.
    EXPECT_NEAR(stack->m_data[2][30], (1.0f + std::exp(-std::pow(20.0 / 12.0, 2))) / 2, 1e-3);
    const auto fold = s.m_headers->column("Fold");
    const auto distance = s.m_headers->column("Distance");
    EXPECT_EQ(fold->getInt32(1), 2);
    EXPECT_EQ(fold->getInt32(2), 2);
    EXPECT_EQ(fold->getInt32(3), 0);
    EXPECT_EQ(distance->getDouble(3), 300.0);
    for (int32_t k = 0; k < 100; ++k) EXPECT_EQ(stack->m_data[3][k], 0.0f);

    // Read back as a gather: one trace per bin with "Fold" and "Distance".
    const auto g = p.stack_get("run___S")->gather_get(0);
    ASSERT_EQ(g->traceCount(), 4);
    EXPECT_EQ(g->headerIndex("Trace", "Fold"), 0);
    EXPECT_EQ(g->headerIndex("Trace", "Distance"), 1);
    EXPECT_EQ(g->getTrace(2, false)->getHeader(0), 2.0);
    EXPECT_EQ(g->getTrace(3, false)->getHeader(1), 300.0);
    EXPECT_EQ(g->m_sampleInterval, 4.0f);
    // With the argument 0 the samples come as stacked; the argument 1 in the last test gives
    // normalised ones.
    EXPECT_NEAR(g->getTrace(0, false)->getSamples()->m_data[25], 1.0f, 1e-4);
}

TEST(ProfileNew, NormalMoveoutFromThePickFile)
{
    Folder f;
    const std::string picks = f.root + "/picks";
    writeBytes(picks, hexToBytes(kPicks2000));
    const auto pMade = Profile_New::create("Profile_1", VelmoraAppData::root_path_of(f.path), 0, 0, 100, 0);
    ASSERT_TRUE(pMade);
    Profile_New& p = *pMade;
    ASSERT_TRUE(p.stacks_create({{"S", solution("S", {0}, {0})}}, VelmoraAppData::root_path_of(picks), "nmo", 100, 50, 4, 1000));
    Profile_Stack_New& s = *p.m_stacks[0];
    ASSERT_EQ(s.m_picks->m_locations.size(), 1u);
    // Offset 1000 at 2000 units/s: the reflection of 800 ms arrives at
    // 1000 sqrt(0.25 + 0.64) ms.
    p.m_gather = gatherOf({{0, 0, 1000, 0, 0, 1000.0 * std::sqrt(0.89)}});
    p.stacks_add_gather();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(s.finish());
    testing::internal::GetCapturedStdout();
    const auto stack = s.array_get("Stack");
    // Moveout is taken out: the event recorded at about 943 ms lands on its zero-offset time of
    // 800 ms, sample 200. Its stretch is 943 / 800, about 18 %, so the mute leaves it.
    EXPECT_EQ(peakSample(*stack, 0), 200);
    // Sample 100 is 400 ms and would be read from 1000 sqrt(0.25 + 0.16), about 640 ms: a stretch
    // of 60 %.
    EXPECT_EQ(stack->m_data[0][100], 0.0f) << "muted: stretched by more than 25 %";
}

TEST(ProfileNew, NothingStackedAndNormalising)
{
    Folder f;
    const auto pMade = Profile_New::create("Profile_1", VelmoraAppData::root_path_of(f.path), 0, 0, 300, 0);
    ASSERT_TRUE(pMade);
    Profile_New& p = *pMade;
    ASSERT_TRUE(p.stacks_create({{"S", solution("S", {0}, {0})}}, RootPath(), "run", 100, 50, 4, 20));
    Profile_Stack_New& s = *p.m_stacks[0];
    testing::internal::CaptureStdout();
    // No gather was added, so the extremes still have their starting values of 1e+20 and -1e+20,
    // and the average is 0, not undefined.
    EXPECT_TRUE(s.finish());
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "TotalStackedTraces 0 MinimumTotalStatic 1e+20 MaximumTotalStatic -1e+20 AvgStatic 0\n"),
              std::string::npos);

    // Folds 2, 0, 2: live rows come out with an absolute sum of 1000, the
    // empty bin weighs nothing and stays zero.
    ASSERT_EQ(s.m_traceCount, 3);
    const auto fold = s.m_headers->column("Fold");
    // The folds are set by hand, apart from the samples, so that bin 1 can have samples and still
    // count as empty.
    fold->setInt32(0, 2);
    fold->setInt32(1, 0);
    fold->setInt32(2, 2);
    auto stack = s.array_get("Stack");
    stack->m_data[0][1] = 2.0f;
    stack->m_data[0][2] = -2.0f;
    stack->m_data[1][1] = 7.0f;
    stack->m_data[2][3] = 0.5f;
    const auto n = s.stack_normalise(stack);
    // Row 0 has an absolute sum of 4, so its factor is 250; row 2 has 0.5, so its factor is 2000.
    EXPECT_FLOAT_EQ(n->m_data[0][1], 500.0f);
    EXPECT_FLOAT_EQ(n->m_data[0][2], -500.0f);
    EXPECT_EQ(n->m_data[1][1], 0.0f);
    EXPECT_FLOAT_EQ(n->m_data[2][3], 1000.0f);
    // Smoothing across bins must not let the empty row 1 pull down its neighbours: rows 0 and 2
    // keep the 500 and 1000 of the normalised rows. Row 1 stays zero although both rows beside it
    // are live.
    const auto m = s.stack_smooth(stack, 1);
    EXPECT_FLOAT_EQ(m->m_data[0][1], 500.0f);
    EXPECT_FLOAT_EQ(m->m_data[2][3], 1000.0f);
    for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(m->m_data[1][k], 0.0f);
    const auto g = s.gather_get(1);
    EXPECT_FLOAT_EQ(g->getTrace(0, false)->getSamples()->m_data[1], 500.0f);
}
