/*
 * Checks the containers that hold several plots: stacked rows, side-by-side columns and a grid.
 * Each test builds a container, lays it out, adds extent() data to some of the plots and then
 * calls zoom handlers directly instead of sending mouse events. The results are read from the
 * viewports of the single plots, which shows what a container shares among them and what stays
 * their own.
 */
#include "qt/Graphics/widgets.h"

#include "data/Shared/bounds.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_shapes.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

// Points spanning x0..x1 and y0..y1.
std::shared_ptr<PR_Points> extent(double x0, double x1, double y0, double y1)
{
    auto p = std::make_shared<PR_Points>();
    p->addPoint(x0, y0);
    p->addPoint(x1, y1);
    return p;
}

}  // namespace

TEST(PainterHorizontalWidgets, RowCountsAndLayout)
{
    // The row count is held within 1 to 10.
    EXPECT_EQ(Painter_HorizontalWidgets(nullptr, 0).m_rows.size(), 1u);
    EXPECT_EQ(Painter_HorizontalWidgets(nullptr, 12).m_rows.size(), 10u);

    Painter_HorizontalWidgets w(nullptr, 3);
    w.resize(600, 400);
    w.placeRows();
    // The axis strip takes the top 40 pixels; the other 360 are split into 120 a row, of which 116
    // are used. Row 1 therefore starts at 44 + 120 = 164.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.m_rows[static_cast<size_t>(i)]->geometry(), QRect(0, 44 + 120 * i, 600, 116)) << i;
    }
    EXPECT_EQ(w.m_axis->geometry(), QRect(60, 0, 600 - 60 - 70, 40));

    // Requests are limited to 1 up to the number of rows: 0 becomes 1, and 20 becomes 3.
    const std::pair<int, int> counts[] = {{0, 1}, {20, 3}, {2, 2}};
    for (const auto& [asked, shown] : counts) {
        w.setVisibleCount(asked);
        EXPECT_EQ(w.m_visibleCount, shown) << asked;
    }

    Reports reports;
    EXPECT_EQ(w.label(99), nullptr);
    EXPECT_EQ(w.toolbar(-1), nullptr);
    // A row index out of range returns null and reports once per call.
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"bad row", "bad row"}));
    EXPECT_NE(w.label(0), nullptr);
}

TEST(PainterHorizontalWidgets, RowsShareTheJointXRangeAndKeepTheirY)
{
    Painter_HorizontalWidgets w(nullptr, 3);
    w.resize(600, 400);
    w.show();
    w.placeRows();
    w.addRenderable(0, extent(0, 100, 0, 10), 0);
    w.addRenderable(1, extent(50, 200, 100, 300), 0);
    // row 2 has no data: it keeps its view
    w.unzoom();
    // The data of both rows join to x 0..200, which is widened by 1 on the left and 1.5 on the
    // right. The y ranges stay unpadded and separate.
    for (int i = 0; i < 2; ++i) {
        const Viewport2D& v = *w.m_rows[static_cast<size_t>(i)]->m_viewport2D;
        EXPECT_DOUBLE_EQ(v.m_baseXMin, -1.0) << i;
        EXPECT_DOUBLE_EQ(v.m_baseXMax, 201.5) << i;
        EXPECT_TRUE(v.transformValid());
    }
    EXPECT_DOUBLE_EQ(w.m_rows[0]->m_viewport2D->m_baseYMax, 10.0);
    EXPECT_DOUBLE_EQ(w.m_rows[1]->m_viewport2D->m_baseYMin, 100.0);
    EXPECT_FALSE(w.m_rows[2]->m_viewport2D->m_baseXSet);

    // A range dragged on the shared strip locks x of every row; releasing refits.
    w.handleHorzAxis_Zoom(20.0, 80.0);
    for (int i = 0; i < 2; ++i) {
        const Viewport2D& v = *w.m_rows[static_cast<size_t>(i)]->m_viewport2D;
        EXPECT_TRUE(v.m_xLocked);
        EXPECT_DOUBLE_EQ(v.viewXMin(), 20.0);
        EXPECT_DOUBLE_EQ(v.viewXMax(), 80.0);
    }
    w.handleHorzAxis_Unzoom();
    EXPECT_FALSE(w.m_rows[1]->m_viewport2D->m_xLocked);
    // Releasing brings back the fitted range, not the 20..80 that was locked.
    EXPECT_DOUBLE_EQ(w.m_rows[1]->m_viewport2D->viewXMin(), -1.0);

    // Colour bars hidden: the plots keep their width.
    EXPECT_EQ(w.m_rows[0]->m_plot->width(), 600 - 60 - 70);
    w.setWidgetOption(false);
    w.m_rows[0]->placeWidgets();
    EXPECT_EQ(w.m_rows[0]->m_plot->width(), 600 - 60 - 70);
    EXPECT_FALSE(w.m_rows[0]->m_colorBar->isVisible());
}

TEST(PainterHorizontalWidgets, NoDataChangesNothing)
{
    Painter_HorizontalWidgets w(nullptr, 2);
    w.resize(600, 400);
    w.placeRows();
    w.unzoom();
    // With no renderable in any row the joint bounds stay invalid, and unzoom() must not write a
    // range into the viewports.
    EXPECT_FALSE(w.m_boundsX->valid);
    EXPECT_FALSE(w.m_rows[0]->m_viewport2D->m_baseXSet);
}

TEST(PainterVerticalWidgets, ColumnsShareTheVerticalRange)
{
    // The column count is held within 2 to 20.
    EXPECT_EQ(Painter_VerticalWidgets(1, 30, true).m_columns.size(), 2u);
    EXPECT_EQ(Painter_VerticalWidgets(25, 30, true).m_columns.size(), 20u);

    Painter_VerticalWidgets w(3, 30, false);
    w.resize(660, 400);
    w.show();
    w.m_columns[0]->resize(200, 400);
    w.m_columns[0]->placeWidgets();
    // Only the first column is placed by hand, and the shared axis takes over its plot band of
    // rows 80 to 329.
    EXPECT_EQ(w.m_columns[0]->m_plotHeight, 250);
    EXPECT_EQ(w.m_columns[0]->m_plotTop, 80);
    EXPECT_EQ(w.m_axis->geometry(), QRect(0, 80, 60, 250));

    w.addRenderable(0, extent(0, 10, 0, 3), 0);
    w.addRenderable(1, extent(100, 200, 0, 3), 0);
    w.unzoomColumn(0);  // no range chosen yet: only a repaint
    EXPECT_FALSE(w.m_columns[0]->m_viewport2D->m_baseXSet);

    // The ends come in reverse, as from an upward drag; they are sorted to 1..2 before they reach
    // the columns.
    w.handleVertAxisZoom(2.0, 1.0);
    EXPECT_TRUE(w.m_rangeSet);
    for (int i = 0; i < 2; ++i) {
        w.unzoomColumn(i);
        const Viewport2D& v = *w.m_columns[static_cast<size_t>(i)]->m_viewport2D;
        EXPECT_DOUBLE_EQ(v.m_baseYMin, 1.0) << i;
        EXPECT_DOUBLE_EQ(v.m_baseYMax, 2.0) << i;
        EXPECT_EQ(v.m_scaleMethod, Viewport2D_Down);
    }
    EXPECT_DOUBLE_EQ(w.m_columns[1]->m_viewport2D->m_baseXMin, 100.0);  // own x, not padded
    w.m_fullMin = 0.0;
    w.m_fullMax = 4.0;
    w.handleVertAxisUnzoom();
    // The third column has no data and still takes the full range, as does the container's own
    // viewport.
    EXPECT_DOUBLE_EQ(w.m_columns[2]->m_viewport2D->m_baseYMax, 4.0);
    EXPECT_DOUBLE_EQ(w.m_viewport2D->m_baseYMax, 4.0);

    Reports reports;
    // An index out of range falls back to the first column and is reported, so callers get a
    // usable widget.
    EXPECT_EQ(w.widget(7), w.m_columns[0]);
    EXPECT_TRUE(reports.any("bad index"));
}

TEST(PainterCompositeWidgetGrid, CountsLayoutAndFollowingTheFirst)
{
    Painter_CompositeWidget_Grid big(0, 12, false, true);
    EXPECT_EQ(big.m_rows, 1);
    EXPECT_EQ(big.m_columns, 10);

    Painter_CompositeWidget_Grid g(2, 2, false, true);
    // Row 3 does not exist, so the first item is returned; otherwise items are stored row by row,
    // with (1, 1) at 1 * 2 + 1 = 3.
    EXPECT_EQ(g.item(3, 0), g.m_items[0]);
    EXPECT_EQ(g.item(1, 1), g.m_items[3]);
    g.resize(400, 400);
    g.show();
    // Cells repeat every 200 pixels after a 10 pixel margin, and each is 190 wide and high.
    EXPECT_EQ(g.item(1, 0)->geometry(), QRect(10, 210, 190, 190));
    EXPECT_EQ(g.item(0, 1)->geometry(), QRect(210, 10, 190, 190));

    for (auto* item : g.m_items) item->addRenderable(extent(0, 100, 0, 100), 0);
    g.unzoomAll();
    auto& first = *g.m_items[0]->m_viewport2D;
    ASSERT_TRUE(first.transformValid());
    first.lockX(20.0, 40.0);
    first.lockY(30.0, 60.0);
    first.computeTransform();
    g.handleJustPainted(g.m_items[0]);
    for (size_t k = 1; k < 4; ++k) {
        // the first item's visible window (an equal-aspect map: wider than its locks)
        const Viewport2D& v = *g.m_items[k]->m_viewport2D;
        EXPECT_TRUE(v.m_xLocked && v.m_yLocked);
        EXPECT_DOUBLE_EQ(v.m_xLockMin, first.viewXMin()) << k;
        EXPECT_DOUBLE_EQ(v.m_yLockMax, first.viewYMax()) << k;
    }
    // Another item painting changes nothing.
    g.m_items[2]->m_viewport2D->lockX(0.0, 5.0);
    // Only the first item leads. Had the third one passed on its lock, item 1 would now start at
    // 0.
    g.handleJustPainted(g.m_items[2]);
    EXPECT_DOUBLE_EQ(g.m_items[1]->m_viewport2D->m_xLockMin, first.viewXMin());
}

TEST(PainterHorizontalWidgets, AddUIHGivesEveryRowTheHandler)
{
    Painter_HorizontalWidgets rows(nullptr, 3);
    auto handler = std::make_shared<MouseClickUIH>();
    rows.addUIH(handler);
    for (auto* row : rows.m_rows) {
        ASSERT_EQ(row->m_plot->m_uihs.size(), 1u);
        // All rows hold the same handler object, so its state is shared between them; clearing one
        // row drops only that row's reference.
        EXPECT_EQ(row->m_plot->m_uihs[0], handler);
    }
    rows.clearUIH(1);
    EXPECT_TRUE(rows.m_rows[1]->m_plot->m_uihs.empty());
    EXPECT_EQ(rows.m_rows[2]->m_plot->m_uihs.size(), 1u);
}
