#include "qt/SWI/swi_renderables.h"

#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/velmora.h"
#include "tests/qt/Graphics/render_testing.h"
#include "tests/qt/SWI/swi_fixture.h"
#include "tests/tools/testsupport.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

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
        m = std::make_shared<SWI_Model>("R1", VelmoraAppData::root_path_of(folder));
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
    EXPECT_TRUE(model()->prep_offset_requirements(300.0, 800.0));  // ids 8 and 9 fail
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
    EXPECT_TRUE(model()->prep_offset_requirements(500.0, 500.0));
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
    EXPECT_TRUE(m->prep_offset_requirements(300.0, 800.0));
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
    EXPECT_TRUE(m->prep_offset_requirements(500.0, 500.0));
    testing::internal::GetCapturedStdout();
}

// ============================================================================
// Mode colours, picks and curves
// ============================================================================

TEST(SwiGlobalSettings, ModeColourByRemainder)
{
    const std::pair<int, QColor> cases[] = {{0, QColor(0, 0, 255)},  {1, QColor(255, 0, 0)},   {2, QColor(0, 255, 0)},
                                            {3, QColor(255, 0, 255)}, {4, QColor(0, 255, 255)}, {5, QColor(0, 0, 255)},
                                            {7, QColor(0, 255, 0)},   {-1, QColor(0, 0, 0)},    {-5, QColor(0, 0, 255)}};
    for (const auto& [mode, colour] : cases) {
        EXPECT_EQ(SWI_GlobalSettings::mode_color(mode), colour) << mode;
        EXPECT_EQ(SWI_GlobalSettings::mode_color(mode).alpha(), 255) << mode;
    }
}

namespace {

// 400 x 300 pixels over 0 .. 40 Hz and 0 .. 1000 m/s.
std::shared_ptr<Viewport2D> planeView() { return viewOf(400, 300, 0, 40, 0, 1000); }

std::shared_ptr<SWI_PickList> picksOf(std::initializer_list<std::tuple<int, double, double>> picks)
{
    auto list = std::make_shared<SWI_PickList>();
    for (const auto& [m, f, v] : picks) list->picks.push_back(std::make_shared<SWI_Pick>(m, f, v));
    return list;
}

// Whether the rectangle of the image is filled with one colour.
bool filled(const QImage& image, const QRect& r, const QColor& c)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixelColor(x, y) != c) return false;
    return true;
}

}  // namespace

// Default dots: a mode-coloured outline around black around a mode-coloured
// disc; mode-1 picks alone bring the yellow banner, centred at the top. Mode
// lines or single-colour markers show no banner.
TEST(SwiPicksPR, DotsAndBanner)
{
    SWI_Picks_PR r;
    const auto v = planeView();
    EXPECT_EQ(countColour(draw(r, v, Pass::Overlay, nullptr, 1000), QColor(Qt::white)), 400 * 300) << "no list";
    r.m_pickList = picksOf({{1, 10.0, 500.0}, {1, 20.0, 600.0}});
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        r.pri_RenderOverlay(&painter, v, nullptr, 1000);
    }
    const QPoint p = ScreenMap(*v).pixel(10.0, 500.0);
    const QColor red(255, 0, 0), black(0, 0, 0);
    EXPECT_EQ(image.pixelColor(p), red) << "inner disc";
    // The 5-pixel disc with its outline covers the black inside of the
    // 7-pixel circle: one red dot 8 pixels across.
    EXPECT_EQ(image.pixelColor(p.x() - 3, p.y()), red) << "outline";
    EXPECT_EQ(image.pixelColor(p.x() + 4, p.y()), red) << "outline";
    EXPECT_EQ(countColour(image.copy(p.x() - 4, p.y() - 4, 9, 9), black), 0);
    EXPECT_TRUE(isWhite(image, p.x() - 4, p.y()));
    EXPECT_TRUE(isWhite(image, p.x() + 5, p.y()));

    QPainter probe(&image);
    const QFontMetrics metrics(probe.font());
    probe.end();
    const int w = metrics.horizontalAdvance("Possible error - no mode 0 picks!");
    const int h = metrics.height();
    const int left = 400 / 2 - w / 2 - 20;
    const QColor yellow(255, 255, 0);
    EXPECT_EQ(image.pixelColor(left + 2, 1), yellow);
    EXPECT_EQ(image.pixelColor(left + w + 38, 3 * h - 1), yellow);
    EXPECT_TRUE(isWhite(image, left - 1, 1));
    EXPECT_TRUE(isWhite(image, left + w + 40, 1));
    EXPECT_TRUE(isWhite(image, left + 2, 3 * h));
    EXPECT_TRUE(filled(image, QRect(left, 0, 8, 3 * h), yellow)) << "text starts 10 pixels in";

    r.m_drawModeLines = true;
    EXPECT_FALSE(filled(draw(r, v, Pass::Overlay, nullptr, 1000), QRect(left, 0, 8, 8), yellow));
    r.m_drawModeLines = false;
    r.m_singleColor = true;
    const QImage single = draw(r, v, Pass::Overlay, nullptr, 1000);
    EXPECT_FALSE(filled(single, QRect(left, 0, 8, 8), yellow));
    EXPECT_EQ(single.pixelColor(p), QColor(0, 255, 0));
    EXPECT_EQ(single.pixelColor(p.x() - 2, p.y() - 2), QColor(0, 255, 0)) << "one green disc";

    // A mode-0 pick takes the banner away.
    r.m_singleColor = false;
    r.m_pickList->picks.push_back(std::make_shared<SWI_Pick>(0, 30.0, 700.0));
    EXPECT_FALSE(filled(draw(r, v, Pass::Overlay, nullptr, 1000), QRect(left, 0, 8, 8), yellow));
}

// The dots are copied from one drawing per mode on a plain painter: the same
// pixels as the two ellipses drawn for every pick (which a painter in
// another composition mode gets), also at the plot's edges.
TEST(SwiPicksPR, CopiedDotsMatchDrawnDots)
{
    SWI_Picks_PR r;
    r.m_pickList = picksOf({{0, 10.0, 500.0}, {1, 10.3, 510.0}, {2, 0.0, 0.0}, {3, 40.0, 1000.0},
                            {4, 20.0, 999.0}, {-2, 30.0, 300.0}, {7, 39.9, 5.0}, {0, 1e12, 500.0}});
    const auto v = planeView();
    const auto paint = [&](QPainter::CompositionMode mode) {
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setCompositionMode(mode);
        r.pri_RenderOverlay(&painter, v, nullptr, 1000);
        return image;
    };
    const QImage copied = paint(QPainter::CompositionMode_SourceOver);
    EXPECT_EQ(copied, paint(QPainter::CompositionMode_Source));
    EXPECT_EQ(copied.pixelColor(ScreenMap(*v).pixel(30.0, 300.0)), QColor(0, 0, 0)) << "negative mode: black";
}

// Mode lines join a mode's picks in frequency order (translucent, width 3);
// a lone pick and modes above 3 get none. Layer 500 draws the same list at
// the wavenumber ordinate f / v - (a f + b).
TEST(SwiPicksPR, ModeLinesAndWavenumberLayer)
{
    SWI_Picks_PR r;
    r.m_drawModeLines = true;
    r.m_pickList = picksOf({{0, 30.0, 500.0}, {0, 10.0, 500.0}, {1, 20.0, 800.0}, {4, 5.0, 200.0}, {4, 35.0, 200.0}});
    const auto v = planeView();
    const QImage lines = draw(r, v, Pass::Overlay, nullptr, 1000);
    const ScreenMap s(*v);
    const QColor ink = lines.pixelColor(s.px(20.0), s.py(500.0));
    EXPECT_GT(ink.blue(), ink.red()) << "a light blue line between the mode-0 picks";
    EXPECT_NE(ink, QColor(Qt::white));
    EXPECT_TRUE(isWhite(lines, s.px(20.0), s.py(800.0) - 5)) << "no line for a lone pick";
    EXPECT_TRUE(isWhite(lines, s.px(20.0), s.py(200.0))) << "no line for mode 4";

    r.m_drawModeLines = false;
    r.m_lmoSlope = 0.001;
    r.m_lmoIntercept = 0.01;
    r.m_pickList = picksOf({{0, 20.0, 400.0}});
    const auto k = viewOf(400, 300, 0, 40, -0.1, 0.1);
    const double ordinate = 1.0 / (400.0 / 20.0) - (20.0 * 0.001 + 0.01);
    const QPoint at = ScreenMap(*k).pixel(20.0, ordinate);
    EXPECT_EQ(draw(r, k, Pass::Overlay, nullptr, SWI_Picks_PR::kWavenumberLayer).pixelColor(at), QColor(0, 0, 255));
    EXPECT_TRUE(isWhite(draw(r, k, Pass::Overlay, nullptr, 1000), at.x(), at.y()));
}

TEST(SwiPickModePR, LabelAndLightenedBox)
{
    const std::pair<int, const char*> cases[] = {{2, "Picking mode 2"}, {0, "Picking mode 0"}, {-3, "Picking mode 0"}};
    for (const auto& [mode, text] : cases) EXPECT_EQ(SWI_PickMode_PR(mode).text().toStdString(), text);
    SWI_PickMode_PR r(2);
    const QImage image = draw(r, planeView(), Pass::Overlay);
    const QRgb light = QColor(0, 255, 0).lighter(150).rgb();
    EXPECT_EQ(image.pixel(2, 2), light);
    EXPECT_EQ(image.pixel(5, 1), light);
}

// Markers only over the curve's valid range, lines between neighbours inside
// it; an invalid curve draws nothing.
TEST(SwiPickListInterpolationPR, ValidRangeOnly)
{
    model();  // the frequency grid of the fixture
    const double df = SWI_Settings::instance().frequency_step;
    ASSERT_GT(SWI_Settings::instance().frequency_count, 45);
    auto curve = std::make_shared<SWI_PickList_Interpolation>(0);
    curve->ensure_size(SWI_Settings::instance().frequency_count);
    for (double& value : curve->velocity) value = 500.0;
    curve->first_inside = 5;
    curve->last_inside = 40;
    SWI_PickList_Interpolation_PR r;
    r.m_interpolation = curve;
    r.m_drawSquare = true;
    r.m_color = QColor(255, 0, 255);
    const auto v = viewOf(600, 300, 0, 50, 0, 1000);
    const ScreenMap s(*v);
    QImage image = draw(r, v, Pass::Overlay);
    EXPECT_TRUE(isWhite(image, 0, 0)) << "not valid";
    curve->valid = true;
    image = draw(r, v, Pass::Overlay);
    const int y = s.py(500.0);
    EXPECT_EQ(image.pixelColor(s.px(5 * df), y), QColor(255, 0, 255));
    EXPECT_EQ(image.pixelColor(s.px(40 * df), y), QColor(255, 0, 255));
    EXPECT_TRUE(isWhite(image, s.px(4 * df), y));
    EXPECT_TRUE(isWhite(image, s.px(41 * df), y));
    r.m_drawSquare = false;
    r.m_drawLine = true;
    image = draw(r, v, Pass::Overlay);
    EXPECT_FALSE(isWhite(image, s.px(22.5 * df), y));
    EXPECT_TRUE(isWhite(image, s.px(4.5 * df), y));
    EXPECT_TRUE(isWhite(image, s.px(40.5 * df), y));
}

// ============================================================================
// Inversion results
// ============================================================================

namespace {

std::shared_ptr<SWI_Inversion_Results_Shot> twoLayers()
{
    auto r = std::make_shared<SWI_Inversion_Results_Shot>();
    r->allocate(2);
    const double th[] = {5.0, 10.0}, vs[] = {200.0, 300.0, 450.0};
    for (int i = 0; i < 2; ++i) r->thickness->set(i, th[i]);
    for (int i = 0; i < 3; ++i) {
        r->vs->set(i, vs[i]);
        r->vp->set(i, 2.0 * vs[i]);
    }
    return r;
}

}  // namespace

// Two layers of 5 and 10 m over a half space (Vs 200, 300, 450): bounds,
// steps at -5 and -15, and a half space 1000 units deep, in metres and feet.
TEST(SwiStaircasePR, BoundsAndSteps)
{
    SWI_IRS_PR r;
    EXPECT_FALSE(worldBounds(r).x->valid) << "no result";
    r.m_result = twoLayers();
    auto b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.y->min, -20.0);
    EXPECT_DOUBLE_EQ(b.y->max, 0.0);
    EXPECT_DOUBLE_EQ(b.x->min, 150.0);
    EXPECT_DOUBLE_EQ(b.x->max, 500.0);
    r.m_showVp = true;
    b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.x->max, 950.0) << "Vp + 50";
    EXPECT_DOUBLE_EQ(b.x->min, 150.0) << "never Vp - 50";
    r.m_showVp = false;

    for (const double f : {1.0, 3.2808}) {
        r.m_unitFactor = f;
        const auto v = viewOf(600, 1100, 0, 600 * f, -1030 - 15 * f, 10);
        const ScreenMap s(*v);
        const QImage image = draw(r, v);
        const QColor red(255, 0, 0);
        EXPECT_EQ(image.pixelColor(s.px(250 * f), s.py(-5 * f)), red) << f;
        EXPECT_EQ(image.pixelColor(s.px(375 * f), s.py(-15 * f)), red) << f;
        EXPECT_EQ(image.pixelColor(s.px(450 * f), s.py(-15 * f - 500)), red) << f << " half space";
        EXPECT_TRUE(isWhite(image, s.px(450 * f), s.py(-15 * f - 1000) + 4)) << f << " ends 1000 deep";
        EXPECT_TRUE(isWhite(image, s.px(250 * f), s.py(-10 * f))) << f;
    }
    // Eleven layers draw but add no bounds.
    auto eleven = std::make_shared<SWI_Inversion_Results_Shot>();
    eleven->allocate(11);
    r.m_result = eleven;
    EXPECT_FALSE(worldBounds(r).y->valid);
}

// Padding values (-9999) and infinite velocities are drawn clamped, a value
// that is not a number not at all; nothing crashes.
TEST(SwiStaircasePR, WildValues)
{
    SWI_Inversion_PR r;
    r.m_inversion = std::make_shared<SWI_Inversion_New>();
    auto& inv = *r.m_inversion;
    inv.N = 3;  // arrays of 0 and 1 cells: read as -9999 padding
    const auto v = viewOf(200, 200, 0, 500, -100, 0);
    EXPECT_NO_FATAL_FAILURE(draw(r, v));
    inv.N = 1;
    inv.thickness->set(0, 10.0);
    inv.vs->set(0, 100.0);
    inv.vs->set(1, std::numeric_limits<double>::infinity());
    const int y = ScreenMap(*v).py(-10.0);
    EXPECT_EQ(draw(r, v).pixelColor(199, y), QColor(255, 0, 0)) << "clamped to the edge";
    inv.vs->set(1, std::nan(""));
    EXPECT_TRUE(isWhite(draw(r, v), 199, y)) << "not a number: no line";
}

namespace {

// A collection of one layer with results at (0, 0) and (100, 0) and its
// grids made by hand: 2 x 2 cells of 100 m.
std::shared_ptr<SWI_Inversion_Results_Collection> collection()
{
    auto c = std::make_shared<SWI_Inversion_Results_Collection>(1);
    for (int i = 0; i < 2; ++i) {
        auto r = std::make_shared<SWI_Inversion_Results_Shot>();
        r->allocate(1);
        r->id = i + 1;
        r->x = 100.0 * i;
        c->add_shot(r);
    }
    c->x_range = std::make_shared<Bounds>();
    c->y_range = std::make_shared<Bounds>();
    for (double x : {0.0, 100.0}) c->x_range->update(x);
    for (double y : {0.0, 100.0}) c->y_range->update(y);
    const auto grid = [](double a, double b, double c2, double d) {
        auto g = std::make_shared<Array_Double_2D>(2, 2);
        g->set(0, 0, a);
        g->set(0, 1, b);
        g->set(1, 0, c2);
        g->set(1, 1, d);
        return g;
    };
    c->vs_grids[0] = grid(100, 100, 100, 400);
    c->vs_grids[1] = grid(1, 2, 3, 4);
    c->vp_grids[0] = grid(1, 2, 3, 4);
    c->thickness_grids[0] = grid(1, 2, 3, 4);
    c->rms_grid = grid(1, 2, 3, 4);
    c->grids_ready = true;
    return c;
}

}  // namespace

// The chosen grid is clipped (population standard deviation) and smoothed on
// a copy; layer indexes outside their range give no grid and no dots.
TEST(SwiInversionCollectionPR, GridChoiceClippingAndDots)
{
    const auto c = collection();
    struct Case {
        int type, velocityLayer, thicknessLayer;
        bool grid;
    };
    const Case cases[] = {{0, 1, 0, true},  {0, 2, 0, false}, {1, 0, 0, true}, {2, 0, 0, true}, {2, 0, 1, false},
                          {3, 0, 0, true},  {4, 0, 0, false}, {6, 0, 0, false}, {0, -1, 0, false}};
    for (const Case& k : cases) {
        SWI_InversionCollection_PR r(model(), c, k.type, k.velocityLayer, k.thicknessLayer, 0, 2.0);
        EXPECT_EQ(r.m_grid != nullptr, k.grid) << k.type << " " << k.velocityLayer << " " << k.thicknessLayer;
        if (!k.grid) {
            EXPECT_FALSE(worldBounds(r).x->valid);
            EXPECT_TRUE(isWhite(draw(r, viewOf(100, 100, -50, 150, -50, 150)), 50, 75));
        }
    }
    SWI_InversionCollection_PR r(model(), c, 0, 0, 0, 0, 1.0);
    ASSERT_TRUE(r.m_grid);
    // Clipped to 175 + 129.9 before smoothing: every cell stays within the
    // clipped range, and a wide limit leaves the 400 cell higher.
    SWI_InversionCollection_PR wide(model(), c, 0, 0, 0, 0, 10.0);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            EXPECT_LE(r.m_grid->get(i, j), 304.91);
            EXPECT_GE(r.m_grid->get(i, j), 100.0);
        }
    EXPECT_GT(wide.m_grid->get(1, 1), r.m_grid->get(1, 1) + 20.0);
    EXPECT_DOUBLE_EQ(c->vs_grids[0]->get(1, 1), 400.0) << "the collection keeps its values";
    EXPECT_TRUE(worldBounds(r).x->valid);
    const auto v = viewOf(200, 200, -50, 150, -50, 150);
    const ScreenMap s(*v);
    const QImage image = draw(r, v, Pass::Base, lockedColours(100, 305));
    EXPECT_EQ(image.pixelColor(s.pixel(100.0, 0.0)), QColor(0, 0, 0)) << "location dot";
    EXPECT_NE(image.pixelColor(s.pixel(50.0, 50.0)), QColor(0, 0, 0));
    r.m_showLocations = false;
    EXPECT_NE(draw(r, v, Pass::Base, lockedColours(100, 305)).pixelColor(s.pixel(100.0, 0.0)), QColor(0, 0, 0));
    EXPECT_FALSE(SWI_InversionCollection_PR(nullptr, c, 0, 0, 0, 0, 1.0).m_grid) << "no model";
}

// Columns along the profile: bounds from -e to (N + 1) e and each column a
// stack of layer rectangles from its surface elevation, the half space 100
// deep.
TEST(SwiInversionCollectionProfilePR, ColumnsAndLayers)
{
    auto c = std::make_shared<SWI_Inversion_Results_Collection>(2);
    c->profile_spacing = 20.0;
    for (int k = 0; k < 10; ++k) {
        auto column = twoLayers();
        column->elevation = 300.0;
        c->profile.push_back(column);
    }
    SWI_InversionCollectionProfile_PR r(model(), c);
    EXPECT_FALSE(worldBounds(r).x->valid) << "profile not valid";
    c->profile_ready = true;
    const auto b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.x->min, -20.0);
    EXPECT_DOUBLE_EQ(b.x->max, 220.0);
    EXPECT_DOUBLE_EQ(b.y->min, 235.0);
    EXPECT_DOUBLE_EQ(b.y->max, 340.0);
    auto colour = std::make_shared<Bounds>();
    r.pri_ColorBounds(colour, 0);
    EXPECT_DOUBLE_EQ(colour->min, 200.0);
    EXPECT_DOUBLE_EQ(colour->max, 450.0);

    const auto v = viewOf(240, 160, -20, 220, 180, 340);
    const ScreenMap s(*v);
    const auto colours = lockedColours(200, 450);
    const QImage image = draw(r, v, Pass::Base, colours);
    const auto at = [&](double vs) { return colours->color(colours->index(vs), false); };
    EXPECT_EQ(image.pixelColor(s.pixel(0.0, 297.5)), at(200.0));
    EXPECT_EQ(image.pixelColor(s.pixel(-9.0, 290.0)), at(300.0)) << "column 0 spans -10 .. 10";
    EXPECT_EQ(image.pixelColor(s.pixel(0.0, 190.0)), at(450.0));
    EXPECT_TRUE(isWhite(image, s.px(0.0), s.py(182.0))) << "half space ends 100 below 285";
}

// ============================================================================
// Gather overlays
// ============================================================================

// The slow zone below t = 1000 x / v + t0 and the fast zone above its line,
// each only for a velocity above 10, translucent red over the gather.
TEST(SwiTaperZonePR, ShadedZones)
{
    SWI_TaperZone_PR r;
    const auto v = viewOf(300, 400, 0, 60, 0, 400, Viewport2D_Down);
    const ScreenMap s(*v);
    EXPECT_EQ(countColour(draw(r, v, Pass::Overlay), QColor(Qt::white)), 300 * 400) << "no zone";
    r.m_taperZone = std::make_shared<SWI_SimpleTaperZone>(1, 10.0, 0.0, 300.0, 100.0);
    QImage image = draw(r, v, Pass::Overlay);
    const auto shaded = [&](double x, double t) {
        const QColor c = image.pixelColor(s.pixel(x, t));
        return c.red() == 255 && c.green() < 255 && c.green() > 100;
    };
    EXPECT_TRUE(shaded(1.0, 120.0));
    EXPECT_TRUE(shaded(60.0, 320.0)) << "the line reaches 300 ms at offset 60";
    EXPECT_TRUE(shaded(30.0, 399.0));
    EXPECT_FALSE(shaded(60.0, 280.0));
    EXPECT_FALSE(shaded(30.0, 10.0)) << "a fast velocity of 10 draws no zone";
    EXPECT_FALSE(shaded(30.0, 150.0));
    r.m_taperZone->velocity1 = 10.5;
    image = draw(r, v, Pass::Overlay);
    EXPECT_TRUE(shaded(30.0, 10.0)) << "above the fast line";
    r.m_taperZone->velocity1 = 100.0;
    image = draw(r, v, Pass::Overlay);
    EXPECT_TRUE(shaded(30.0, 150.0)) << "above the fast line, 300 ms at offset 30";
    EXPECT_FALSE(shaded(5.0, 80.0)) << "between the lines (50 and 117 ms at offset 5)";
}

// Bands 1000 / f ms thick every 2000 / f ms, sloping by (width 1000 / v) ms;
// nothing while hidden or for a frequency or velocity that would not end.
TEST(SwiVelocityGuidePR, Bands)
{
    SWI_VelocityGuide_PR r(20.0, 500.0);
    const auto v = viewOf(100, 1000, 0, 100, 0, 1000, Viewport2D_Down);
    const ScreenMap s(*v);
    EXPECT_EQ(countColour(draw(r, v, Pass::Overlay), QColor(Qt::white)), 100 * 1000) << "hidden";
    r.m_visible = true;
    const QImage image = draw(r, v, Pass::Overlay);
    EXPECT_FALSE(isWhite(image, s.px(0.5), s.py(25.0)));
    EXPECT_TRUE(isWhite(image, s.px(0.5), s.py(75.0)));
    EXPECT_FALSE(isWhite(image, s.px(99.0), s.py(223.0))) << "200 ms lower at the right edge";
    EXPECT_TRUE(isWhite(image, s.px(99.0), s.py(273.0)));
    for (const auto& [f, velocity] : std::vector<std::pair<double, double>>{{-20.0, 500.0}, {0.0, 500.0},
                                                                           {20.0, 0.0}, {std::nan(""), 500.0}}) {
        SWI_VelocityGuide_PR bad(f, velocity);
        bad.m_visible = true;
        EXPECT_EQ(countColour(draw(bad, v, Pass::Overlay), QColor(Qt::white)), 100 * 1000) << f << " " << velocity;
    }
}

// ============================================================================
// Picked-frequency maps and dispersion sections
// ============================================================================

namespace {

// A fixture model whose locations and picks the test replaces.
std::shared_ptr<SWI_Model> emptiedModel(const std::string& units = "Meters")
{
    const std::string folder = SwiFixture::write_model("R2", units);
    testing::internal::CaptureStdout();
    auto m = std::make_shared<SWI_Model>("R2", VelmoraAppData::root_path_of(folder));
    testing::internal::GetCapturedStdout();
    m->MapShotGatherInfo.clear();
    m->MapShotPicks.clear();
    return m;
}

void place(SWI_Model& m, int64_t id, double x, double y)
{
    auto info = std::make_shared<SWI_Shot_Gather_Info>(id);
    info->x = x;
    info->y = y;
    m.MapShotGatherInfo[id] = info;
}

void pick(SWI_Model& m, int64_t id, int mode, double f, double v)
{
    m.picklist_ensure(id);
    m.MapShotPicks[id]->add_pick(mode, f, v);
}

// The process-wide frequency grid for one test.
struct FrequencyStep {
    explicit FrequencyStep(double df, int count = 100)
        : saved(SWI_Settings::instance().frequency_step), savedCount(SWI_Settings::instance().frequency_count)
    {
        SWI_Settings::instance().frequency_step = df;
        SWI_Settings::instance().frequency_count = count;
    }
    ~FrequencyStep()
    {
        SWI_Settings::instance().frequency_step = saved;
        SWI_Settings::instance().frequency_count = savedCount;
    }
    double saved;
    int savedCount;
};

}  // namespace

// The cell starts at 25 (75 in feet) and is halved until both sides reach
// 150 cells; locations almost on one line stop the halving at 4096 cells
// instead of running on.
TEST(SwiPickedTimePR, CellHalving)
{
    struct Case {
        const char* units;
        double x1, y1;
        double cell;
        int nx, ny;
    };
    const Case cases[] = {{"Meters", 4000, 1000, 6.25, 648, 163},
                          {"Feet", 4000, 1000, 4.6875, 863, 217},
                          {"Meters", 50000, 50000, 25.0, 2022, 2022},
                          {"Meters", 4000, 0, 1.5625, 2587, 2}};
    const auto computer = std::make_shared<SWI_DispersionCurveComputer>();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.units) + " " + std::to_string(c.x1) + " x " + std::to_string(c.y1));
        auto m = emptiedModel(c.units);
        place(*m, 1, 0, 0);
        place(*m, 2, c.x1, c.y1);
        pick(*m, 1, 0, 10.0, 400.0);
        SWI_PickedTime_PR r(m, computer, 0, 10.0);
        EXPECT_DOUBLE_EQ(r.m_cellSize, c.cell);
        EXPECT_EQ(r.m_nx, c.nx);
        EXPECT_EQ(r.m_ny, c.ny);
        EXPECT_LE(r.m_nx, SWI_PickedTime_PR::kMaxCells);
    }
}

// Picks within 0.55 df of the frequency make the velocity map (a single
// location fills every cell with its value); the lowest and highest picked
// frequencies make the other two. Nothing without the computer or with no
// pick at the frequency.
TEST(SwiPickedTimePR, GridsAndChoice)
{
    const auto computer = std::make_shared<SWI_DispersionCurveComputer>();
    auto m = emptiedModel();
    FrequencyStep step(0.1);
    place(*m, 1, 0, 0);
    place(*m, 2, 1000, 1000);
    pick(*m, 1, 0, 10.04, 400.0);
    pick(*m, 1, 0, 6.0, 500.0);
    pick(*m, 1, 0, 14.0, 300.0);
    pick(*m, 1, 1, 10.0, 900.0);
    pick(*m, 2, 0, 10.06, 700.0);

    EXPECT_FALSE(SWI_PickedTime_PR(m, nullptr, 0, 10.0).m_hasData);
    EXPECT_FALSE(SWI_PickedTime_PR(m, computer, 0, 12.0).m_hasData);

    SWI_PickedTime_PR r(m, computer, 0, 10.0);
    ASSERT_TRUE(r.m_hasData);
    for (int i = 0; i < r.m_nx; i += 37)
        for (int j = 0; j < r.m_ny; j += 41) {
            EXPECT_NEAR(r.m_velocityGrid->get(i, j), 400.0f, 0.01f) << "10.06 Hz is outside, mode 1 too";
            EXPECT_NEAR(r.m_minimumGrid->get(i, j), 6.0f, 1e-4f);
            EXPECT_NEAR(r.m_maximumGrid->get(i, j), 14.0f, 1e-4f);
        }

    struct Choice {
        bool minimum, maximum;
        std::shared_ptr<Array_Float_2D> shown;
        bool prepared;
    };
    const Choice choices[] = {{true, true, r.m_minimumGrid, false},
                              {false, true, r.m_maximumGrid, false},
                              {false, false, r.m_velocityGrid, true}};
    for (const Choice& c : choices) {
        r.m_prepared = false;
        r.m_showMinimum = c.minimum;
        r.m_showMaximum = c.maximum;
        auto colour = std::make_shared<Bounds>();
        r.pri_ColorBounds(colour, 1000);
        EXPECT_EQ(r.m_displayGrid, c.shown);
        EXPECT_EQ(r.m_prepared, c.prepared);
        EXPECT_NEAR(colour->max, c.shown->max(), 1e-3);
    }
    // Once the velocity grid is chosen the flags no longer change it.
    r.m_showMinimum = true;
    auto x = std::make_shared<Bounds>(), y = std::make_shared<Bounds>();
    r.pri_WorldBounds(x, y, 1000);
    EXPECT_EQ(r.m_displayGrid, r.m_velocityGrid);
    r.m_prepared = false;
    r.pri_WorldBounds(x, y, 1000);
    EXPECT_EQ(r.m_displayGrid, r.m_minimumGrid);
    EXPECT_DOUBLE_EQ(x->min, -5.0);
    EXPECT_DOUBLE_EQ(x->max, 1005.0);
}

// Every cell is drawn as a square of trunc(sx cell) + 1 pixels through the
// plot's colours.
TEST(SwiPickedTimePR, SquaresCoverTheGrid)
{
    const auto computer = std::make_shared<SWI_DispersionCurveComputer>();
    auto m = emptiedModel();
    place(*m, 1, 0, 0);
    place(*m, 2, 100, 100);
    pick(*m, 1, 0, 10.0, 400.0);
    const double df = SWI_Settings::instance().frequency_step;
    SWI_PickedTime_PR r(m, computer, 0, std::round(10.0 / df) * df);
    ASSERT_TRUE(r.m_hasData);
    const auto view = viewOf(200, 200, -1, 101, -1, 101, Viewport2D_EqualAspect);
    const auto colours = lockedColours(0, 1000);
    const QImage image = draw(r, view, Pass::Base, colours);
    const QColor expected = colours->brush(400.0).color();
    for (const auto& [px, py] : std::vector<std::pair<int, int>>{{2, 2}, {100, 100}, {197, 197}, {2, 197}})
        EXPECT_FALSE(isWhite(image, px, py)) << px << "," << py;
    const QPoint at = ScreenMap(*view).pixel(0, 0);
    EXPECT_EQ(image.pixelColor(at), expected) << "the picked location's cell";
}

// Rule 11: a survey of pick lists without locations reports "BAD ID" once
// per map, and the lists are left out.
TEST(SwiPickedTimePR, BadIdsReportedOnce)
{
    const auto computer = std::make_shared<SWI_DispersionCurveComputer>();
    auto m = emptiedModel();
    place(*m, 1, 0, 0);
    place(*m, 2, 500, 500);
    pick(*m, 1, 0, 10.0, 400.0);
    for (int64_t id = 100; id < 400; ++id) pick(*m, id, 0, 10.0, 9000.0);
    Reports reports;
    SWI_PickedTime_PR r(m, computer, 0, 10.0);
    EXPECT_EQ(reports.messages(), std::vector<std::string>({"BAD ID"}));
    ASSERT_TRUE(reports.lines().size() == 1 &&
                reports.lines()[0].find("qt/SWI/swi_renderables") != std::string::npos);
    EXPECT_NEAR(r.m_velocityGrid->max(), 400.0f, 0.01f);
}

// Section bounds: one spacing either side of each valid column, its valid
// index range widened by half a hertz; cells only inside that range. An
// invalid line adds and draws nothing.
TEST(SwiPickListInterpolationLinePR, BoundsAndCells)
{
    FrequencyStep step(0.25);
    const double df = 0.25;
    auto line = std::make_shared<SWI_PickList_Interpolation_Line>(0, 10, 50.0);
    line->set_line(0, 0, 450, 0);
    ASSERT_GE(line->points_used, 7);
    const double spacing = line->spacing_used;
    for (auto& c : line->interpolations) c->ensure_size(100);
    auto& column = *line->interpolations[3];
    column.valid = true;
    column.first_inside = 20;
    column.last_inside = 80;
    for (int j = 0; j < 100; ++j) column.velocity[j] = j < 20 || j > 80 ? 9999.0 : 300.0 + j;

    SWI_PickList_Interpolation_Line_PR r;
    auto x = std::make_shared<Bounds>(), y = std::make_shared<Bounds>(), c = std::make_shared<Bounds>();
    r.pri_WorldBounds(x, y, 1000);
    EXPECT_FALSE(x->valid) << "no line";
    r.m_line = line;
    r.pri_WorldBounds(x, y, 1000);
    EXPECT_FALSE(x->valid) << "the line's flag is not set";
    line->flag = true;
    r.pri_WorldBounds(x, y, 1000);
    r.pri_ColorBounds(c, 1000);
    EXPECT_DOUBLE_EQ(x->min, 2 * spacing);
    EXPECT_DOUBLE_EQ(x->max, 4 * spacing);
    EXPECT_DOUBLE_EQ(y->min, 20 * df - 0.5);
    EXPECT_DOUBLE_EQ(y->max, 80 * df + 0.5);
    EXPECT_DOUBLE_EQ(c->min, 320.0);
    EXPECT_DOUBLE_EQ(c->max, 380.0);

    const auto view = viewOf(200, 200, 0, 9 * spacing, 0, 100 * df);
    const QImage image = draw(r, view, Pass::Base, lockedColours(300, 400));
    const ScreenMap s(*view);
    EXPECT_FALSE(isWhite(image, s.px(3 * spacing), s.py(50 * df)));
    EXPECT_TRUE(isWhite(image, s.px(3 * spacing), s.py(10 * df))) << "below the valid range";
    EXPECT_TRUE(isWhite(image, s.px(6 * spacing), s.py(50 * df))) << "that column is not valid";
}
