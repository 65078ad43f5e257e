/*
 * Checks the bounds and the drawn pixels of two curve renderers and a spectrum renderer. Each test
 * fills a sample array, sets its spacing, compares worldBounds with values worked out by hand and
 * then looks at chosen pixels of the drawn image. Image rows count downward, so a value y in a
 * pixelView of height h is expected on row h - 1 - y.
 */
#include "qt/Graphics/pr_curves.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/fft_1d.h"
#include "tests/qt/Graphics/render_testing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using namespace Tarnwick::Test;

TEST(PRSimpleCurve, InvalidSampleBreaksBothSegments)
{
    auto y = std::make_shared<Array_Double_1D>(10);
    for (int k = 0; k < 10; ++k) y->m_data[k] = 50.0;
    // Far off the other values, so it would show in the y bounds if the invalid sample were
    // counted.
    y->m_data[5] = 1000.0;
    PR_SimpleCurve r(y);
    r.m_dx = 10.0;
    r.m_lineWidth = 1.0f;
    // Sample k sits at x = 10 k, so dropping sample 5 leaves 40 to 60 blank.
    r.m_valid->set(5, false);
    const QImage image = draw(r, pixelView(120, 100));
    const int row = 99 - 50;
    for (int x : {5, 35, 65, 85}) EXPECT_FALSE(isWhite(image, x, row)) << x;
    for (int x : {41, 49, 51, 59}) EXPECT_TRUE(isWhite(image, x, row)) << x;  // segments 4-5 and 5-6

    const auto b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.x->min, -10.0);
    EXPECT_DOUBLE_EQ(b.x->max, 100.0);
    EXPECT_DOUBLE_EQ(b.y->max, 50.0);  // the invalid 1000 is not bounded

    PR_SimpleCurve empty(10);  // no data yet: nothing bounded or drawn
    EXPECT_FALSE(worldBounds(empty).x->valid);
    EXPECT_EQ(countColour(draw(empty, pixelView(20, 20)), QColor(0, 0, 0)), 0);
}

TEST(PRArrayFloat1D, PolylineAndFixedYRange)
{
    PR_Array_Float_1D r;
    r.m_array = std::make_shared<Array_Float_1D>(4);
    for (int k = 0; k < 4; ++k) r.m_array->m_data[k] = 10.0f * k;
    r.m_x0 = 5.0;
    r.m_dx = 10.0;
    auto b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.x->min, 5.0);
    // One step past the last sample at 35: 5 + 4 * 10.
    EXPECT_DOUBLE_EQ(b.x->max, 45.0);
    EXPECT_DOUBLE_EQ(b.y->max, 30.0);
    r.m_fixedY = true;
    r.m_yMin = -100.0;
    r.m_yMax = 100.0;
    b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.y->min, -100.0);
    EXPECT_DOUBLE_EQ(b.y->max, 100.0);
    const QImage image = draw(r, pixelView(50, 50));
    EXPECT_FALSE(isWhite(image, 20, 49 - 15));  // on the line y = x - 5
}

TEST(PRFFT1D, SpectrumStemsInPercentOfThePeak)
{
    // 1024 samples at 2 ms: a cosine of bin 41 (20.02 Hz).
    auto trace = std::make_shared<Array_Float_1D>(1024);
    // Exactly 41 cycles fit the trace, so the spectrum has a single peak and the other stems stay
    // near zero.
    for (int k = 0; k < 1024; ++k) trace->m_data[k] = static_cast<float>(std::cos(2.0 * M_PI * 41.0 * k / 1024.0));
    auto fft = std::make_shared<FFT_1D>();
    ASSERT_TRUE(fft->compute(trace, 1));
    PR_FFT_1D r;
    r.m_fft = fft;
    r.m_sampleInterval = 2.0;
    const auto b = worldBounds(r);
    EXPECT_DOUBLE_EQ(b.x->max, 70.0);
    EXPECT_DOUBLE_EQ(b.y->min, -1.0);
    EXPECT_DOUBLE_EQ(b.y->max, 101.0);
    r.m_symbolSize = 1;
    // 10 pixels per hertz, one pixel per percent
    const auto v = viewOf(701, 102, 0, 70, -1, 100);
    const QImage image = draw(r, v);
    // 1024 samples of 2 ms last 2.048 s, so a bin is 0.488 Hz wide; bin 41 at 20.02 Hz lands on
    // pixel 200.
    const int x = v->worldToScreenX(41.0 / (0.002 * 1024));
    EXPECT_EQ(x, 200);
    const auto stem = inkRuns(image, x);
    ASSERT_FALSE(stem.empty());
    EXPECT_EQ(stem.front().first, v->worldToScreenY(100.0));
    EXPECT_EQ(stem.front().second, v->worldToScreenY(0.0));
    EXPECT_TRUE(isWhite(image, v->worldToScreenX(10.0), v->worldToScreenY(50.0)));

    // An all-zero trace: every stem on the zero line.
    auto zeros = std::make_shared<Array_Float_1D>(1024);
    auto flat = std::make_shared<FFT_1D>();
    ASSERT_TRUE(flat->compute(zeros, 1));
    // The peak is zero here, so a percentage of it has no scale; the stems must still land on the
    // zero line.
    r.m_fft = flat;
    const QImage none = draw(r, v);
    for (int y = 0; y < none.height(); ++y)
        if (y != v->worldToScreenY(0.0)) {
            EXPECT_TRUE(inkColumns(none, y).empty()) << y;
        }
}
