#include "qt/Graphics/pr_vns_profile.h"

#include "data/DelayTime/model_dt.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/grids.h"
#include "data/Shared/location.h"
#include "data/Shared/table.h"
#include "data/VNS/vns_profile_base.h"
#include "qt/Graphics/graphics.h"
#include "tests/qt/Graphics/render_testing.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Three columns at 0, 100 and 200 m along a profile from (1000, 500) to
// (1200, 500), two nodes each at elevations top and top - 100 with the
// values 1000 and 2000.
std::shared_ptr<VNS_Profile_Base> profile(double top, bool marine)
{
    auto p = std::make_shared<VNS_Profile_Base>(100.0, 2, 2);
    p->Valid = true;
    p->Marine = marine;
    p->MaxValidX = 2;
    p->Offset = 200.0;
    p->LineArray("Elevation")->fill(static_cast<float>(top));
    auto z = p->ColumnArray("NodeZ");
    auto v = p->ColumnArray("Velocity");
    for (int i = 0; i < 3; ++i) {
        p->ColumnDistance->set(i, 100.0 * i);
        p->ColumnStep->set(i, 100.0);
        p->ColumnX->set(i, 1000.0 + 100.0 * i);
        p->ColumnY->set(i, 500.0);
        p->ColumnInside->set(i, true);
        z->set(i, 0, static_cast<float>(top));
        z->set(i, 1, static_cast<float>(top - 100));
        v->set(i, 0, 1000.0f);
        v->set(i, 1, 2000.0f);
    }
    return p;
}

// x -50..250 over 301 pixels, elevations y1 down to y0 one pixel per metre.
QImage render(PR_VNS_Profile_Base& r, double y0, double y1, const std::shared_ptr<Painter_ColorArray>& c)
{
    const int h = static_cast<int>(y1 - y0) + 1;
    auto v = std::make_shared<Viewport2D>();
    v->setScaleMethod(Viewport2D_Up);
    v->setBaseX(-50, 250);
    v->setBaseY(y0, y1);
    v->setSize(301, h);
    v->computeTransform();
    QImage image(301, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    r.pri_RenderBase(&painter, v, c, 0);
    return image;
}

}  // namespace

TEST(PR_VNS_Profile_Base, BandsSmoothOrOnePerNode)
{
    PR_VNS_Profile_Base r;
    r.m_profile = profile(100, false);
    auto c = lockedColours(1000, 2000);
    // Pixel row = 100 - elevation; column 1 at pixel x 150.
    QImage image = render(r, 0, 100, c);
    const struct {
        int row;
        double value;
    } smooth[] = {{12, 1125}, {37, 1375}, {62, 1625}, {87, 1875}};
    for (const auto& s : smooth) EXPECT_EQ(image.pixelColor(150, s.row), c->brush(s.value).color()) << s.value;

    r.m_smooth = false;
    image = render(r, 0, 100, c);
    EXPECT_EQ(image.pixelColor(150, 25), c->brush(1000).color());
    EXPECT_EQ(image.pixelColor(150, 75), c->brush(2000).color());

    // An invalid column leaves a gap; a log scale hides values at or below 1.
    r.m_profile->ColumnInside->set(1, false);
    image = render(r, 0, 100, c);
    EXPECT_EQ(image.pixelColor(150, 75), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(40, 75), QColor(Qt::white));
    r.m_profile->ColumnArray("Velocity")->set(0, 0, 1.0f);
    r.m_logScale = true;
    image = render(r, 0, 100, lockedColours(0, 4));
    EXPECT_EQ(image.pixelColor(40, 25), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(40, 75), QColor(Qt::white));
}

TEST(PR_VNS_Profile_Base, BoundsAndMarineWater)
{
    PR_VNS_Profile_Base r;
    r.m_profile = profile(-50, true);
    auto x = std::make_shared<Bounds>(), y = std::make_shared<Bounds>();
    r.pri_WorldBounds(x, y, 0);
    EXPECT_DOUBLE_EQ(x->min, -100);
    EXPECT_DOUBLE_EQ(x->max, 300);
    EXPECT_DOUBLE_EQ(y->min, -150);
    EXPECT_DOUBLE_EQ(y->max, 20);

    // Pixel row = -elevation.
    const QImage image = render(r, -150, 0, lockedColours(1000, 2000));
    EXPECT_EQ(image.pixelColor(150, 20), QColor(120, 120, 255));
    EXPECT_EQ(image.pixelColor(1, 20), QColor(120, 120, 255));  // from -v[1]/2 = -50
    EXPECT_NE(image.pixelColor(150, 100), QColor(120, 120, 255));

    // Without the property nothing is bounded or drawn.
    r.m_property = "Count";
    auto none = std::make_shared<Bounds>();
    r.pri_ColorBounds(none, 0);
    EXPECT_FALSE(none->valid);
}

TEST(PR_VNS_Profile_Base, LocationCrossings)
{
    auto shots = std::make_shared<Table>("Shot", 1), stations = std::make_shared<Table>("Station", 1);
    auto model = std::make_shared<Model_DT>(shots, stations, std::make_shared<ModelGrid>(), nullptr);
    const struct {
        const char* name;
        double x, y;
    } places[] = {{"Well", 1100, 530}, {"Beyond", 1300, 500}};
    for (const auto& p : places) {
        auto l = std::make_shared<Location>();
        l->m_name = p.name;
        l->m_x = p.x;
        l->m_y = p.y;
        model->location_add(l);
    }
    PR_VNS_Profile_Base r;
    r.m_profile = profile(100, false);
    r.m_model = model;
    r.m_showLocations = true;
    const QImage image = render(r, 0, 100, lockedColours(1000, 2000));
    // The crossing at 100 m along (pixel 150) is a white line over the bands;
    // the location past the end (pixel 350) is outside and not marked.
    EXPECT_EQ(image.pixelColor(150, 50), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(149, 50), QColor(Qt::white));
    // Its labels ("Well", "30 feet") sit centred on the line near the bottom.
    bool ink = false;
    for (int x = 130; x < 170; ++x)
        for (int y = 60; y < 101; ++y) ink |= image.pixelColor(x, y) == QColor(Qt::black);
    EXPECT_TRUE(ink);
}
