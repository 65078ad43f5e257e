#include "qt/Graphics/pr_aans_profile.h"

#include "data/AANS/aans_column.h"
#include "data/AANS/aans_profile.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "tests/tools/testsupport.h"
#include "tests/qt/Graphics/render_testing.h"
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// C columns 10 m apart, 30 nodes from elevation 300 down to 10, the ground
// at 200, "Attr" growing with depth: 100 + 10 j at node j.
std::shared_ptr<AANS_Profile> profile(int32_t columns)
{
    auto p = std::make_shared<AANS_Profile>(30, 300.0, 10.0, 1);
    p->NumColumnsUsed = columns;
    for (int32_t i = 0; i < columns; ++i) {
        auto& c = p->column(i);
        c.Elevation = 200.0;
        auto a = c.array("Attr");
        for (int32_t j = 0; j < 30; ++j) a->m_data[j] = 100.0f + 10.0f * j;
    }
    return p;
}

// The profile over 1001 x 321 pixels: x 0..1000 m, elevation 0..320 (one
// pixel per metre: pixel row = 320 - elevation).
QImage render(PR_AANS_Profile& r, const std::shared_ptr<Painter_ColorArray>& c)
{
    auto v = std::make_shared<Viewport2D>();
    v->setScaleMethod(Viewport2D_Up);
    v->setBaseX(0, 1000);
    v->setBaseY(0, 320);
    v->setSize(1001, 321);
    v->computeTransform();
    QImage image(1001, 321, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    r.pri_RenderBase(&painter, v, c, 0);
    return image;
}

}  // namespace

TEST(PR_AANS_Profile, GridIsBuiltOnceAndClippedAtTheSurface)
{
    PR_AANS_Profile r;
    r.m_profile = profile(100);
    r.m_property = "Attr";
    VelmoraAppData::instance().m_verbose = true;
    testing::internal::CaptureStdout();
    const QImage first = render(r, lockedColours(100, 400));
    const std::string out = testing::internal::GetCapturedStdout();
    VelmoraAppData::instance().m_verbose = false;
    EXPECT_NE(out.find("PR_AANS_Profile::pri_RenderBase  chunk_x 11 chunk_z 10\n"), std::string::npos) << out;
    ASSERT_TRUE(r.m_cachedGrid);
    EXPECT_EQ(r.m_cachedGrid->length1, 1090);
    EXPECT_EQ(r.m_cachedGrid->length2, 291);
    EXPECT_DOUBLE_EQ(r.m_cellImage->m_y0, 10);

    // Nothing above the ground (the surface line of width 2 aside); the
    // ground below is coloured by depth.
    for (int x : {5, 500, 980}) {
        for (int row = 0; row < 118; ++row) ASSERT_EQ(first.pixelColor(x, row), QColor(Qt::white)) << x << " " << row;
        EXPECT_NE(first.pixelColor(x, 170), QColor(Qt::white)) << x;
    }

    // A new colour range repaints from the same grid.
    const auto grid = r.m_cachedGrid;
    const QImage second = render(r, lockedColours(0, 2000));
    EXPECT_EQ(r.m_cachedGrid, grid);
    EXPECT_NE(first.pixelColor(500, 170), second.pixelColor(500, 170));
}

TEST(PR_AANS_Profile, BoundsAndLogScale)
{
    auto p = profile(300);
    p->column(0).array("Attr")->m_data[0] = 0.0f;
    PR_AANS_Profile r;
    r.m_profile = p;
    r.m_property = "Attr";
    auto x = std::make_shared<Bounds>(), y = std::make_shared<Bounds>();
    r.pri_WorldBounds(x, y, 0);
    EXPECT_DOUBLE_EQ(x->min, -10);
    EXPECT_DOUBLE_EQ(x->max, 3010);
    EXPECT_DOUBLE_EQ(y->min, 0);
    EXPECT_DOUBLE_EQ(y->max, 310);

    r.m_logScale = true;
    auto c = std::make_shared<Bounds>();
    r.pri_ColorBounds(c, 0);
    EXPECT_DOUBLE_EQ(c->min, 0);  // the 0 node adds nothing; 0 is always in
    EXPECT_NEAR(c->max, std::log10(390.0), 1e-6);
    VelmoraAppData::instance().m_verbose = true;
    testing::internal::CaptureStdout();
    render(r, lockedColours(0, 3));
    const std::string out = testing::internal::GetCapturedStdout();
    VelmoraAppData::instance().m_verbose = false;
    EXPECT_NE(out.find("chunk_x 4 chunk_z 10"), std::string::npos) << out;
    // The 0 node went in as -3: every other node lies above log10(100) = 2.
    EXPECT_LT(r.m_cachedGrid->m_data[0][290], 0.0f);
}

TEST(PR_AANS_Profile, MissingOrShortArraysReportOncePerBuild)
{
    auto p = profile(100);
    for (int32_t i = 0; i < 100; ++i) p->column(i).m_arrays.erase("Attr");
    PR_AANS_Profile r;
    r.m_profile = p;
    r.m_property = "Attr";
    Tarnwick::Test::Reports reports;
    render(r, lockedColours(0, 1));
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_FALSE(p->column(0).m_arrays.count("Attr"));  // painting adds no arrays to the columns
    EXPECT_EQ(r.m_cachedGrid->m_data[500][100], 0.0f);
}
