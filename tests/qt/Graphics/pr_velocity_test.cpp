/*
 * Draws velocity painters into small images and checks pixels, world bounds and the fields that
 * drawing changes. In the pick and location tests one world unit is one pixel with y upwards, so a
 * point at y is looked up at row height - 1 - y. Data objects are shared with the painters, so
 * picks added or selections made between draws show in the next image.
 */
#include "qt/Graphics/pr_velocity.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/velmora.h"
#include "data/Velocity/velocitymanager.h"
#include "data/Velocity/velocitypicks.h"
#include "tests/qt/Graphics/render_testing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

TEST(PRSemblance, CellsAtLeastOnePixelAndBounds)
{
    auto s = std::make_shared<Array_Float_2D>(10, 5);
    s->fill(0.5f);
    s->m_data[3][2] = 0.9f;
    PR_Semblance r(s, 0.0f, 4.0f, 1000.0f, 100.0f);
    // Ten columns start at 1000 in steps of 100 and five rows at 0 in steps of 4; the bounds go
    // one step past the first and last, hence 1000 - 100 to 1900 + 100 and 0 - 4 to 16 + 4.
    const auto b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.x->min, 900.0);
    EXPECT_DOUBLE_EQ(b.x->max, 2000.0);
    EXPECT_DOUBLE_EQ(b.y->min, -4.0);
    EXPECT_DOUBLE_EQ(b.y->max, 20.0);
    auto c = std::make_shared<Bounds>();
    r.pri_ColorBounds(c, 0);
    EXPECT_FLOAT_EQ(c->max, 0.9f);
    // 0.4 pixels per cell along x: the ten columns still paint pixels 0..3
    const QImage image = draw(r, viewOf(11, 20, 1000, 3500, 0, 20), Pass::Base, lockedColours(0.0, 1.0));
    EXPECT_EQ(inkColumns(image, 10), (std::vector<int>{0, 1, 2, 3}));
}

TEST(PRPickLocation, PanelsAndSymbolSizes)
{
    auto location = std::make_shared<PickLocation>(0.0, 0.0, 0.0f, 4.0f, 51);
    PR_PickLocation r;
    r.m_location = location;
    const auto v = pixelView(3000, 220);
    // No picks: nothing on either panel, and no list is added.
    for (const int layer : {PR_PickLocation::kSemblancePanel, PR_PickLocation::kGatherPanel})
        EXPECT_EQ(countColour(draw(r, v, Pass::Overlay, nullptr, layer), QColor(255, 255, 255)), 3000 * 220);
    EXPECT_FALSE(location->has_pickList("Velocity"));

    // pickList_get creates the list that has_pickList just found absent, whereas drawing must not
    // create it.
    location->pickList_get("Velocity")->add_pick(100.0, 1500.0, 1.0);
    location->pickList_get("Velocity")->add_pick(180.0, 2500.0, 1.0);
    QImage image = draw(r, v, Pass::Overlay, nullptr, PR_PickLocation::kGatherPanel);
    EXPECT_EQ(image.pixelColor(1000, 219 - 100), QColor(0, 255, 0));
    image = draw(r, v, Pass::Overlay, nullptr, 0);
    EXPECT_EQ(countColour(image, QColor(0, 255, 0)), 0);
    image = draw(r, v, Pass::Overlay, nullptr, PR_PickLocation::kSemblancePanel);
    EXPECT_EQ(image.pixelColor(1500, 219 - 100), QColor(0, 0, 0));  // the pick circle
    // (2000, 140) is halfway between the picks (1500, 100) and (2500, 180).
    EXPECT_FALSE(isWhite(image, 2000, 219 - 140));                  // the function between the picks

    // Drawing writes the size it uses back to m_symbolSize: held to 5..35 and made odd, so 8
    // becomes 9.
    const std::pair<int, int> sizes[] = {{8, 9}, {3, 5}, {50, 35}};
    for (const auto& [in, out] : sizes) {
        r.m_symbolSize = in;
        draw(r, v, Pass::Overlay, nullptr, PR_PickLocation::kSemblancePanel);
        EXPECT_EQ(r.m_symbolSize, out) << in;
    }
}

TEST(PRVelocityLocations, EmptyLocationsGetAGreyDotAndTheSelectedIsMagenta)
{
    QTemporaryDir dir;
    auto manager = std::make_shared<VelocityManager>("V", VelmoraAppData::root_path_of(dir.path().toStdString()));
    manager->m_picks = std::make_shared<PickCollection>(0.0f, 4.0f, 100);
    auto picked = manager->m_picks->location_get(20.0, 20.0, 1.0);
    picked->pickList_get("Velocity")->add_pick(100.0, 2000.0, 1.0);
    auto empty = manager->m_picks->location_get(60.0, 20.0, 1.0);
    PR_VelocityLocations r;
    r.m_manager = manager;
    r.m_symbolSize = 10;
    const auto v = pixelView(80, 40);
    QImage image = draw(r, v, Pass::Overlay);
    EXPECT_EQ(r.m_symbolSize, 13);
    EXPECT_EQ(image.pixelColor(20, 19), QColor(100, 255, 255));
    EXPECT_EQ(image.pixelColor(60, 19), QColor(Qt::darkGray));
    // Four pixels above the centre is still the cyan symbol, so the grey dot covers only its
    // middle.
    EXPECT_EQ(image.pixelColor(60, 19 - 4), QColor(100, 255, 255));

    r.m_selected = empty;
    image = draw(r, v, Pass::Overlay);
    EXPECT_EQ(image.pixelColor(60, 19), QColor(255, 0, 255));  // drawn last, over the dot
    // The location without picks at x 60 still counts for the bounds.
    const auto b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.x->min, 20.0);
    EXPECT_DOUBLE_EQ(b.x->max, 60.0);
}
