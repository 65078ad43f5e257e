/*
 * Checks the line geometry against positions and distances worked out by hand, then checks how a
 * gather is cut down and sorted along a line. The distance calls return a value and also leave it,
 * with the position along the line, in the line object, so both places are compared. For the
 * projection, a helper builds traces with known midpoints and numbered tags. The order of the tags
 * in the result then shows which traces were kept and how they were sorted.
 */
#include "data/Shared/line.h"

#include "data/Gather/gather.h"
#include "data/Shared/hdr.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;

namespace {

// One trace per midpoint (shot and station both at it), tagged by its index
// in the header ("Trace", "Tag").
std::shared_ptr<Gather> gatherAt(const std::vector<std::pair<double, double>>& midpoints)
{
    auto g = std::make_shared<Gather>();
    const int32_t se = g->headerIndexAdd(Hdr::Shot, Hdr::Easting, 6);
    const int32_t sn = g->headerIndexAdd(Hdr::Shot, Hdr::Northing, 6);
    const int32_t re = g->headerIndexAdd(Hdr::Station, Hdr::Easting, 6);
    const int32_t rn = g->headerIndexAdd(Hdr::Station, Hdr::Northing, 6);
    const int32_t tag = g->headerIndexAdd(Hdr::Trace, "Tag", 1);
    for (size_t i = 0; i < midpoints.size(); ++i) {
        auto t = g->getTrace(static_cast<int32_t>(i), true);
        // Shot and station lie on opposite sides of the midpoint. For (50, 5) the shot is at (47,
        // 6) and the station at (53, 4), so neither end alone gives the tested position, only
        // their mean does.
        t->setHeader(se, midpoints[i].first - 3);
        t->setHeader(re, midpoints[i].first + 3);
        t->setHeader(sn, midpoints[i].second + 1);
        t->setHeader(rn, midpoints[i].second - 1);
        t->setHeader(tag, static_cast<double>(i));
    }
    return g;
}

std::vector<int32_t> tags(const std::shared_ptr<Gather>& g)
{
    std::vector<int32_t> out;
    const int32_t tag = g->headerIndex(Hdr::Trace, "Tag");
    for (int32_t i = 0; i < g->traceCount(); ++i) out.push_back(g->getTrace(i, false)->getHeaderInt(tag));
    return out;
}

}  // namespace

TEST(Line, Distances)
{
    struct Case {
        const char* what;
        Line line;
        double px, py;
        bool toSegment;
        double distance, t;
    };
    // For (13, 4) and a line ending at (10, 0), the segment distance runs to the end point, sqrt(9
    // + 16) = 5 with t held at 1, while the endless line gives 4 with t = 13 / 10. The line of
    // length 0.05 is treated as its first point, so both calls give 5 and t = 0.
    const std::vector<Case> cases = {
        {"beyond the second end, segment", Line(0, 0, 10, 0), 13, 4, true, 5, 1},
        {"beyond the second end, line", Line(0, 0, 10, 0), 13, 4, false, 4, 1.3},
        {"before the first end, segment", Line(0, 0, 10, 0), -3, -4, true, 5, 0},
        {"inside, slanted line", Line(0, 0, 10, 10), 0, 10, true, std::sqrt(50.0), 0.5},
        {"short line, segment", Line(1, 1, 1.05, 1), 4, 5, true, 5, 0},
        {"short line, line", Line(1, 1, 1.05, 1), 4, 5, false, 5, 0},
    };
    // Taken by value, since the distance calls store m_distance and t in the line and the table is
    // const.
    for (auto c : cases) {
        const double d = c.toSegment ? c.line.distance(c.px, c.py) : c.line.distance_to_line(c.px, c.py);
        EXPECT_NEAR(d, c.distance, 1e-12) << c.what;
        EXPECT_NEAR(c.line.m_distance, c.distance, 1e-12) << c.what;
        EXPECT_NEAR(c.line.t, c.t, 1e-12) << c.what;
    }
}

TEST(Line, MovesAndPositions)
{
    Line sideways(0, 0, 10, 0);
    sideways.offset(1);
    EXPECT_NEAR(sideways.x1, 0, 1e-12);
    EXPECT_NEAR(sideways.y1, 1, 1e-12);
    EXPECT_NEAR(sideways.x2, 10, 1e-12);
    EXPECT_NEAR(sideways.y2, 1, 1e-12);

    // The argument of shift is a fraction of the length, 0.2 * 10 = 2 along the line, whereas
    // offset above takes a plain distance to the side.
    Line along(0, 0, 10, 0);
    along.shift(0.2);
    EXPECT_NEAR(along.x1, 2, 1e-12);
    EXPECT_NEAR(along.x2, 12, 1e-12);
    EXPECT_NEAR(along.y2, 0, 1e-12);
    EXPECT_EQ(along.length, 10.0);

    // The length is 5 but positions are divided by 5.001, so the far end is not quite reached: 1 +
    // 15 / 5.001 is about 3.9994, not 4.
    Line diagonal(1, 2, 4, 6);
    EXPECT_LT(diagonal.x_at(diagonal.length), 4.0);
    EXPECT_NEAR(diagonal.x_at(diagonal.length), 1 + 3 * 5 / 5.001, 1e-12);
    EXPECT_NEAR(diagonal.y_at(2.5), 2 + 4 * 2.5 / 5.001, 1e-12);
    Line point(3, 3, 3, 3);
    EXPECT_EQ(point.x_at(7), 3.0);
}

TEST(Line, ProjectionKeepsTracesNearTheSegmentInOrder)
{
    const std::vector<std::pair<double, double>> midpoints = {
        {50, 5}, {-5, 1}, {20, -3}, {60, 20}, {105, 0}, {10, 10}, {80, -1}, {30, 2}};
    auto input = gatherAt(midpoints);
    Line line(0, 0, 100, 0);

    // Near the segment means a distance below 10 and a position from 0 to 1. Tag 5 is exactly 10
    // away and drops out. Tags 1 and 4 are close enough to the end points but lie at -0.05 and
    // 1.05, so they drop out here and come back with the endless line below.
    const auto segment = line.projection(input, 10, true);
    ASSERT_TRUE(segment);
    EXPECT_EQ(tags(segment), (std::vector<int32_t>{2, 7, 0, 6}));
    EXPECT_TRUE(segment->headerExists(Hdr::Trace, Hdr::Projection));
    EXPECT_NE(segment->getTrace(0, false), input->getTrace(2, false));

    // Every input trace carries its position along the line, unclamped.
    const int32_t h = input->headerIndex(Hdr::Trace, Hdr::Projection);
    const double expected[] = {0.5, -0.05, 0.2, 0.6, 1.05, 0.1, 0.8, 0.3};
    for (int32_t i = 0; i < input->traceCount(); ++i)
        EXPECT_NEAR(input->getTrace(i, false)->getHeader(h), expected[i], 1e-12) << i;
    EXPECT_EQ(tags(input), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));

    EXPECT_EQ(tags(line.projection(input, 10, false)), (std::vector<int32_t>{1, 2, 7, 0, 6, 4}));
    // Fewer than 3 traces are left in gather order.
    EXPECT_EQ(tags(line.projection(gatherAt({{70, 0}, {40, 0}}), 10, true)), (std::vector<int32_t>{0, 1}));
    EXPECT_FALSE(line.projection(nullptr, 10, true));
}
