#include "qt/Graphics/pr_cellprofiles.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/SWI/fwi_profile.h"
#include "data/VNS/tomocellprofile.h"
#include "tests/qt/Graphics/render_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

const QColor kGrid(222, 222, 222);

// Six columns of 10 m cells, four rows from elevation 40 down, the receiver
// four cells out, times computed from a source at elevation 25.
std::shared_ptr<TomoCellProfile> profile()
{
    auto p = std::make_shared<TomoCellProfile>(6, 4, 40.0, 10.0, 3);
    p->setup_line(0.0, 0.0, 40.0, 0.0);
    p->compute_shot(25.0);
    return p;
}

// Drawn cells of `pixels` pixels: a cell spans pixels - 0.5 screen units
// (the drawn square is one pixel more than the truncated span).
std::shared_ptr<Viewport2D> cellsOf(int pixels)
{
    const int w = 6 * pixels - 2;
    return viewOf(w, w, -10.0, 50.0, -10.0, 50.0);
}

}  // namespace

TEST(PRTomoCellProfile, LinksAndGridFromSeventeenPixels)
{
    PR_TomoCellProfile r;
    r.m_profile = profile();
    ASSERT_TRUE(r.m_profile->array_exists("Velocity"));  // made from "Slowness"
    auto colours = lockedColours(0.0, 20000.0);
    const QImage small = draw(r, cellsOf(16), Pass::Base, colours);
    EXPECT_EQ(countColour(small, kGrid), 0);
    EXPECT_EQ(countColour(small, QColor(0, 0, 0)), 0);
    const QImage large = draw(r, cellsOf(17), Pass::Base, colours);
    EXPECT_GT(countColour(large, kGrid), 0);
    EXPECT_GT(countColour(large, QColor(0, 0, 0)), 0);

    const auto b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.x->min, -10.0);
    EXPECT_DOUBLE_EQ(b.x->max, 50.0);
    EXPECT_DOUBLE_EQ(b.y->max, 50.0);
    EXPECT_DOUBLE_EQ(b.y->min, 0.0);
}

TEST(PRTomoCellProfile, NodesOutsideTheLinkArraysHaveNoLink)
{
    PR_TomoCellProfile r;
    r.m_profile = profile();
    // A receiver column past the profile's last column: the link loops run
    // past the arrays, which read as no link, without a report.
    r.m_profile->m_receiverColumn = 40;
    Reports reports;
    const QImage image = draw(r, cellsOf(17), Pass::Base, lockedColours(0.0, 20000.0));
    EXPECT_TRUE(reports.messages().empty());
    EXPECT_GT(countColour(image, kGrid), 0);
}

TEST(PRTomoCellProfile, LogScaleLeavesSmallValuesBlank)
{
    PR_TomoCellProfile r;
    r.m_profile = profile();
    r.m_property = "Custom";
    auto a = r.m_profile->array("Custom");
    a->m_data[0][0] = 0.5;
    a->m_data[1][0] = 100.0;
    r.m_logScale = true;
    auto c = std::make_shared<Bounds>();
    r.pri_ColorBounds(c, 0);
    EXPECT_DOUBLE_EQ(c->min, 0.0);
    EXPECT_DOUBLE_EQ(c->max, 2.0);
    const auto v = cellsOf(10);
    const QImage image = draw(r, v, Pass::Base, lockedColours(0.0, 2.0));
    EXPECT_TRUE(isWhite(image, v->worldToScreenX(0.0), v->worldToScreenY(10.0)));   // 0.5
    EXPECT_FALSE(isWhite(image, v->worldToScreenX(10.0), v->worldToScreenY(10.0)));  // log10(100)

    r.m_property = "Absent";
    EXPECT_FALSE(worldBounds(r).x->valid);
    EXPECT_FALSE(r.m_profile->array_exists("Absent"));
}

namespace {

// Ten columns (two of border each side) and six rows of 10 m cells from
// elevation 100 down; model columns 2..7 and rows 0..3.
std::shared_ptr<FWI_Profile> waveGrid()
{
    auto p = std::make_shared<FWI_Profile>();
    p->ready = true;
    p->Size = 10.0f;
    p->buffer = 2;
    p->allocated_x = p->m_numNodesX_withbuffer = 10;
    p->allocated_z = p->m_numNodesZ_withbuffer = 6;
    p->MaximumZ = 100.0f;
    p->Model_index_minx = 2;
    p->Model_index_maxx = 7;
    p->Model_index_minz = 0;
    p->Model_index_maxz = 3;
    auto snapshot = p->array2D("Waveform_p_zero");
    snapshot->fill(0.1f);
    snapshot->m_data[0][0] = -0.2f;
    snapshot->m_data[9][5] = 0.5f;
    return p;
}

}  // namespace

TEST(PRFWIProfile, BoundsSymmetricColoursAndBlankCells)
{
    PR_FWI_Profile r;
    r.m_profile = waveGrid();
    r.m_property = "Waveform_p_zero";
    const auto b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.x->min, -30.0);  // one cell left of the first border centre
    EXPECT_DOUBLE_EQ(b.x->max, 80.0);
    EXPECT_DOUBLE_EQ(b.y->max, 110.0);
    EXPECT_DOUBLE_EQ(b.y->min, 40.0);

    auto c = std::make_shared<Bounds>();
    r.m_symmetric = true;
    r.pri_ColorBounds(c, 0);
    EXPECT_FLOAT_EQ(c->min, -0.5f);
    EXPECT_FLOAT_EQ(c->max, 0.5f);

    // Locked to 0..0.3: the -0.2 and 0.5 cells stay blank, the border cells
    // are drawn like the model's.
    const auto v = viewOf(111, 71, -30, 80, 40, 110);
    const QImage image = draw(r, v, Pass::Base, lockedColours(0.0, 0.3));
    EXPECT_TRUE(isWhite(image, v->worldToScreenX(-20.0 + 2), v->worldToScreenY(100.0 - 2)));  // cell (0, 0)
    EXPECT_FALSE(isWhite(image, v->worldToScreenX(-10.0 + 2), v->worldToScreenY(100.0 - 2)));  // border cell (1, 0)
    EXPECT_TRUE(isWhite(image, v->worldToScreenX(70.0 - 2), v->worldToScreenY(50.0 + 2)));   // cell (9, 5)

    r.m_profile->ready = false;
    EXPECT_FALSE(worldBounds(r).x->valid);
}
