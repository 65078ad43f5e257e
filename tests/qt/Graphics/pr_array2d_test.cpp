#include "qt/Graphics/pr_array2d.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "qt/Graphics/graphics.h"
#include "tests/qt/Graphics/render_testing.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Pixel columns along row y that are black.
std::vector<int> blackColumns(const QImage& image, int y)
{
    std::vector<int> out;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == QColor(Qt::black)) out.push_back(x);
    return out;
}

}  // namespace

TEST(PR_Array2D, NegativeDyFlipsTheCopyAndDrawsTheSameImage)
{
    // 3 columns x 11 rows, value = 10 i + j, sampled downward from y 1000.
    auto down = std::make_shared<Array_Float_2D>(3, 11);
    auto up = std::make_shared<Array_Float_2D>(3, 11);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 11; ++j) {
            down->m_data[i][j] = 10.0f * i + j;
            up->m_data[i][10 - j] = 10.0f * i + j;
        }
    PR_Array2D flipped(down, 0, 1000, 10, -10);
    PR_Array2D plain(up, 0, 900, 10, 10);
    EXPECT_EQ(flipped.m_dy, 10);
    EXPECT_EQ(flipped.m_y0, 900);
    EXPECT_EQ(flipped.m_values->get(1, 0), 20.0f);
    EXPECT_EQ(flipped.m_values->get(1, 10), 10.0f);
    // The source is copied, not shared.
    down->m_data[0][0] = 99;
    EXPECT_EQ(flipped.m_values->get(0, 10), 0.0f);

    auto v = viewOf(60, 120, -10, 30, 880, 1010, Viewport2D_Up);
    auto c = lockedColours(0, 30);
    EXPECT_EQ(draw(flipped, v, Pass::Base, c), draw(plain, v, Pass::Base, c));

    auto x = std::make_shared<Bounds>(), y = std::make_shared<Bounds>();
    flipped.pri_WorldBounds(x, y, 0);
    EXPECT_EQ(x->min, -10);
    EXPECT_EQ(x->max, 30);
    EXPECT_EQ(y->min, 880);
    EXPECT_EQ(y->max, 1020);
}

TEST(PR_Array2D, GridLinesOnlyWhenCellsExceedEightPixels)
{
    // Cells 9 and 8 pixels wide: sx dx = 9 or 8 along x (viewport maps
    // width - 1 pixels over the base window).
    const struct {
        int cellPixels;
        bool lines;
    } cases[] = {{9, true}, {8, false}};
    for (const auto& c : cases) {
        auto values = std::make_shared<Array_Float_2D>(4, 4);
        values->fill(5);
        PR_Array2D r(values, 0, 0, 1, 1);
        r.m_gridLines = true;
        const int w = 4 * c.cellPixels + 1;
        auto v = viewOf(w, w, 0, 4, 0, 4, Viewport2D_Down);
        ASSERT_DOUBLE_EQ(v->m_sx, c.cellPixels);
        auto colours = lockedColours(0, 10);
        const QImage image = draw(r, v, Pass::Base, colours);
        const auto black = blackColumns(image, 2 * c.cellPixels);
        EXPECT_EQ(!black.empty(), c.lines) << c.cellPixels;
        // Lines at the cell edges: i * 9 - 5 for i = 0..3 (the first one is off the image).
        if (c.lines) {
            EXPECT_EQ(black, (std::vector<int>{4, 13, 22}));
        }
    }
}

TEST(PR_Array2D, MasksCutOffAndOutOfRangeValues)
{
    auto values = std::make_shared<Array_Float_2D>(3, 6);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 6; ++j) values->m_data[i][j] = 1 + i;
    values->m_data[2][0] = 1000;  // far beyond the colour range
    auto v = viewOf(31, 61, 0, 3, 0, 6, Viewport2D_Down);
    auto colours = lockedColours(0, 10);

    PR_Array2D r(values, 0, 0, 1, 1);
    // A row mask of the wrong length is ignored in the bounds and the image.
    r.m_rowMask = std::make_shared<Array_Bool_1D>(20);
    r.m_rowMask->fill(false);
    auto b = std::make_shared<Bounds>();
    r.pri_ColorBounds(b, 0);
    EXPECT_EQ(b->max, 1000);
    r.m_cutOff = true;
    r.m_cutOffY = 3;
    QImage image = draw(r, v, Pass::Base, colours);
    auto ink = [&](int i, int j) { return image.pixelColor(10 * i, 10 * j) != QColor(Qt::white); };
    for (int j = 0; j < 6; ++j) EXPECT_EQ(ink(1, j), j > 3) << j;
    // Beyond the range: painted in the last colour, not left out.
    r.m_cutOff = false;
    image = draw(r, v, Pass::Base, colours);
    EXPECT_EQ(image.pixelColor(20, 0), colours->brush(10).color());

    // A usable row mask hides whole columns, in the image and the bounds.
    auto wide = std::make_shared<Array_Float_2D>(12, 2);
    for (int i = 0; i < 12; ++i) wide->m_data[i][0] = wide->m_data[i][1] = 1 + i;
    PR_Array2D masked(wide, 0, 0, 1, 1);
    masked.m_rowMask = std::make_shared<Array_Bool_1D>(12);
    masked.m_rowMask->fill(true);
    masked.m_rowMask->set(11, false);
    b = std::make_shared<Bounds>();
    masked.pri_ColorBounds(b, 0);
    EXPECT_EQ(b->max, 11);
    auto wv = viewOf(121, 21, 0, 12, 0, 2, Viewport2D_Down);
    image = draw(masked, wv, Pass::Base, colours);
    EXPECT_EQ(image.pixelColor(110, 10), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(100, 10), QColor(Qt::white));
}

TEST(PR_Array2D_Double, LogScaleAndThresholdMasks)
{
    auto values = std::make_shared<Array_Double_2D>(5, 1);
    const double in[] = {0.4, 0.8, 1000, 5, 4.9};
    for (int i = 0; i < 5; ++i) values->m_data[i][0] = in[i];

    PR_Array2D_Double log(values, 0, 0, 1, 1, false, 0, true);
    const struct {
        int i;
        bool shown;
        double value;
    } logCases[] = {{0, false, 0.4}, {1, true, 0}, {2, true, 3}, {3, true, std::log10(5.0)}};
    for (const auto& c : logCases) {
        EXPECT_EQ(log.m_mask->get(c.i, 0), c.shown) << c.i;
        EXPECT_DOUBLE_EQ(log.m_values->get(c.i, 0), c.value) << c.i;
    }
    PR_Array2D_Double cut(values, 0, 0, 1, 1, true, 5, false);
    EXPECT_TRUE(cut.m_mask->get(3, 0));
    EXPECT_FALSE(cut.m_mask->get(4, 0));
    EXPECT_EQ(values->get(2, 0), 1000);  // the source is left alone

    // Colour bounds see the shown cells only; hidden cells stay unpainted.
    auto b = std::make_shared<Bounds>();
    log.pri_ColorBounds(b, 0);
    EXPECT_DOUBLE_EQ(b->min, 0);
    EXPECT_DOUBLE_EQ(b->max, 3);
    auto v = viewOf(51, 11, 0, 5, 0, 1, Viewport2D_Up);
    const QImage image = draw(log, v, Pass::Base, lockedColours(0, 3));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(25, 5), QColor(Qt::white));
}

TEST(PR_Array2D, FlipMaskReversesTheSecondIndexOnlyForAMatchingMask)
{
    auto values = std::make_shared<Array_Float_2D>(1, 3);
    PR_Array2D r(values, 0.0, 0.0, 1.0, 1.0);
    r.m_cellMask = std::make_shared<Array_Bool_2D>(1, 3);
    r.m_cellMask->fill(false);
    r.m_cellMask->set(0, 0, true);
    r.flipMask();
    EXPECT_EQ((std::vector<bool>{r.m_cellMask->get(0, 0), r.m_cellMask->get(0, 1), r.m_cellMask->get(0, 2)}),
              (std::vector<bool>{false, false, true}));
    r.flipMask();
    EXPECT_TRUE(r.m_cellMask->get(0, 0));
    EXPECT_FALSE(r.m_cellMask->get(0, 2));

    // A mask of other lengths than the values is left alone.
    r.m_cellMask = std::make_shared<Array_Bool_2D>(1, 2);
    r.m_cellMask->fill(false);
    r.m_cellMask->set(0, 0, true);
    r.flipMask();
    EXPECT_TRUE(r.m_cellMask->get(0, 0));
    EXPECT_FALSE(r.m_cellMask->get(0, 1));
}
