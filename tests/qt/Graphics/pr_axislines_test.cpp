/*
 * Draws axis lines, a cursor track, a text box and a legend into small images and reads the pixels
 * back. Each test sets the renderer's public fields, builds a viewport with viewOf and renders the
 * overlay pass, then lists the inked columns of a row or the inked runs of a column. World
 * positions are turned into pixels by the same viewport that was drawn with. The legend hangs on
 * the image's right edge, so its test counts in pixels and font metrics instead.
 */
#include "qt/Graphics/pr_axislines.h"

#include "qt/Graphics/graphics.h"
#include "qt/Shared/tools_qt.h"
#include "tests/qt/Graphics/render_testing.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

}  // namespace

TEST(PR_AxisLines, LinesAtMajorTicksMoveWithThePlot)
{
    // 1000 units on 1000 pixels: a line every 50 pixels.
    PR_AxisLines lines(false, true, QColor(0, 0, 0), 20);
    auto v = viewOf(1000, 100, 0, 1000, 0, 1);
    std::vector<int> expected;
    for (int t = 0; t <= 1000; t += 50) expected.push_back(v->worldToScreenX(t));
    EXPECT_EQ(inkColumns(draw(lines, v, Pass::Overlay), 50), expected);

    // Panned by half a tick: the lines stay at world multiples of 50.
    auto panned = viewOf(1000, 100, 25, 1025, 0, 1);
    // The first multiple of 50 inside 25 to 1025 is 50 and the last is 1000, so 20 lines are
    // expected instead of 21. Lines fixed to the screen would keep their old columns and fail
    // here.
    std::vector<int> moved;
    for (int t = 50; t <= 1025; t += 50) moved.push_back(panned->worldToScreenX(t));
    EXPECT_EQ(inkColumns(draw(lines, panned, Pass::Overlay), 50), moved);

    // Horizontal lines only; nothing without a valid transform.
    PR_AxisLines rows(true, false, QColor(0, 0, 0), 20);
    EXPECT_TRUE(inkColumns(draw(rows, v, Pass::Overlay), 50).empty());
    EXPECT_EQ(inkColumns(draw(rows, v, Pass::Overlay), 0).size(), 1000u);  // y = 1 at the top
    // Invalidated last, because the checks above share this viewport.
    v->m_valid = false;
    EXPECT_TRUE(inkColumns(draw(lines, v, Pass::Overlay), 50).empty());
}

TEST(PR_CursorTrack, DrawsTheChosenLines)
{
    auto v = viewOf(200, 100, 0, 200, 0, 100);
    PR_CursorTrack track;
    track.m_cursorX = 60;
    track.m_cursorY = 30;
    // Only the vertical line is left, so rows near the top and the bottom must show the same
    // single column.
    track.m_horizontal = false;
    const QImage image = draw(track, v, Pass::Overlay);
    const int x = v->worldToScreenX(60);
    EXPECT_EQ(inkColumns(image, 10), std::vector<int>{x});
    EXPECT_EQ(inkColumns(image, 90), std::vector<int>{x});
    track.m_horizontal = true;
    EXPECT_EQ(inkColumns(draw(track, v, Pass::Overlay), v->worldToScreenY(30)).size(), 200u);
}

TEST(PR_TextBox, DropsBlankLinesAndGrowsUpward)
{
    auto v = viewOf(400, 300, 0, 400, 0, 300);
    PR_TextBox box;
    box.m_brush = QBrush(QColor(0, 0, 255));
    box.m_x = 100;
    box.m_y = 50;
    const int bottom = v->worldToScreenY(50) - 1;
    const int h = std::max(4, QFontMetrics(box.m_font).size(Qt::TextSingleLine, "Shot").height());
    // The blank line is dropped and two remain, so the box is 2 h high. Column 101 lies just
    // inside its left side, where the brush fills one unbroken run.
    box.m_text = "Shot 12\n\n   Line 4  ";
    auto runs = inkRuns(draw(box, v, Pass::Overlay), 101);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].second, bottom);
    EXPECT_NEAR(runs[0].second - runs[0].first + 1, 2 * h, 2);
    // A third line must move the top edge only; the bottom stays one pixel above the anchor's row.
    box.m_text += "\nThird";
    runs = inkRuns(draw(box, v, Pass::Overlay), 101);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].second, bottom);
    EXPECT_NEAR(runs[0].second - runs[0].first + 1, 3 * h, 2);
    box.m_visible = false;
    EXPECT_TRUE(inkRuns(draw(box, v, Pass::Overlay), 101).empty());
}

TEST(PR_Legend, BoxHugsTheRightEdge)
{
    auto v = viewOf(400, 300, 0, 400, 0, 300);
    PR_Legend legend;
    QImage empty = draw(legend, v, Pass::Overlay);
    EXPECT_TRUE(inkColumns(empty, 5).empty());
    for (int i = 0; i < 3; ++i) {
        legend.m_widths.push_back(2);
        legend.m_colors.push_back(QColor(255, 0, 0));
        legend.m_names.push_back(QString("Row %1").arg(i));
    }
    // Black background, so that the white box has visible edges.
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 0));
    QPainter painter(&image);
    // Taken from the painter that draws the legend, so both measure with the same font.
    const QFontMetrics metrics = painter.fontMetrics();
    legend.pri_RenderOverlay(&painter, v, nullptr, 0);
    painter.end();
    int w = 10, h = 8;
    for (const QString& n : legend.m_names) {
        w = std::max(w, metrics.size(Qt::TextSingleLine, n).width());
        h = std::max(h, metrics.size(Qt::TextSingleLine, n).height());
    }
    // White box from x = 400 - w - 65 to the right edge, 3 (h + 5) + 5 high.
    EXPECT_EQ(image.pixelColor(399, 1), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(400 - w - 65, 1), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(400 - w - 66, 1), QColor(0, 0, 0));
    // With h = 15 the box is 3 * 20 + 5 = 65 pixels high: row 64 is still white and row 65 is
    // background.
    EXPECT_EQ(image.pixelColor(399, 3 * (h + 5) + 4), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(399, 3 * (h + 5) + 5), QColor(0, 0, 0));
    // The first sample line in the row's middle.
    EXPECT_EQ(image.pixelColor(400 - w - 30, 5 + h / 2), QColor(255, 0, 0));
}
