/*
 * Draws uphole locations into small images and checks pixels and world bounds: interval velocity
 * as a staircase over depth, times as circles, and survey locations as rings on a map. Each test
 * fills a location or survey in memory, hands it to a renderable, asks for its bounds and then
 * draws it through a view of known size. ScreenMap turns world coordinates into the pixels to
 * probe, so a probe must use the same view as the picture.
 */
#include "qt/Uphole/pr_uphole.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Uphole/upholesurvey.h"
#include "tests/qt/Graphics/render_testing.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::shared_ptr<UpholeSurvey_Location> vintLocation(const std::vector<std::pair<double, double>>& samples)
{
    auto l = std::make_shared<UpholeSurvey_Location>(0.0, 0.0, 0.0, "V", "UpholeType_DepthVint");
    for (const auto& [depth, v] : samples) l->vint_add(depth, v);
    return l;
}

// Any colour other than white counts as ink; tests that care about the colour read the pixel
// themselves.
bool inkAt(const QImage& image, const QPoint& p) { return !isWhite(image, p.x(), p.y()); }

}  // namespace

// Velocities 1500, 0, 2000 at 10, 20, 30: two vertical segments, no joins,
// since each pair holds the undrawable 0; the x range takes 0.
TEST(PRUpholeLocationVINT, StaircaseLeavesOutUndrawableVelocities)
{
    PR_UpholeLocation_VINT r;
    r.m_location = vintLocation({{10.0, 1500.0}, {20.0, 0.0}, {30.0, 2000.0}});
    const auto b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.x->min, 0.0);
    EXPECT_DOUBLE_EQ(b.x->max, 2000.0);
    EXPECT_DOUBLE_EQ(b.y->min, 0.0);
    EXPECT_DOUBLE_EQ(b.y->max, 30.0);

    const auto v = viewOf(251, 41, -500.0, 2500.0, -5.0, 35.0, Viewport2D_Down);
    const ScreenMap s(*v);
    const QImage image = draw(r, v);
    EXPECT_TRUE(inkAt(image, s.pixel(1500.0, 5.0)));
    EXPECT_TRUE(inkAt(image, s.pixel(2000.0, 25.0)));
    // The probes below must stay white: 1500 carried on into the second step, a join from 1500 to
    // 2000 at either end of that step, a join from 0 to 2000 at depth 20, and the step at 0
    // itself.
    EXPECT_FALSE(inkAt(image, s.pixel(1500.0, 15.0)));
    EXPECT_FALSE(inkAt(image, s.pixel(1750.0, 10.0)));
    EXPECT_FALSE(inkAt(image, s.pixel(1750.0, 20.0)));
    EXPECT_FALSE(inkAt(image, s.pixel(1000.0, 20.0)));
    EXPECT_FALSE(inkAt(image, s.pixel(0.0, 15.0)));
}

// Exactly 10 and exactly 30000 are neither drawn nor bounded.
TEST(PRUpholeLocationVINT, DrawableIsStrictlyInsideTheLimits)
{
    const struct {
        double v;
        bool drawn;
    } cases[] = {{10.0, false}, {10.5, true}, {29999.0, true}, {30000.0, false}, {-9999.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        PR_UpholeLocation_VINT r;
        r.m_location = vintLocation({{10.0, c.v}});
        const auto b = worldBounds(r);
        // An undrawable sample widens neither axis, so both maxima stay at the origin's 0, and its
        // depth of 10 is left out as well.
        EXPECT_DOUBLE_EQ(b.x->max, c.drawn ? c.v : 0.0);
        EXPECT_DOUBLE_EQ(b.y->max, c.drawn ? 10.0 : 0.0);
        // The x range of 0 to 31000 takes in both limits, so a step at 10 or 30000 would show if
        // it were drawn.
        const QImage image = draw(r, viewOf(101, 41, 0.0, 31000.0, -5.0, 15.0, Viewport2D_Down));
        EXPECT_EQ(countColour(image, Qt::white) < 101 * 41, c.drawn);
    }
}

// A depth-time location steps its computed interval velocities, its x range
// from the smallest of them; the stored smoothed curve is drawn in blue, as
// stored, only when present.
TEST(PRUpholeLocationVINT, DepthTimeLocationWithAndWithoutTheSmoothedCurve)
{
    auto l = std::make_shared<UpholeSurvey_Location>(0.0, 0.0, 0.0, "T", "");
    // 10 m in 5 ms is 2000 m/s; the next 10 m take 9 - 5 = 4 ms, which is 2500 m/s.
    l->time_add(10.0, 5.0, 5.0);   // 2000
    l->time_add(20.0, 9.0, 9.0);   // 2500
    PR_UpholeLocation_VINT r;
    r.m_location = l;
    const auto b = worldBounds(r);
    // No velocity here is 0, so the range starts at 2000 and not at the origin.
    EXPECT_DOUBLE_EQ(b.x->min, 2000.0);
    EXPECT_DOUBLE_EQ(b.x->max, 2500.0);

    const auto v = viewOf(301, 41, 0.0, 3000.0, -5.0, 35.0, Viewport2D_Down);
    const ScreenMap s(*v);
    QImage image = draw(r, v);
    EXPECT_EQ(countColour(image, QColor(0, 0, 255)), 0);
    EXPECT_TRUE(inkAt(image, s.pixel(2500.0, 15.0)));
    EXPECT_TRUE(inkAt(image, s.pixel(2250.0, 10.0)));  // the join at 10 m

    auto depth = std::make_shared<Array_Double_1D>(3);
    auto vel = std::make_shared<Array_Double_1D>(3);
    for (int i = 0; i < 3; ++i) {
        depth->set(i, 10.0 * i);
        // 5 lies below the limit of 10 that the staircase applies, so the blue pixel at depth 10
        // shows that the curve skips that test.
        vel->set(i, i == 1 ? 5.0 : 1000.0);  // not a drawable velocity, drawn all the same
    }
    // The arrays go into the location's own record, so the renderable finds them at the next draw
    // without being given the location again.
    auto curve = l->m_record->tree_get("CompMethod1");
    curve->arrayDouble1D_set("CompMethod1_Depth", depth);
    curve->arrayDouble1D_set("CompMethod1_Vel", vel);
    image = draw(r, v);
    EXPECT_GT(countColour(image, QColor(0, 0, 255)), 0);
    EXPECT_EQ(image.pixelColor(s.pixel(1000.0, 0.0)), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(s.pixel(5.0, 10.0)), QColor(0, 0, 255));
}

// Circles at the samples; the origin and every sample widen the bounds.
TEST(PRUpholeLocationTime, CirclesAtTheSamplesAndBoundsFromTheOrigin)
{
    PR_UpholeLocation_Time r;
    // Without a location the bounds stay invalid, instead of shrinking to the origin.
    EXPECT_FALSE(worldBounds(r).x->valid);
    auto l = std::make_shared<UpholeSurvey_Location>(0.0, 0.0, 0.0, "T", "");
    l->time_add(10.0, 5.0, 4.0);
    l->time_add(30.0, 12.0, 11.0);
    r.m_location = l;
    const auto b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.x->min, 0.0);
    // 11 is the last argument of the second time_add, so the circles use that time and not the 12
    // before it.
    EXPECT_DOUBLE_EQ(b.x->max, 11.0);
    EXPECT_DOUBLE_EQ(b.y->max, 30.0);
    const auto v = viewOf(121, 81, -1.0, 14.0, -5.0, 35.0, Viewport2D_Down);
    const ScreenMap s(*v);
    const QImage image = draw(r, v);
    const QPoint p = s.pixel(11.0, 30.0);
    EXPECT_TRUE(inkAt(image, p + QPoint(2, 0)));
    EXPECT_FALSE(inkAt(image, s.pixel(7.0, 20.0)));
}

// No locations: nothing. Locations: black rings; the selected one gets a
// red ring as well.
TEST(PRUpholeSurveyLocations, RingsAndTheSelectedLocation)
{
    auto survey = std::make_shared<UpholeSurvey>(std::shared_ptr<Buffer>{});
    PR_UpholeSurveyLocations r;
    r.m_survey = survey;
    const auto v = pixelView(100, 60);
    testing::internal::CaptureStdout();
    worldBounds(r);
    EXPECT_EQ(countColour(draw(r, v), Qt::white), 100 * 60);

    survey->location_add(20.0, 30.0, 0.0, "A", "");
    survey->location_add(70.0, 30.0, 0.0, "B", "");
    const auto b = worldBounds(r);
    const std::string out = testing::internal::GetCapturedStdout();
    // The two numbers are the extents of the locations: 70 - 20 = 50 in x and 30 - 30 = 0 in y.
    EXPECT_NE(out.find("PR_UpholeSurveyLocations:: pri_WorldBounds() 50  0\n"), std::string::npos) << out;
    EXPECT_DOUBLE_EQ(b.x->min, 20.0);

    // The selection is cleared so that the first picture can hold no red ring.
    survey->m_selected.reset();
    QImage image = draw(r, v);
    EXPECT_EQ(countColour(image, QColor(255, 0, 0)), 0);
    const ScreenMap s(*v);
    // Ink 5 pixels from the centre and white at the centre itself: a ring, not a filled disc.
    EXPECT_TRUE(inkAt(image, s.pixel(20.0, 30.0) + QPoint(5, 0)));
    EXPECT_TRUE(isWhite(image, s.px(20.0), s.py(30.0)));

    // B at (70, 30) is about 2.2 away and A about 48, so B is selected.
    survey->select_nearest(68.0, 31.0);
    image = draw(r, v);
    EXPECT_EQ(image.pixelColor(s.pixel(70.0, 30.0) + QPoint(6, 0)), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(s.pixel(20.0, 30.0) + QPoint(6, 0)), QColor(255, 0, 0));
}
