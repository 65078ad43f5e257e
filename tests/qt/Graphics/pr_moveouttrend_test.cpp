/*
 * Checks the map symbols, velocity staircases, time picks and azimuth picks drawn for moveout
 * trends. The trend objects are built by hand, with one selected location, and are shared with the
 * renderers. Rendering also writes back to them: segment velocities and delay times go to the
 * selected location and screen positions to the azimuth entries, so the tests inspect the data as
 * well as the image.
 */
#include "qt/Graphics/pr_moveouttrend.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrend_azimuth.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/bounds.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/qt/Graphics/render_testing.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Locations at (20, 20) with picks and (60, 20) without; the first selected.
std::shared_ptr<MoveoutTrendData> trendOf(std::vector<std::pair<double, double>> picks)
{
    // The selected location is the same object as the first list entry, not a copy, so whatever a
    // renderer stores in it is visible through both.
    auto t = std::make_shared<MoveoutTrendData>();
    auto a = std::make_shared<MoveoutTrendData_Location>();
    a->m_x = a->m_y = 20.0;
    a->m_picks = std::move(picks);
    auto b = std::make_shared<MoveoutTrendData_Location>();
    b->m_x = 60.0;
    b->m_y = 20.0;
    t->m_list = {a, b};
    t->m_selected = a;
    return t;
}

}  // namespace

TEST(PRMoveoutTrendLocations, CirclesByPicksAndTheSelectedCross)
{
    PR_MoveoutTrendLocations r(trendOf({{100.0, 50.0}}));
    const QImage image = draw(r, pixelView(80, 40), Pass::Overlay);
    EXPECT_GT(countColour(image, QColor(0, 0, 0)), 0);          // the picked location's circle
    // A location's circle is 5 pixels in radius and not filled: its left edge is red while its
    // centre stays white, since the cross is drawn for the selected location alone.
    EXPECT_EQ(image.pixelColor(60 - 5, 19), QColor(255, 0, 0));  // no picks: red
    EXPECT_EQ(image.pixelColor(20, 19), QColor(255, 0, 255));    // the cross at the selected one
    EXPECT_TRUE(isWhite(image, 60, 19));
}

TEST(PRMoveoutTrendSelectedLocation, StaircasesOfVelocityAndHalfIntercept)
{
    auto trend = trendOf({{100.0, 50.0}, {200.0, 90.0}});
    // Of the three flags the second turns on the velocity staircase, and the third, used in the
    // next test, the picks.
    PR_MoveoutTrendSelectedLocation velocities(trend, false, true, false);
    // x: offset, one pixel per 1; y: velocity, one pixel per 10
    const auto v = viewOf(221, 301, 0, 220, 0, 3000);
    QImage image = draw(velocities, v);
    const auto& l = *trend->m_selected;
    // The first segment runs from the origin: 100 / 50 * 1000 = 2000. The second runs between the
    // picks: (200 - 100) / (90 - 50) * 1000 = 2500.
    EXPECT_EQ(l.m_segmentVelocities, (std::vector<double>{2000.0, 2500.0}));
    // Extended back to offset 0, the second segment has the time 90 - 200 / 2.5 = 10, and half of
    // that, 5, is stored. The first passes through the origin and gives 0.
    EXPECT_EQ(l.m_segmentDelayTimes, (std::vector<double>{0.0, 5.0}));
    EXPECT_EQ(image.pixelColor(50, v->worldToScreenY(2000)), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(150, v->worldToScreenY(2500)), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(100, v->worldToScreenY(2250)), QColor(0, 0, 255));  // the riser at offset 100
    // Past the riser the first velocity has ended, and past the last pick at offset 200 nothing is
    // drawn.
    EXPECT_TRUE(isWhite(image, 150, v->worldToScreenY(2000)));
    EXPECT_TRUE(isWhite(image, 210, v->worldToScreenY(2500)));

    const auto b = worldBounds(velocities);
    EXPECT_DOUBLE_EQ(b.x->min, 0.0);
    EXPECT_DOUBLE_EQ(b.x->max, 200.0);
    // The velocities 2000 and 2500 are bounded with 500 to spare on either side. Offsets start at
    // 0 although the first pick is at 100.
    EXPECT_DOUBLE_EQ(b.y->min, 1500.0);
    EXPECT_DOUBLE_EQ(b.y->max, 3000.0);
}

// One pick at offset 1000 and time 150 is drawn in three ways. Reduced time takes off 100 for this
// offset and leaves 50, and the zero-time mode puts the pick on the axis.
TEST(PRMoveoutTrendSelectedLocation, ReducedAndZeroTimePicks)
{
    struct Case {
        bool reduced, zero;
        double y;
    } cases[] = {{false, false, 150.0}, {true, false, 50.0}, {false, true, 0.0}};
    for (const auto& c : cases) {
        PR_MoveoutTrendSelectedLocation r(trendOf({{1000.0, 150.0}}), false, false, true);
        r.m_reducedTime = c.reduced;
        r.m_zeroTimePicks = c.zero;
        // Starting at -10 keeps the whole 13-pixel square, 6 pixels either side of its centre, in
        // the image when the pick is at time 0. A clipped square would spoil the count.
        const auto v = viewOf(121, 201, 0, 1200, -10, 190);
        const QImage image = draw(r, v, Pass::Overlay);
        EXPECT_EQ(image.pixelColor(v->worldToScreenX(1000), v->worldToScreenY(c.y)), QColor(0, 255, 0)) << c.y;
        EXPECT_EQ(countColour(image, QColor(0, 255, 0)), 13 * 13) << c.y;
    }
}

TEST(PRMoveoutTrendAzimuth, LocationsRaysAndPicksWithScreenPositions)
{
    SmallMerge merge;
    auto trend = std::make_shared<MoveoutTrend_Azimuth>();
    auto l = std::make_shared<MoveoutTrend_Azimuth_Location>(20.0, 20.0);
    l->m_entries.push_back(std::make_shared<MoveoutTrend_Azimuth_Entry>(30.0, 50.0, 0.0));
    l->m_entries.push_back(std::make_shared<MoveoutTrend_Azimuth_Entry>(10.0, 500.0, 1.0));
    trend->m_locations = {l};
    trend->m_selected = l;
    merge->m_moveoutTrendAzimuth = trend;

    PR_MoveoutTrendAzimuthLocations locations(merge.m_merge);
    QImage image = draw(locations, pixelView(80, 40), Pass::Overlay);
    EXPECT_EQ(image.pixelColor(20 - 5, 19), QColor(255, 0, 0));  // selected: red over green
    EXPECT_EQ(image.pixelColor(45, 19), QColor(0, 0, 0));        // the ray to (50, 20)

    PR_MoveoutTrendAzimuthPicks picks(merge.m_merge);
    auto colours = lockedColours(0.0, 100.0);
    // Offset runs across at one pixel per unit and azimuth upwards at 10 pixels per radian.
    const auto v = viewOf(41, 63, 0, 40, -3.1, 3.1);
    image = draw(picks, v, Pass::Base, colours);
    EXPECT_FALSE(isWhite(image, v->worldToScreenX(30.0), v->worldToScreenY(0.0)));
    // the second pick lies outside the colour range: not drawn, position kept
    EXPECT_TRUE(isWhite(image, v->worldToScreenX(10.0), v->worldToScreenY(1.0)));
    // Positions are stored before the colour test can skip a pick, so a pick that is not drawn
    // still has current ones.
    EXPECT_EQ(l->m_entries[1]->m_screenX, v->worldToScreenX(10.0));
    EXPECT_EQ(l->m_entries[1]->m_screenY, v->worldToScreenY(1.0));

    auto c = std::make_shared<Bounds>();
    picks.pri_ColorBounds(c, 0);
    EXPECT_DOUBLE_EQ(c->min, 0.0);
    EXPECT_DOUBLE_EQ(c->max, 600.0);
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 10);
    const int32_t slot = g->headerIndexAdd("Trace", "Distance", 6);
    for (double d : {100.0, 700.0}) g->newTrace()->setHeader(slot, d);
    // With a gather set, its largest distance, 700, widens the offset bounds beyond the picks,
    // which end at 30. The azimuth axis starts at minus pi whatever azimuths are present.
    picks.m_gather = g;
    const auto b = worldBounds(picks);
    EXPECT_DOUBLE_EQ(b.x->max, 700.0);
    EXPECT_DOUBLE_EQ(b.y->min, -3.1415926);
}
