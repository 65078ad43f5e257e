#include "qt/Velocity/pr_vic.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/grid3d.h"
#include "data/Velocity/velocity_ic.h"
#include "tests/qt/Graphics/render_testing.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

int inkCount(const QImage& image) { return image.width() * image.height() - countColour(image, Qt::white); }

}  // namespace

TEST(PRVicPickLocation, DrawsTheCommittedPicksOfItsKindOnItsLayer)
{
    auto location = VIC_PickLocation::create(1, 1);
    PR_VIC_PickLocation r;
    r.m_location = location;
    r.m_sampleCount = 51;  // 0 .. 200 ms
    const auto v = pixelView(3000, 220);
    const int layers[] = {PR_VIC_PickLocation::kSemblancePanel, PR_VIC_PickLocation::kGatherPanel};
    for (const int layer : layers) EXPECT_EQ(inkCount(draw(r, v, Pass::Overlay, nullptr, layer)), 0);
    location->list_get("Velocity");
    location->list_get("Eta")->pick_add(100.0, 0.1, 1.0);
    location->list_get("Velocity")->working_add(100.0, 1500.0, 1.0);
    for (const int layer : layers)
        EXPECT_EQ(inkCount(draw(r, v, Pass::Overlay, nullptr, layer)), 0) << "an empty list and trial picks only";

    // One pick: a circle and a vertical function line of its value.
    location->list_get("Velocity")->pick_add(100.0, 1500.0, 1.0);
    QImage image = draw(r, v, Pass::Overlay, nullptr, PR_VIC_PickLocation::kSemblancePanel);
    EXPECT_EQ(image.pixelColor(1503, 219 - 100), QColor(0, 0, 0)) << "the circle";
    EXPECT_FALSE(isWhite(image, 1500, 219 - 10));
    EXPECT_FALSE(isWhite(image, 1500, 219 - 190));
    EXPECT_TRUE(isWhite(image, 1510, 219 - 190));
    image = draw(r, v, Pass::Overlay, nullptr, PR_VIC_PickLocation::kGatherPanel);
    EXPECT_EQ(image.pixelColor(700, 219 - 100), QColor(255, 0, 0));
    EXPECT_EQ(inkCount(draw(r, v, Pass::Overlay, nullptr, 0)), 0);

    const std::pair<int, int> sizes[] = {{4, 5}, {8, 9}, {40, 35}};
    for (const auto& [in, out] : sizes) {
        r.m_symbolSize = in;
        draw(r, v, Pass::Overlay, nullptr, PR_VIC_PickLocation::kSemblancePanel);
        EXPECT_EQ(r.m_symbolSize, out) << in;
    }
}

TEST(PRVicPickCollection, LocationsInBlackAndTheCurrentOneInGreen)
{
    auto grid = std::make_shared<Grid3D>();
    for (int32_t il = 0; il <= 4; ++il)
        for (int32_t xl = 0; xl <= 4; ++xl) grid->add_cell(il, xl, 0, 0, 10.0 * il, 10.0 * xl, 0, 0);
    testing::internal::CaptureStdout();
    grid->fold_from_segy();
    testing::internal::GetCapturedStdout();
    auto collection = std::make_shared<VIC_PickCollection>();
    PR_VIC_PickCollection r(collection, grid);
    const auto v = pixelView(60, 60);
    EXPECT_EQ(inkCount(draw(r, v, Pass::Overlay)), 0);
    collection->location_get(1, 1, 1);
    collection->location_get(4, 3, 1);
    collection->location_select(4, 3, 1);
    const QImage image = draw(r, v, Pass::Overlay);
    EXPECT_EQ(image.pixelColor(10, 59 - 10), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(40, 59 - 30), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(40 + 3, 59 - 30), QColor(0, 255, 0)) << "the current circle is 4 pixels larger";
}

TEST(PRVicSemblance, BoundsCoverEveryTrialAndSample)
{
    auto panel = std::make_shared<Array_Float_2D>(3, 11);
    panel->fill(0.25f);
    panel->m_data[1][5] = 0.75f;
    PR_VIC_Semblance r(panel, 0.0f, 4.0f, 1000.0f, 100.0f);
    const auto b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.x->min, 900.0);
    EXPECT_DOUBLE_EQ(b.x->max, 1300.0);
    EXPECT_DOUBLE_EQ(b.y->min, -4.0);
    EXPECT_DOUBLE_EQ(b.y->max, 44.0);
    auto c = std::make_shared<Bounds>();
    r.pri_ColorBounds(c, 0);
    EXPECT_FLOAT_EQ(c->min, 0.25f);
    EXPECT_FLOAT_EQ(c->max, 0.75f);
    EXPECT_GT(inkCount(draw(r, viewOf(40, 44, 900, 1300, -4, 40), Pass::Base, lockedColours(0, 1))), 0);
}

TEST(PRVicFunctions, LinesAndMutedZoneFollowTheSampledValues)
{
    const auto v = pixelView(100, 60);
    PR_VIC_Interpolated none(nullptr, 0.0f, 10.0f, QColor(0, 255, 255), 2.0f);
    EXPECT_EQ(inkCount(draw(none, v, Pass::Overlay)), 0);
    PR_VIC_PickLocation_MaxOff unset;
    EXPECT_EQ(inkCount(draw(unset, v, Pass::Overlay)), 0);

    auto ramp = std::make_shared<Array_Float_1D>(uint64_t(6));
    for (int i = 0; i < 6; ++i) ramp->m_data[i] = 50.0f;
    PR_VIC_Interpolated line(ramp, 0.0f, 10.0f, QColor(0, 255, 255), 1.0f);
    QImage image = draw(line, v, Pass::Overlay);
    EXPECT_EQ(image.pixelColor(50, 59 - 25), QColor(0, 255, 255));
    EXPECT_TRUE(isWhite(image, 60, 59 - 25));

    PR_VIC_PickLocation_MaxOff mute;
    mute.m_function = ramp;
    mute.m_sampleInterval = 10.0f;
    image = draw(mute, v, Pass::Overlay);
    EXPECT_TRUE(isWhite(image, 40, 59 - 25)) << "left of the maximum offset stays clear";
    const QColor muted = image.pixelColor(80, 59 - 25);
    EXPECT_GT(muted.red(), muted.blue()) << "right of it is tinted orange";
    EXPECT_NE(muted, QColor(Qt::white));
}

TEST(PRVicOffsetRangeExpander, WidensOnlyTheOffsetAxis)
{
    PR_VIC_OffsetRangeExpander r(2800.0);
    const auto b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.x->min, 0.0);
    EXPECT_DOUBLE_EQ(b.x->max, 2800.0);
    EXPECT_FALSE(b.y->valid);
}
