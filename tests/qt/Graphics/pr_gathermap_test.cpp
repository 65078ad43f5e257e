/*
 * Checks how gather traces are plotted as a spider map and as a header crossplot, through bounds,
 * pixels and the flags left on the traces. The gatherOf helper builds a gather from named headers,
 * and the crossplot is told by table and column name which of them to use. Drawing also writes
 * back: it corrects the point size and marks the plotted traces, so the order of bounds, draw and
 * flag checks matters.
 */
#include "qt/Graphics/pr_gathermap.h"

#include "data/Gather/gather.h"
#include "data/Shared/bounds.h"
#include "tests/qt/Graphics/render_testing.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Headers = std::vector<std::pair<std::string, std::vector<double>>>;

// A gather of one trace per value of each header ("Table.Column" names).
std::shared_ptr<Gather> gatherOf(const Headers& headers)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 10);
    // The first header sets the trace count, so the list must not be empty and every other header
    // needs at least as many values.
    const size_t n = headers.front().second.size();
    for (size_t i = 0; i < n; ++i) g->newTrace();
    for (const auto& [name, values] : headers) {
        const auto dot = name.find('.');
        const int32_t slot = g->headerIndexAdd(name.substr(0, dot), name.substr(dot + 1), 6);
        for (size_t i = 0; i < n; ++i) g->getTrace(static_cast<int32_t>(i), false)->setHeader(slot, values[i]);
    }
    return g;
}

}  // namespace

TEST(PRGatherMap, SquareSizeRule)
{
    // Even sizes go up to the next odd one, which gives the square a centre pixel, and 25 is the
    // cap: 8 becomes 9, 30 becomes 25.
    const std::pair<int, int> cases[] = {{2, 3}, {4, 5}, {30, 25}, {25, 25}, {8, 9}};
    for (const auto& [in, out] : cases) EXPECT_EQ(gatherSquareSize(in), out) << in;
    PR_HeaderCrossplot r;
    r.m_pointSize = 30;
    r.m_gather = gatherOf({{"Trace.Offset", {1.0}}});
    draw(r, pixelView(10, 10));
    EXPECT_EQ(r.m_pointSize, 25);  // written back
}

TEST(PRGatherSpider, ShowsOnlyDrawnTracesButAlwaysTheGatherPoint)
{
    // A receiver gather: three shots into one station at (50, 50).
    auto g = gatherOf({{"Shot.Easting", {10, 20, 30}},
                       {"Shot.Northing", {10, 10, 10}},
                       {"Station.Easting", {50, 50, 50}},
                       {"Station.Northing", {50, 50, 50}},
                       {"Station.LineNumber", {1, 1, 1}},
                       {"Station.PointNumber", {7, 7, 7}},
                       {"Station.PointIndex", {0, 0, 0}},
                       {"Shot.LineNumber", {1, 1, 1}},
                       {"Shot.PointNumber", {1, 2, 3}},
                       {"Shot.PointIndex", {0, 0, 0}}});
    PR_GatherSpider r;
    r.m_gather = g;
    r.m_showSpiderLines = true;
    const auto v = pixelView(80, 80);
    QImage image = draw(r, v, Pass::Overlay);
    EXPECT_TRUE(isWhite(image, 10, 79 - 10));  // no shot square: nothing drawn yet
    EXPECT_TRUE(isWhite(image, 30, 79 - 30));  // no spider line
    // the station marker: a 13-pixel circle in translucent black
    EXPECT_FALSE(isWhite(image, 50, 79 - 50));
    // A 13-pixel circle reaches 6 pixels from its centre, so 8 pixels up is outside.
    EXPECT_TRUE(isWhite(image, 50, 79 - 50 - 8));
    EXPECT_TRUE(isWhite(image, 10, 79 - 50));

    // Only trace 0 counts as drawn now, so its shot at (10, 10) appears and the one at (20, 10)
    // does not.
    g->getTrace(0, false)->m_displayed = true;
    image = draw(r, v, Pass::Overlay);
    EXPECT_EQ(image.pixelColor(9, 79 - 9), QColor(0, 0, 0));  // the shot's square, beside its line
    EXPECT_EQ(image.pixelColor(10, 79 - 10), QColor(255, 0, 0));
    EXPECT_FALSE(isWhite(image, 30, 79 - 30));   // the line from (10, 10) to (50, 50)
    EXPECT_TRUE(isWhite(image, 20, 79 - 10));    // trace 1 not drawn

    // Overrides m_displayed: trace 1 was never marked, yet its square shows.
    r.m_allTraces = true;
    r.m_showSpiderLines = false;
    image = draw(r, v, Pass::Overlay);
    EXPECT_EQ(image.pixelColor(20, 79 - 10), QColor(0, 0, 0));
    EXPECT_TRUE(isWhite(image, 30, 79 - 30));
}

TEST(PRHeaderCrossplot, ReductionTimeShiftAndFlags)
{
    // Reduction subtracts 1000 * offset / velocity from the time: 600 - 1000 * 1000 / 2000 = 100.
    // The storedVelocity is what the renderer holds afterwards, since the 5 is raised to 10 in
    // place.
    struct Case {
        const char* name;
        const char* xColumn;
        bool reduce;
        double velocity;
        double expectY;
        double storedVelocity;
    } cases[] = {
        {"reduced at 2000", "Offset", true, 2000.0, 100.0, 2000.0},
        {"not reduced on the distance header", "Distance", true, 2000.0, 600.0, 2000.0},
        {"velocity 5 is used as 10", "Offset", true, 5.0, 600.0 - 1000.0 * 1000.0 / 10.0, 10.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PR_HeaderCrossplot r;
        r.m_gather = gatherOf({{std::string("Trace.") + c.xColumn, {1000.0}}, {"Trace.Time", {600.0}}});
        r.m_xTable = "Trace";
        r.m_xColumn = c.xColumn;
        r.m_yTable = "Trace";
        r.m_yColumn = "Time";
        r.m_reduce = c.reduce;
        r.m_reductionVelocity = c.velocity;
        // The bounds call already writes the corrected velocity back but leaves the trace flag
        // alone; the draw below sets it.
        const auto b = worldBounds(r);
        EXPECT_DOUBLE_EQ(b.y->max, c.expectY);
        EXPECT_DOUBLE_EQ(r.m_reductionVelocity, c.storedVelocity);
        EXPECT_FALSE(r.m_gather->getTrace(0, false)->m_crossplotted);
        // The point lies far outside the 10-pixel view, yet the trace is flagged.
        draw(r, pixelView(10, 10));
        EXPECT_TRUE(r.m_gather->getTrace(0, false)->m_crossplotted);
    }
    // The minimums: a point at or below them is neither drawn nor flagged.
    PR_HeaderCrossplot r;
    r.m_gather = gatherOf({{"Trace.Offset", {1000.0}}, {"Trace.Time", {600.0}}});
    r.m_xTable = r.m_yTable = "Trace";
    r.m_xColumn = "Offset";
    r.m_yColumn = "Time";
    r.m_gather->getTrace(0, false)->addTimeShift(50.0f);
    r.m_addTimeShift = true;
    EXPECT_DOUBLE_EQ(worldBounds(r).y->max, 650.0);
    // Equal to the shifted time 600 + 50, so the point sits exactly on the limit and must be left
    // out.
    r.m_yMin = 650.0;
    draw(r, pixelView(10, 10));
    EXPECT_FALSE(r.m_gather->getTrace(0, false)->m_crossplotted);
}

TEST(PRHeaderCrossplot, ColouredByHeaderSkipsDeadZones)
{
    PR_HeaderCrossplot r;
    r.m_gather = gatherOf({{"Trace.X", {10.0, 30.0}}, {"Trace.Y", {10.0, 10.0}}, {"Trace.C", {5.0, 50.0}}});
    r.m_xTable = r.m_yTable = r.m_colorTable = "Trace";
    r.m_xColumn = "X";
    r.m_yColumn = "Y";
    r.m_colorColumn = "C";
    r.m_colorByHeader = true;
    auto colours = lockedColours(0.0, 100.0);
    // Covers trace 1's value of 50 but not trace 0's 5.
    colours->addDeadZone(40.0, 60.0);
    const QImage image = draw(r, pixelView(40, 20), Pass::Base, colours);
    EXPECT_EQ(image.pixelColor(10, 9), colours->color(colours->index(5.0), false));
    EXPECT_TRUE(isWhite(image, 30, 9));
    EXPECT_FALSE(r.m_gather->getTrace(1, false)->m_crossplotted);
    auto b = std::make_shared<Bounds>();
    r.pri_ColorBounds(b, 0);
    // The dead zone does not narrow the colour bounds: 50 still counts.
    EXPECT_DOUBLE_EQ(b->max, 50.0);
}
