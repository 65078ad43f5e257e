/*
 * Checks StackedArrayWidget by grabbing it at chosen sizes and probing pixels of its panels, zero
 * line and cursor line. ramp() supplies arrays whose values decide whether a strip crosses zero.
 * Arrays are added out of name order, so the pixel rows also prove the sorting.
 */
#include "qt/Graphics/stackedarraywidget.h"

#include "data/Shared/array_velmora.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

std::shared_ptr<Array_Float_1D> ramp(int n, float from, float step)
{
    auto a = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    for (int i = 0; i < n; ++i) a->set(static_cast<uint64_t>(i), from + step * i);
    return a;
}

QImage shot(StackedArrayWidget& w, int width, int height)
{
    w.resize(width, height);
    return w.grab().toImage();
}

int countColour(const QImage& image, const QColor& colour, int y0, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
    return n;
}

}  // namespace

TEST(StackedArrayWidget, StripsInNameOrderWithPanelsAndZeroLine)
{
    StackedArrayWidget w;
    w.addArray("c", ramp(31, 5, 0));    // constant: no zero line
    w.addArray("b", ramp(31, 1, 1));    // all positive
    w.addArray("a", ramp(31, -15, 1));  // crosses zero: drawn in the top strip
    // The first array fixed the length at 31, so this one is turned away, as are the empty name
    // and the null array; three strips remain.
    w.addArray("d", ramp(40, 0, 1));    // another length: refused
    w.addArray("", ramp(31, 0, 1));
    w.addArray("e", nullptr);
    ASSERT_EQ(w.m_arrays.size(), 3u);
    EXPECT_EQ(w.m_sampleCount, 31);
    w.m_mouseX = 410;

    // 300 rows over three strips give 100 each, with a at row 0, b at 100 and c at 200.
    const QImage image = shot(w, 420, 300);
    const QColor panel(233, 233, 233), grey(200, 200, 200), red(255, 0, 0);
    for (int top : {0, 100, 200}) {
        EXPECT_EQ(image.pixelColor(395, top + 10), panel) << top;
        EXPECT_EQ(image.pixelColor(395, top + 79), panel) << top;
        EXPECT_EQ(image.pixelColor(395, top + 81), grey) << top;
        EXPECT_EQ(image.pixelColor(395, top + 5), grey) << top;
    }
    EXPECT_GT(countColour(image, red, 0, 100), 250) << "the zero line of a";
    EXPECT_EQ(countColour(image, red, 100, 300), 0);
    EXPECT_EQ(image.pixelColor(410, 150), QColor(0, 0, 255)) << "the cursor line";
    // The constant array sits mid-panel: range 5 +- 1e-8 around it.
    EXPECT_EQ(image.pixelColor(250, 245), QColor(Qt::black));
}

TEST(StackedArrayWidget, TooLowStripsDrawOnlyTheBackground)
{
    StackedArrayWidget w;
    for (const char* name : {"a", "b", "c", "d"}) w.addArray(name, ramp(31, -1, 0.1f));
    w.m_mouseX = 50;
    // Four strips in 150 rows get about 37 each, too few for a panel. The cursor line at x 50 is
    // left out too, since every pixel must be grey.
    const QImage image = shot(w, 420, 150);
    EXPECT_EQ(countColour(image, QColor(200, 200, 200), 0, 150), 420 * 150);
}
