#include "qt/SWI/swi_renderables.h"

#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/bounds.h"
#include "tests/qt/Graphics/render_testing.h"
#include "tests/qt/SWI/swi_fixture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The fixture model opened once for the renderable tests.
std::shared_ptr<SWI_Model> model()
{
    static std::shared_ptr<SWI_Model> m;
    if (!m) {
        const std::string folder = SwiFixture::write_model("R1");
        testing::internal::CaptureStdout();
        m = std::make_shared<SWI_Model>("R1", folder);
        testing::internal::GetCapturedStdout();
    }
    return m;
}

// 400 x 400 pixels over -100 .. 300 on both axes: location (x, y) at pixel
// (x + 100, 299 - y) roughly.
std::shared_ptr<Viewport2D> mapView() { return viewOf(400, 400, -100, 300, -100, 300, Viewport2D_EqualAspect); }

QPoint pixelOf(const Viewport2D& v, int id)
{
    return ScreenMap(v).pixel(SwiFixture::x_of(id), SwiFixture::y_of(id));
}

}  // namespace

// The square size: min(w, h) / (2 trunc(sqrt(n) / 2)) within 3 .. 11; one to
// three visible locations take the divisor 1.
TEST(SwiShotGatherCoordinatesPR, SymbolSize)
{
    struct Case {
        int w, h;
        int64_t visible;
        int size;
    };
    const Case cases[] = {{800, 600, 100, 11}, {800, 600, 10000, 6},  {800, 600, 1, 11}, {800, 600, 3, 11},
                          {800, 600, 4, 11},   {800, 600, 1000000, 3}, {20, 20, 4, 10},  {800, 600, 400, 11}};
    for (const Case& c : cases)
        EXPECT_EQ(SWI_Shot_Gather_Coordinates_PR::symbol_size(c.w, c.h, c.visible), c.size) << c.visible;
}

// Bounds cover every location; the base squares are drawn only for
// offset-valid locations, through the plot's colours, and only when some
// location is inside the window.
TEST(SwiShotGatherCoordinatesPR, BoundsAndSquares)
{
    SWI_Shot_Gather_Coordinates_PR r;
    auto x = std::make_shared<Bounds>(), y = std::make_shared<Bounds>(), c = std::make_shared<Bounds>();
    testing::internal::CaptureStdout();
    r.pri_WorldBounds(x, y, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "pri_WorldBounds 1 \n");
    EXPECT_FALSE(x->valid);

    r.m_model = model();
    testing::internal::CaptureStdout();
    r.pri_WorldBounds(x, y, 0);
    r.pri_ColorBounds(c, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "pri_WorldBounds 1 \npri_WorldBounds 2 \npri_WorldBounds MapShotGatherInfo 9\npri_WorldBounds 200 200\n");
    EXPECT_EQ(c->min, 24.0);

    testing::internal::CaptureStdout();
    model()->prep_offset_requirements(300.0, 800.0);  // ids 8 and 9 fail
    testing::internal::GetCapturedStdout();
    const auto v = mapView();
    auto colours = lockedColours(0.0, 48.0);
    colours->setTwoColors(100, QColor(222, 222, 222), QColor(162, 162, 162));
    testing::internal::CaptureStdout();
    const QImage image = draw(r, v, Pass::Base, colours);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("pri_RenderBase  numinside 9"), std::string::npos) << out;
    EXPECT_NE(out.find("pri_RenderBase  numoffok 7"), std::string::npos) << out;
    const QColor mid = colours->color(colours->index(24.0), false);
    for (int id = 1; id <= 9; ++id) {
        const QPoint p = pixelOf(*v, id);
        EXPECT_EQ(image.pixelColor(p), id >= 8 ? QColor(Qt::white) : mid) << id;
        // 9 visible: 400 / 2 = 200, limited to 11 (half 5).
        if (id < 8) {
            EXPECT_EQ(image.pixelColor(p.x() - 5, p.y() - 5), mid);
            EXPECT_EQ(image.pixelColor(p.x() + 5, p.y() + 5), mid);
            EXPECT_TRUE(isWhite(image, p.x() + 6, p.y()));
        }
    }
    // A window holding no location draws nothing.
    testing::internal::CaptureStdout();
    const QImage empty = draw(r, viewOf(400, 400, 1000, 1400, 1000, 1400, Viewport2D_EqualAspect), Pass::Base);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("numinside 0"), std::string::npos);
    EXPECT_EQ(empty.pixelColor(200, 200), QColor(Qt::white));
    testing::internal::CaptureStdout();
    model()->prep_offset_requirements(500.0, 500.0);
    testing::internal::GetCapturedStdout();
}

// The overlay draws the prepared copy's shot-to-station lines in red, only
// with m_traceLines.
TEST(SwiShotGatherCoordinatesPR, TraceLinesOfThePreparedCopy)
{
    auto m = model();
    SWI_Shot_Gather_Coordinates_PR r;
    r.m_model = m;
    const auto v = mapView();
    m->m_active_gather_copy.reset();
    EXPECT_EQ(draw(r, v, Pass::Overlay).pixelColor(pixelOf(*v, 1) + QPoint(20, 0)), QColor(Qt::white));
    testing::internal::CaptureStdout();
    m->m_active_gather_copy = m->supergather(1);
    testing::internal::GetCapturedStdout();
    // Traces run east from location 1 at (0, 0).
    EXPECT_EQ(draw(r, v, Pass::Overlay).pixelColor(pixelOf(*v, 1) + QPoint(20, 0)), QColor(255, 0, 0));
    r.m_traceLines = false;
    EXPECT_EQ(draw(r, v, Pass::Overlay).pixelColor(pixelOf(*v, 1) + QPoint(20, 0)), QColor(Qt::white));
    m->m_active_gather_copy.reset();
}

// Rings at offset-valid locations with picks, a black cross at the active
// location unless switched off; not-a-number locations are not drawn.
TEST(SwiShotPickLocationsPR, RingsAndCross)
{
    auto m = model();
    testing::internal::CaptureStdout();
    m->prep_offset_requirements(300.0, 800.0);
    for (int id : {2, 3, 9}) {
        m->picklist_ensure(id);
        if (id != 3) m->MapShotPicks[id]->add_pick(0, 10.0, 400.0);
    }
    m->m_active_gather = m->supergather(5);
    testing::internal::GetCapturedStdout();
    SWI_ShotPickLocations_PR r;
    r.m_model = m;
    r.m_symbolSize = 9;
    const auto v = mapView();
    const QImage image = draw(r, v, Pass::Overlay);
    EXPECT_EQ(image.pixelColor(pixelOf(*v, 2)), QColor(0, 255, 255)) << "picked and valid";
    EXPECT_EQ(image.pixelColor(pixelOf(*v, 2) + QPoint(-4, 0)), QColor(0, 0, 0)) << "black outline";
    EXPECT_TRUE(isWhite(image, pixelOf(*v, 3).x(), pixelOf(*v, 3).y())) << "empty pick list";
    EXPECT_TRUE(isWhite(image, pixelOf(*v, 9).x(), pixelOf(*v, 9).y())) << "offsets not valid";
    const QPoint active = pixelOf(*v, 5);
    EXPECT_EQ(image.pixelColor(active + QPoint(7, 0)), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(active + QPoint(0, -7)), QColor(0, 0, 0));
    r.m_showActiveGather = false;
    EXPECT_TRUE(isWhite(draw(r, v, Pass::Overlay), active.x() + 7, active.y()));

    // A location at not-a-number is skipped, not drawn at a wild pixel.
    m->MapShotGatherInfo[2]->x = std::nan("");
    EXPECT_NO_FATAL_FAILURE(draw(r, v, Pass::Overlay));
    m->MapShotGatherInfo[2]->x = SwiFixture::x_of(2);
    m->MapShotPicks.clear();
    m->m_active_gather.reset();
    testing::internal::CaptureStdout();
    m->prep_offset_requirements(500.0, 500.0);
    testing::internal::GetCapturedStdout();
}
