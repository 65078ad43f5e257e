/*
 * Drives one small cell grid through line setup, slowness fill and shot timing, then checks the
 * times, the printed errors and the growth of the grid. Each test builds a fresh Fixture, which
 * sets the line before the slowness, because a line that makes the grid grow replaces the
 * slowness. A shot is computed before times are asked for. With slowness 1 a time equals a
 * distance, so expected times are plain geometry.
 */
#include "data/VNS/tomocellprofile.h"

#include "data/Shared/array_velmora.h"

#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

// 40 columns x 20 rows of 10 (rows centred at elevations -90 .. 100), four
// nodes per edge, receiver at distance 300 (column 30), slowness 1 ms per unit.
struct Fixture {
    TomoCellProfile p{40, 20, 100.0, 10.0, 4};
    Fixture()
    {
        p.setup_line(0.0, 0.0, 300.0, 0.0);
        p.array_fill("Slowness", 1.0);
    }
};

std::string printedBy(const std::function<void()>& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(TomoCellProfile, UniformSlownessNeverBeatsTheStraightLine)
{
    Fixture f;
    ASSERT_EQ(f.p.receiverColumn(), 30);
    const double sourceZ = 40.0;
    f.p.compute_shot(sourceZ);
    // Steps of 15 alternate between column centres (0, 30) and borders between columns (15, 45).
    for (double x = 0.0; x <= 300.0; x += 15.0)
        for (double z = -90.0; z <= 100.0; z += 12.5) {
            const double straight = std::hypot(x, z - sourceZ);
            const double t = f.p.compute_time(x, z, false);
            EXPECT_GE(t, straight - 1e-9) << x << " " << z;
            if (x >= 50.0) {
                EXPECT_LE(t, 1.05 * straight) << x << " " << z;  // and close to it
            }
        }
    // Velocity is 1000 / slowness.
    EXPECT_DOUBLE_EQ(f.p.array("Velocity")->m_data[3][4], 1000.0);
    EXPECT_TRUE(f.p.array_exists("Slowness"));
    // made from "Slowness" whenever asked for, so present while it is
    EXPECT_TRUE(f.p.array_exists("Velocity"));
    EXPECT_FALSE(f.p.array_exists("Times"));
}

TEST(TomoCellProfile, PointsOutsideTheSweptColumns)
{
    Fixture f;
    f.p.compute_shot(40.0);
    // Beyond the receiver column's right edge no node was reached.
    EXPECT_GE(f.p.compute_time(32 * 10.0, 40.0, false), 1e10);
    struct Case {
        double x, z;
        const char* line;
    };
    // Columns are centred at multiples of 10, so 395 lies on the far border of column 39 and
    // already counts as column 40, one past the last.
    const Case cases[] = {
        {39.5 * 10.0, 40.0, " ReceiverCellIndexX 40 CellCountX 40"},
        {-15.0, 40.0, " ReceiverCellIndexX -1"},  // left of column 0
        {100.0, 110.0, " ReceiverCellIndexZ 20 CellCountZ 20"},
        {100.0, -110.0, " ReceiverCellIndexZ -1 0 0"},
    };
    for (const auto& c : cases) {
        // Starts at a value no call should give, so the 0.0 below must come from compute_time.
        double t = -1.0;
        const auto out = printedBy([&] { t = f.p.compute_time(c.x, c.z, false); });
        EXPECT_EQ(t, 0.0) << c.line;
        // The + 1 drops the leading space of c.line; the prefix supplies two.
        EXPECT_NE(out.find(std::string("TomoCellProfile::compute_time ERROR ") + " " + (c.line + 1)), std::string::npos)
            << out;
    }
    // Verbose: one line per node of the left, bottom and top edges.
    const auto out = printedBy([&] { f.p.compute_time(100.0, 40.0, true); });
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3 * 4);
}

TEST(TomoCellProfile, LongLineGrowsTheProfileAndResetsTheSlowness)
{
    Fixture f;
    f.p.setup_line(0.0, 0.0, 349.0, 0.0);  // 34 + 5 < 40: no growth
    EXPECT_EQ(f.p.columnCount(), 40);
    EXPECT_DOUBLE_EQ(f.p.array("Slowness")->m_data[0][0], 1.0);
    // Length counts, not direction: this line runs along y. 35.5 cells truncate to 35 for the
    // growth test but round to receiver column 36.
    f.p.setup_line(0.0, 0.0, 0.0, 355.0);  // 35 + 5 reaches 40
    EXPECT_EQ(f.p.columnCount(), 60);
    EXPECT_EQ(f.p.receiverColumn(), 36);
    const auto s = f.p.array("Slowness");
    EXPECT_EQ(s->length1, 60);
    EXPECT_DOUBLE_EQ(s->m_data[59][19], 0.1);
    // One line more than the 60 columns.
    EXPECT_EQ(f.p.m_timesV.lines, 61);
}

TEST(TomoCellProfile, SourceOutsideTheRowsLeavesEveryNodeUnreached)
{
    Fixture f;
    Reports reports;
    f.p.compute_shot(500.0);
    ASSERT_EQ(reports.messages().size(), 1u);
    EXPECT_NE(reports.messages()[0].find("Bad shot index"), std::string::npos);
    EXPECT_NE(reports.lines()[0].find("data/VNS/tomocellprofile"), std::string::npos);
    // ASSERT stops at the first wrong node instead of reporting each one.
    for (double t : f.p.m_timesV.time) ASSERT_EQ(t, 1e10);
    for (double t : f.p.m_timesH.time) ASSERT_EQ(t, 1e10);
    EXPECT_GE(f.p.compute_time(100.0, 40.0, false), 1e10);
}
