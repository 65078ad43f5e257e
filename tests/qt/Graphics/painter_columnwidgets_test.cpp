/*
 * Checks a row of plot columns that share one zoom. The first test covers how many columns show,
 * where they sit and what a bad index gives. The second gives each column its own data, then
 * drives the zoom handlers directly with hand-set zoomer fields, so no mouse events are needed.
 * Its steps build on each other: the axis drag must keep the x window left by the click before it.
 */
#include "qt/Graphics/painter_columnwidgets.h"

#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

// Two opposite corners are enough to fix the data range in x and y.
std::shared_ptr<PR_Points> extent(double x0, double x1, double y0, double y1)
{
    auto p = std::make_shared<PR_Points>();
    p->addPoint(x0, y0);
    p->addPoint(x1, y1);
    return p;
}

}  // namespace

TEST(PainterColumnWidgets, VisibleColumnsAndLayout)
{
    Painter_ColumnWidgets w(4);
    // Requests are clamped to 1..4, the upper end being the number of columns constructed.
    const std::pair<int, int> counts[] = {{4, 4}, {0, 1}, {9, 4}};
    for (const auto& [asked, shown] : counts) {
        w.setColumnCount(asked);
        EXPECT_EQ(w.m_visibleCount, shown) << asked;
    }
    w.resize(300, 400);
    w.show();
    w.setColumnCount(2);
    // Column 0 spans 70 to 170; after a gap of 10, column 1 spans 180 to 280, leaving 20 of the
    // 300 pixels on the right.
    EXPECT_EQ(w.m_columns[0]->geometry(), QRect(70, 0, 100, 400));
    EXPECT_EQ(w.m_columns[1]->geometry(), QRect(180, 0, 100, 400));
    EXPECT_FALSE(w.m_columns[2]->isVisible());
    EXPECT_TRUE(w.m_columns[1]->m_plot->m_drawFrame);

    Reports reports;
    // An index out of range is reported and falls back to column 0.
    EXPECT_EQ(w.toolbox(7), w.m_columns[0]->m_toolbox);
    EXPECT_TRUE(reports.any("bad index"));
}

TEST(PainterColumnWidgets, ZoomsAndUnzoomsEveryVisibleColumnTogether)
{
    Painter_ColumnWidgets w(3);
    w.resize(400, 400);
    w.show();
    w.setColumnCount(2);
    // The two shown columns unite to x 0..50 and y 0..300; counting the third would give -500..500
    // in both.
    w.addRenderable(0, extent(0, 10, 100, 300), 0);
    w.addRenderable(1, extent(5, 50, 0, 200), 0);
    w.addRenderable(2, extent(-500, 500, -500, 500), 0);  // hidden: not part of the union
    for (int i = 0; i < 3; ++i) w.installHandlers(i);
    EXPECT_EQ(w.m_columns[1]->m_plot->m_uihs.size(), 3u);

    // A click of the zoom rectangle: every visible column to the union of their data.
    w.m_zoomer->m_startScreenX = w.m_zoomer->m_endScreenX = 10;
    w.m_zoomer->m_startScreenY = w.m_zoomer->m_endScreenY = 10;
    // Equal start and end pixels make this a click, so the world fields play no part.
    w.handleZoomer(w.m_zoomer.get());
    for (int i = 0; i < 2; ++i) {
        const Viewport2D& v = *w.m_columns[static_cast<size_t>(i)]->m_viewport2D;
        EXPECT_DOUBLE_EQ(v.viewXMin(), 0.0) << i;
        EXPECT_DOUBLE_EQ(v.viewXMax(), 50.0) << i;
        EXPECT_DOUBLE_EQ(v.viewYMax(), 300.0) << i;
        EXPECT_EQ(v.m_scaleMethod, Viewport2D_Down);
    }
    // A drag on the time axis from 500 to 200: the y window 200..500, x kept.
    w.handleVertAxisZoom(500.0, 200.0);
    for (int i = 0; i < 2; ++i) {
        const Viewport2D& v = *w.m_columns[static_cast<size_t>(i)]->m_viewport2D;
        EXPECT_DOUBLE_EQ(v.viewYMin(), 200.0) << i;
        EXPECT_DOUBLE_EQ(v.viewYMax(), 500.0) << i;
        EXPECT_DOUBLE_EQ(v.viewXMax(), 50.0) << i;
    }
    EXPECT_DOUBLE_EQ(w.m_viewport2D->viewYMin(), 200.0);
    // A dragged rectangle sets both windows.
    w.m_zoomer->m_endScreenX = w.m_zoomer->m_endScreenY = 100;
    // The x ends are given in reverse, 20 then 10, and the smaller must still become the minimum.
    w.m_zoomer->m_startWorldX = 20.0;
    w.m_zoomer->m_endWorldX = 10.0;
    w.m_zoomer->m_startWorldY = 250.0;
    w.m_zoomer->m_endWorldY = 300.0;
    w.handleZoomer(w.m_zoomer.get());
    EXPECT_DOUBLE_EQ(w.m_columns[1]->m_viewport2D->viewXMin(), 10.0);
    EXPECT_DOUBLE_EQ(w.m_columns[1]->m_viewport2D->viewYMax(), 300.0);
}
