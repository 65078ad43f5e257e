/*
 * Exercises Branch, which turns a list of BranchLocation control points into offset windows,
 * velocities and delay times at any point, by running it on small hand-built sets. The tests cover
 * window lookup and interpolation, the CSV and XML readers, table columns, gathers and cloning.
 * Control points come from location() and setValues(), and file cases go through a temporary
 * directory. Branch::interpolate leaves its results in members of the Branch object, so a test has
 * to read or copy them before the next call that interpolates. Readers put their count of skipped
 * input in m_readSkipped, while a Reports object shows whether anything was reported as an error.
 */
#include "data/DelayTime/branch.h"

#include "data/Shared/array_velmora.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

// One refractor's offset range at a location. The refractor number is used directly as the array
// index, so refractor 1 sits in slot 1.
struct Window {
    int32_t refractor;
    float minOffset;
    float maxOffset;
};

// Builds a location whose listed refractors are flagged and given a window. Velocity and delay
// time are not set here and stay 0 until setValues() is called. An empty list gives a location
// that flags nothing, and the location counts as used without further setup.
std::shared_ptr<BranchLocation> location(double x, double y, const std::vector<Window>& windows)
{
    auto l = std::make_shared<BranchLocation>(x, y);
    for (const Window& w : windows) {
        l->m_flags->set(w.refractor, true);
        l->m_minOffset->set(static_cast<uint64_t>(w.refractor), w.minOffset);
        l->m_maxOffset->set(static_cast<uint64_t>(w.refractor), w.maxOffset);
    }
    return l;
}

}  // namespace

TEST(Branch, RefractorOfAnOffsetIsTheFirstWindowHoldingIt)
{
    Branch b;
    // The windows leave a gap from 100 to 150, so offset 125 belongs to no refractor. Offset 401
    // falls inside refractor 4's window but still gives 0, because refractor 3 is missing.
    b.m_list.push_back(location(0, 0, {{1, 0, 100}, {2, 150, 400}, {4, 400, 900}}));
    // Refractor 3 is flagged nowhere: the count stops at 2, and refractor 4's
    // window is never asked.
    EXPECT_EQ(b.refractor_count(), 2);
    struct Case {
        double offset;
        int32_t refractor;
    };
    for (const Case& c : {Case{50, 1}, Case{125, 0}, Case{250, 2}, Case{401, 0}, Case{600, 0}, Case{-1, 0}})
        EXPECT_EQ(b.branch_find(500, 500, c.offset), c.refractor) << c.offset;
    // Both ends of a window belong to it.
    b.interpolate(1, 500, 500);
    // Copied out at once, since the next interpolate() overwrites the members. The ends are read
    // back rather than written as 100, 150 and 400 because weighting can round them, and the
    // checks with nextafter depend on the exact double that branch_find compares against.
    const double end1 = b.m_maxOffset;
    b.interpolate(2, 500, 500);
    const double start2 = b.m_minOffset;
    const double end2 = b.m_maxOffset;
    EXPECT_EQ(b.branch_find(500, 500, end1), 1);
    EXPECT_EQ(b.branch_find(500, 500, std::nextafter(end1, 1e9)), 0);
    EXPECT_EQ(b.branch_find(500, 500, start2), 2);
    EXPECT_EQ(b.branch_find(500, 500, end2), 2);
    EXPECT_EQ(b.branch_find(500, 500, std::nextafter(end2, 1e9)), 0);

    // Locations that are not used take no part.
    b.m_list[0]->m_used = false;
    // With no used location the results are reset: m_found is false and m_maxOffset is 0. A
    // refractor number out of range behaves differently and leaves the earlier results standing.
    EXPECT_EQ(b.branch_find(0, 0, 50), 0);
    EXPECT_FALSE(b.m_found);
    EXPECT_EQ(b.m_maxOffset, 0);
    EXPECT_EQ(Branch().branch_find(0, 0, 50), 0);
}

TEST(Branch, WindowsAreInterpolatedByInverseDistanceWeights)
{
    // At location A the weights are 1 for A and (1000 / 2000)^k for B.
    struct Case {
        int32_t weighting;
        double maxOffset;
    };
    // Weighting 1 uses the fourth power, so B weighs 0.5^4 = 0.0625 and the end is 112.5 / 1.0625,
    // about 105.88. Weighting 0 uses the square, so B weighs 0.25 and the end is 150 / 1.25 = 120.
    for (const Case& c : {Case{1, (100 + 0.0625 * 200) / 1.0625}, Case{0, (100 + 0.25 * 200) / 1.25}}) {
        Branch b;
        b.m_weighting = c.weighting;
        b.m_list.push_back(location(0, 0, {{1, 0, 100}}));
        b.m_list.push_back(location(1000, 0, {{1, 0, 200}}));
        ASSERT_TRUE(b.interpolate(1, 0, 0));
        EXPECT_NEAR(b.m_maxOffset, c.maxOffset, 1e-9) << c.weighting;
        EXPECT_EQ(b.m_lastX, 0);
        // Refractor numbers outside 1 .. 7 leave the results alone.
        EXPECT_FALSE(b.interpolate(8, 5, 5));
        EXPECT_NEAR(b.m_maxOffset, c.maxOffset, 1e-9);
    }
}

TEST(Branch, LocationWithoutValuesForARefractorDefinesNoWindowForIt)
{
    // A record may carry value arrays shorter than its flags.
    Branch b;
    auto l = location(0, 0, {{1, 0, 100}, {2, 100, 400}});
    // An array of two holds slots 0 and 1 only, so refractor 2 is flagged but has no minimum
    // offset. The count has to stop at 1, and no out-of-range read may be reported on the way.
    l->m_minOffset = std::make_shared<Array_Float_1D>(2);
    b.m_list.push_back(l);
    Reports reports;
    EXPECT_EQ(b.refractor_count(), 1);
    EXPECT_EQ(b.branch_find(0, 0, 200), 0);
    EXPECT_TRUE(reports.messages().empty());
}

// ---------------------------------------------------------------------------
// Text form, locations, tables and gathers
// ---------------------------------------------------------------------------

#include "data/Gather/gather.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

namespace {

// Returns the whole file as one string, so a test can compare the line ends too. A file that
// cannot be opened gives an empty string.
std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any earlier content, which lets a loop reuse one path for several cases. The stream
// closes on return, so the text is on disk before a reader opens it.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
}

// Sets the velocity and delay time of refractor n without touching its flag or window, so
// location() must have listed n for the values to count.
void setValues(BranchLocation& l, int32_t n, float velocity, float delayTime)
{
    l.m_velocity->set(static_cast<uint64_t>(n), velocity);
    l.m_delayTime->set(static_cast<uint64_t>(n), delayTime);
}

}  // namespace

// Every flag of every location is written: a model reopens from this text
// and drops the refractors above the count it reads back.
TEST(BranchCsv, WritesTheKnownTextWithEveryFlaggedRefractor)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/Branch.csv";
    Branch b;
    auto a = location(10, 20, {{1, 0, 100}, {2, 100, 250.5f}, {4, 400, 900}});
    setValues(*a, 1, 800, 5);
    setValues(*a, 2, 2000, 12.25f);
    b.m_list.push_back(a);
    b.m_list.push_back(location(5, 5, {{2, 1, 2}}));  // no refractor 1
    b.m_list.push_back(location(7, 7, {}));           // flags nothing: not written
    b.m_list.push_back(location(30, 40, {{1, 0, 50}}));
    // The first column numbers the written locations from 1000. The location that flags nothing
    // takes no number, so the one at (30, 40) gets 1002 and not 1003.
    ASSERT_TRUE(b.csv_write(VelmoraAppData::root_path_of(path)));
    EXPECT_EQ(readText(path),
              "InverseFourth,1000\n"
              "1000, 10, 20, 1, 0, 100, 800, 5\n"
              "1000, 10, 20, 2, 100, 250.5, 2000, 12.25\n"
              "1000, 10, 20, 4, 400, 900, 0, 0\n"
              "1001, 5, 5, 2, 1, 2, 0, 0\n"
              "1002, 30, 40, 1, 0, 50, 0, 0\n");
    Branch back;
    back.csv_read(VelmoraAppData::root_path_of(path));
    // Refractor 4 comes back from the text, but the count is still 2 because no location flags
    // refractor 3.
    EXPECT_EQ(back.refractor_count(), 2);
    EXPECT_EQ(back.m_list.size(), 3u);
}

TEST(BranchCsv, RoundTripKeepsSevenDigitCoordinatesAndRefractorsAboveFive)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/Branch.csv";
    Branch b;
    b.m_weighting = 0;
    b.m_scalar = 2500.125;
    // These coordinates need ten significant digits, more than default stream formatting keeps,
    // and the comparisons below are exact. A writer with less precision would move the location.
    auto l = location(1234567.891, 7654321.123, {{1, 0, 100}, {2, 100, 200}, {3, 200, 300}, {4, 300, 400},
                                                 {5, 400, 500}, {6, 500, 600}, {7, 600, 712.3456f}});
    setValues(*l, 7, 4321.987f, 33.3333f);
    b.m_list.push_back(l);
    b.m_list.push_back(location(1234000.5, 7654000.25, {{1, 0, 99.5f}}));
    ASSERT_TRUE(b.csv_write(VelmoraAppData::root_path_of(path)));

    Branch r;
    r.csv_read(VelmoraAppData::root_path_of(path));
    EXPECT_EQ(r.m_weighting, 0);
    EXPECT_EQ(r.m_scalar, 2500.125);
    ASSERT_EQ(r.m_list.size(), 2u);
    EXPECT_EQ(r.refractor_count(), 7);
    for (size_t i = 0; i < 2; ++i) {
        const BranchLocation& w = *b.m_list[i];
        const BranchLocation& g = *r.m_list[i];
        EXPECT_EQ(g.m_x, w.m_x);
        EXPECT_EQ(g.m_y, w.m_y);
        // The second location flags refractor 1 alone, so for 2 to 7 this checks that unflagged
        // slots read back with the same values as in the source.
        for (int32_t n = 1; n <= 7; ++n) {
            EXPECT_EQ(g.m_flags->get(n), w.m_flags->get(n)) << n;
            EXPECT_EQ(g.m_maxOffset->get(n), w.m_maxOffset->get(n)) << n;
            EXPECT_EQ(g.m_velocity->get(n), w.m_velocity->get(n)) << n;
            EXPECT_EQ(g.m_delayTime->get(n), w.m_delayTime->get(n)) << n;
        }
    }
}

TEST(BranchCsv, ReaderClampsAndSkipsWhatItCannotHold)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/Branch.csv";
    struct Case {
        const char* text;
        int32_t weighting;
        double scalar;
        size_t locations;
        bool badIndex;
    };
    // The scalar is held within 100 to 100000, so 50 becomes 100 and 200000 becomes 100000. An
    // unknown weighting name falls back to 1, the fourth power.
    const Case cases[] = {
        {"InverseSquare,50\n1000, 0, 0, 1, 0, 10, 1, 1\n", 0, 100, 1, false},
        {"Something,200000\n1000, 0, 0, 1, 0, 10, 1, 1\n1001, 5, 5, 1, 0, 10, 1, 1\n", 1, 100000, 2, false},
        // Refractor 9 lies outside the value arrays; lines of other lengths
        // are ignored.
        {"InverseFourth,1000\n1000, 0, 0, 9, 0, 10, 1, 1\n1, 2, 3\n\n", 1, 1000, 1, true},
    };
    for (const Case& c : cases) {
        writeText(path, c.text);
        Reports reports;
        Branch b;
        // A location present before the read shows that reading replaces the list: the second case
        // ends with the two locations of its text, not three.
        b.m_list.push_back(location(1, 1, {{1, 0, 1}}));
        testing::internal::CaptureStdout();
        b.csv_read(VelmoraAppData::root_path_of(path));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(b.m_weighting, c.weighting) << c.text;
        EXPECT_EQ(b.m_scalar, c.scalar) << c.text;
        EXPECT_EQ(b.m_list.size(), c.locations) << c.text;
        // A skipped line is told to the reader's caller, not reported.
        EXPECT_EQ(b.m_readSkipped, c.badIndex ? "1 line with a refractor outside 0 to 7 skipped" : "") << c.text;
        EXPECT_TRUE(reports.messages().empty()) << c.text;
    }
    // A missing or blank file leaves the set as it was.
    for (const char* text : {"", "\n\n"}) {
        writeText(path, text);
        Branch b;
        b.m_list.push_back(location(1, 1, {{1, 0, 1}}));
        b.m_scalar = 300;
        b.csv_read(VelmoraAppData::root_path_of(path));
        b.csv_read(VelmoraAppData::root_path_of(path + ".missing"));
        EXPECT_EQ(b.m_list.size(), 1u);
        EXPECT_EQ(b.m_scalar, 300);
    }
}

TEST(BranchLocations, UseFlagsNearestAndRemoval)
{
    auto shots = std::make_shared<Table>("Shot", 1);
    auto stations = std::make_shared<Table>("Station", 1);
    shots->putDouble(0, shots->column_add("Easting", ColumnType::Double), 100);
    shots->putDouble(0, shots->column_add("Northing", ColumnType::Double), 0);
    stations->putDouble(0, stations->column_add("Easting", ColumnType::Double), 0);
    stations->putDouble(0, stations->column_add("Northing", ColumnType::Double), 500);
    Branch b;
    b.m_list.push_back(location(0, 0, {{1, 0, 100}}));      // shot at exactly 100: not used
    b.m_list.push_back(location(0, 450, {{1, 0, 300}}));    // station 50 away: used
    testing::internal::CaptureStdout();
    // The distance test is strict. The first location lies exactly 100 from the shot and is left
    // out, while the second lies 50 from the station and stays in.
    b.prepUseLocation(shots, stations, 100);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Branch::prepUseLocation location not used"),
              std::string::npos);
    EXPECT_FALSE(b.m_list[0]->m_used);
    EXPECT_TRUE(b.m_list[1]->m_used);
    EXPECT_TRUE(b.branchValid(1));
    EXPECT_TRUE(b.branchUsed(1));
    EXPECT_FALSE(b.branchValid(0));
    EXPECT_EQ(b.maxOffset(1), 300);
    EXPECT_EQ(b.maxOffset(2), 0);
    // Without a shot table there is nothing to measure against, so locations are marked used
    // again. The interpolation below relies on this, because it needs both locations to take part.
    b.prepUseLocation(nullptr, stations, 1);
    EXPECT_TRUE(b.m_list[0]->m_used);

    // Within the radius the nearest location comes back; beyond it a new one
    // holds the interpolated window.
    EXPECT_EQ(b.location_nearestOrNew(0, 440, 20), b.m_list[1]);
    // The point is 225 from both locations, far beyond the radius of 20. Equal weights give the
    // plain mean of the two window ends, (100 + 300) / 2 = 200, and the new location is appended
    // to the list.
    auto made = b.location_nearestOrNew(0, 225, 20);
    ASSERT_EQ(b.m_list.size(), 3u);
    EXPECT_EQ(made, b.m_list[2]);
    EXPECT_TRUE(made->m_flags->get(1));
    EXPECT_NEAR(made->m_maxOffset->get(1), 200, 1e-3);

    Reports reports;
    // Index 3 is one past the end. The call reports it and still returns a usable location at x =
    // 0, but does not add that one to the list.
    EXPECT_EQ(b.location_at(3)->m_x, 0);
    EXPECT_TRUE(reports.any("Bad index"));
    EXPECT_EQ(b.m_list.size(), 3u);

    // Ties go to the first location.
    b.location_deleteNearest(0, 112.5);
    ASSERT_EQ(b.m_list.size(), 2u);
    EXPECT_EQ(b.m_list[0]->m_y, 450);
    EXPECT_EQ(b.m_list[1]->m_y, 225);

    // Two empty locations in a row both go.
    b.m_list.insert(b.m_list.begin(), {location(7, 7, {}), location(8, 8, {})});
    b.m_list.push_back(location(9, 9, {{7, 0, 1}}));
    b.removeEmptyLocations();
    ASSERT_EQ(b.m_list.size(), 3u);
    EXPECT_EQ(b.m_list[2]->m_x, 9);
}

TEST(BranchTables, StartValuesIntoTableColumns)
{
    auto table = std::make_shared<Table>("Station", 2);
    const int32_t ce = table->column_add("Easting", ColumnType::Double);
    // Row 1 lies a million away from the only location. Its weight is tiny, but dividing by the
    // sum of weights cancels it, so both rows get the location's own values.
    table->putDouble(1, ce, 1e6);
    for (const char* name : {"DelayTime_3", "Velocity_3", "Error_3", "Elevation_3", "Velocity_6"})
        table->column_add(name, ColumnType::Double);
    Branch b;
    auto l = location(0, 0, {{1, 0, 100}, {2, 100, 200}});
    setValues(*l, 1, 1500, 4);
    setValues(*l, 2, 2500, 9);
    b.m_list.push_back(l);
    // The set defines two refractors, so the four columns of refractor 3 are removed as leftovers.
    // Velocity_6 stays, so columns of higher numbers are not all cleared.
    b.copy_to_table(table);
    for (uint64_t row = 0; row < 2; ++row) {
        EXPECT_NEAR(table->getDouble(row, table->column_index("Velocity_2", -1)), 2500, 1e-3);
        EXPECT_NEAR(table->getDouble(row, table->column_index("DelayTime_1", -1)), 4, 1e-6);
    }
    for (const char* name : {"DelayTime_3", "Velocity_3", "Error_3", "Elevation_3"})
        EXPECT_FALSE(table->column_exists(name)) << name;
    EXPECT_TRUE(table->column_exists("Velocity_6"));
}

TEST(BranchGathers, AssignsRefractorsAndShiftsByDelayTimeSpread)
{
    auto g = std::make_shared<Gather>();
    const int32_t se = g->headerIndexAdd("Shot", "Easting", 6);
    const int32_t re = g->headerIndexAdd("Station", "Easting", 6);
    const int32_t sn = g->headerIndexAdd("Shot", "Northing", 6);
    const int32_t rn = g->headerIndexAdd("Station", "Northing", 6);
    const int32_t killed = g->headerIndexAdd("Trace", "Killed", 1);
    // With the shot at 0 these are also the offsets: 50 is in window 1, 250 in window 2 and 2000
    // in none. The last, 150, would be refractor 2, but that trace is killed and so gets 0.
    const double stations[] = {50, 250, 2000, 150};
    for (int32_t i = 0; i < 4; ++i) {
        auto t = g->getTrace(i, true);
        t->setHeader(se, 0);
        t->setHeader(re, stations[i]);
        t->setHeader(sn, 0);
        t->setHeader(rn, 0);
        t->setHeader(killed, i == 3 ? 1 : 0);
    }
    Branch b;
    b.m_list.push_back(location(0, 0, {{1, 0, 100}, {2, 100, 500}}));
    b.gather_assign(g);
    const int32_t slot = g->headerIndex("Trace", "Branch");
    ASSERT_GE(slot, 0);
    const int32_t expected[] = {1, 2, 0, 0};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(g->getTrace(i, false)->getHeaderInt(slot), expected[i]) << i;

    // Delay times 10 at x = 0 and 30 at x = 1000 (a location each): the shot
    // end is the same everywhere, so only the station ends move.
    Branch d;
    auto l0 = location(0, 0, {{1, 0, 100}});
    auto l1 = location(1000, 0, {{1, 0, 100}});
    setValues(*l0, 1, 1000, 10);
    setValues(*l1, 1, 1000, 30);
    d.m_list = {l0, l1};
    std::vector<double> delay;
    for (double x : stations) {
        d.interpolate(1, x, 0);
        delay.push_back(d.m_delayTime);
    }
    const double mean = (delay[0] + delay[1] + delay[2] + delay[3]) / 4;
    // The delays at the stations are about 11.55, 14.13, 26.70 and 12.60, with a mean near 16.24,
    // so the first trace moves by about +4.69 and the third by about -10.46. The killed trace
    // counts in the mean and is shifted as well, and so is the trace whose offset of 2000 lies
    // outside the window.
    d.gather_applyDelayTimes(1, g);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(g->getTrace(i, false)->m_timeShift, -(delay[i] - mean), 1e-4) << i;
    // No window for refractor 2: nothing moves.
    d.gather_applyDelayTimes(2, g);
    EXPECT_NEAR(g->getTrace(0, false)->m_timeShift, -(delay[0] - mean), 1e-4);
}

TEST(Branch, CloneIsAnIndependentCopyThatKeepsTheUsedFlags)
{
    Branch b;
    b.m_weighting = 0;
    b.m_scalar = 2500.0;
    // Enough locations that the record outgrows the first buffer.
    for (int i = 0; i < 40; ++i) b.m_list.push_back(location(i * 10.0, 0, {{1, 0, 100}, {2, 100, 500}}));
    // The used flag is not among the fields of a CSV line, so a copy has to carry it by other
    // means. Two unused entries away from the ends show that flags stay matched to their
    // locations.
    b.m_list[3]->m_used = false;
    b.m_list[7]->m_used = false;

    auto copy = b.clone();
    ASSERT_EQ(copy->m_list.size(), b.m_list.size());
    EXPECT_EQ(copy->m_weighting, 0);
    EXPECT_DOUBLE_EQ(copy->m_scalar, 2500.0);
    for (size_t i = 0; i < b.m_list.size(); ++i) {
        EXPECT_EQ(copy->m_list[i]->m_used, b.m_list[i]->m_used) << i;
        // Compares the pointers: the copy must own separate location objects, not share those of
        // the source.
        EXPECT_NE(copy->m_list[i], b.m_list[i]);
    }
    EXPECT_EQ(copy->branch_find(50, 0, 300), 2);

    // Editing the source leaves the copy as it was.
    b.m_list[0]->m_maxOffset->set(uint64_t(2), 200.0f);
    b.m_list.clear();
    EXPECT_EQ(copy->m_list.size(), 40u);
    EXPECT_EQ(copy->branch_find(50, 0, 300), 2);
}

TEST(BranchCsv, BadLinesAreSkippedWithOneReportPerFile)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/Branch.csv";
    std::string text = "InverseFourth,1000\n1000, 0, 0, 1, 0, 10, 1, 1\n";
    // Many bad refractors and lines that are not numbers (once read as 0).
    for (int i = 0; i < 150; ++i) text += "1000, 0, 0, 12, 0, 10, 1, 1\n1000, 0, abc, 2, 0, 10, 1, 1\n";
    // 1e300 is a valid number, so it counts as a bad refractor and brings that total to 151. The
    // range has to be checked on the floating value, because converting it to an integer first
    // would be undefined.
    text += "1000, 0, 0, 1e300, 0, 10, 1, 1\n";
    writeText(path, text);
    Reports reports;
    Branch b;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(b.csv_read(VelmoraAppData::root_path_of(path)));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(reports.messages().empty());
    EXPECT_EQ(b.m_readSkipped,
              "151 lines with a refractor outside 0 to 7 and 150 lines with a field that is not a number skipped");
    // The summary goes to standard output once for the file, in the same words as m_readSkipped,
    // instead of once for each of the 301 bad lines.
    EXPECT_NE(out.find(b.m_readSkipped), std::string::npos) << out;
    ASSERT_EQ(b.m_list.size(), 1u);
    EXPECT_TRUE(b.m_list[0]->m_flags->m_data[1]);
    EXPECT_FALSE(b.m_list[0]->m_flags->m_data[2]) << "a line that is not numbers defines nothing";
    writeText(path, "");
    EXPECT_FALSE(b.csv_read(VelmoraAppData::root_path_of(path)));
}

TEST(BranchCardovane, EntriesOfLocationsBecomeRefractorWindows)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/dict.xml";
    // This entry stands before any Location element, so it has nothing to belong to. It must not
    // end up on the first location that follows, which is why refractor 1 is checked there below.
    std::string text = "<SegyDict><Entry Refractor=\"1\" MinimumOffset=\"100\" MaximumOffset=\"1100\" "
                       "TimeAtMinimumOffset=\"50\" TimeAtMaximumOffset=\"550\"/>";
    text += "<Location X=\"1000\" Y=\"0\"/><Location X=\"5000\" Y=\"0\">";
    for (int r : {3, 8, 9})
        text += "<Entry Refractor=\"" + std::to_string(r) +
                "\" MinimumOffset=\"100\" MaximumOffset=\"1100\" TimeAtMinimumOffset=\"50\" "
                "TimeAtMaximumOffset=\"550\"/>";
    // Broken XML: what was read before the fault stays.
    text += "</Location><Location X=\"9000\" Y=\"0\"><Entry Refractor=\"1\" </SegyDict>";
    writeText(path, text);
    Reports reports;
    Branch b;
    b.m_list.push_back(location(1, 1, {{1, 0, 1}}));
    testing::internal::CaptureStdout();
    // The read succeeds although the XML breaks off. The location at 9000 was opened before the
    // fault and is kept, which makes three.
    EXPECT_TRUE(b.cardovane_read(VelmoraAppData::root_path_of(path)));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(reports.messages().empty());
    EXPECT_EQ(b.m_readSkipped, "2 entries with a refractor outside 0 to 7 skipped");
    ASSERT_EQ(b.m_list.size(), 3u) << "the old locations are gone, the entry ahead of them skipped";
    EXPECT_FALSE(b.m_list[0]->m_flags->m_data[1]);
    const BranchLocation& l = *b.m_list[1];
    EXPECT_TRUE(l.m_flags->m_data[3]);
    // The time rises by 500 over 1000 of offset, a slope of 2 that is stored times 1000 as 2000.
    // Running the line back from offset 100 takes 100 / 2 = 50 off the time of 50, so the delay
    // time is 0.
    EXPECT_FLOAT_EQ(l.m_velocity->m_data[3], 2000.0f);
    EXPECT_FLOAT_EQ(l.m_delayTime->m_data[3], 0.0f);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(b.cardovane_read(VelmoraAppData::root_path_of(path + ".missing")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to open file!\n");
    EXPECT_EQ(b.m_list.size(), 3u);

    // A file reached through a link that leads out of the data root is not
    // read.
    QTemporaryDir outside;
    // The copy has the same content that was read successfully above, so a refusal here can come
    // only from where the path leads.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(path), outside.filePath("dict.xml")));
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath("linked")));
    VelmoraFileSystem::instance().data_roots_set({dir.path().toStdString()});
    testing::internal::CaptureStdout();
    const bool read =
        b.cardovane_read(VelmoraAppData::root_path_of(dir.filePath("linked/dict.xml").toStdString()));
    testing::internal::GetCapturedStdout();
    // The file system object is a shared instance, so the roots are cleared again before the
    // checks. Left in place, they would apply to later tests that use other temporary directories.
    VelmoraFileSystem::instance().data_roots_set({});
    EXPECT_FALSE(read);
    EXPECT_EQ(b.m_list.size(), 3u);
}
