/*
 * Runs CepstrumWidget on computed traces and compares the curves its plots hold with the input.
 * Small functions give the sample values, traceOf() turns them into an array, and setTrace() takes
 * that array and computes at once. curve() then fetches the single curve of a plot, so the checks
 * work on numbers and not on pixels. Standard output is captured around the calls, because some
 * checks count or search the lines printed there.
 */
#include "qt/Test/cepstrumwidget.h"

#include "data/Shared/array_velmora.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_curves.h"
#include "tests/qt/Graphics/plot_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::shared_ptr<Array_Float_1D> traceOf(int n, double (*value)(int))
{
    auto a = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    for (int i = 0; i < n; ++i) a->m_data[i] = static_cast<float>(value(i));
    return a;
}

// A Ricker wavelet with its peak of 1 at sample 300, where t and a are 0, on a weak sine that
// keeps the rest from being flat.
double wavelet(int i)
{
    const double t = (i - 300) * 0.004;
    const double a = M_PI * M_PI * 400.0 * t * t;
    return (1.0 - 2.0 * a) * std::exp(-a) + 0.01 * std::sin(i * 0.37);
}

// Needs more than 137 samples to show its 1; a trace of 2 samples made from it is all zeros.
double spike(int i) { return i == 137 ? 1.0 : 0.0; }

// at(0) throws if the plot has no curve, so the reference is not taken from an empty list.
Array_Float_1D& curve(Painter_CompositeWidget* plot)
{
    auto curves = bases<PR_Array_Float_1D>(plot);
    EXPECT_EQ(curves.size(), 1u);
    return *curves.at(0)->m_array;
}

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(CepstrumWidget, TheFinalCurveGivesTheTraceBackFollowedByZeros)
{
    for (auto value : {wavelet, spike}) {
        CepstrumWidget w;
        const auto input = traceOf(1000, value);
        testing::internal::CaptureStdout();
        w.setTrace(input, 4.0);
        w.compute();  // twice in a row: still one curve a plot
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(count(out, "CepstrumWidget::compute() unzoom ok "), 8u);

        EXPECT_EQ(curve(w.m_left[0]).length, 1000u);
        // 1024 is the next power of two above the 1000 samples of the input.
        for (size_t p = 1; p < 4; ++p) EXPECT_EQ(curve(w.m_left[p]).length, 1024u);
        for (auto* plot : w.m_right) EXPECT_EQ(curve(plot).length, 1024u);
        EXPECT_EQ(w.m_left[0]->m_hAxis->m_title, "Input data");
        EXPECT_EQ(w.m_right[3]->m_hAxis->m_title, "Final");
        EXPECT_EQ(overlays<PR_AxisLines>(w.m_right[3]).size(), 1u);

        const Array_Float_1D& final = curve(w.m_right[3]);
        float peak = 0.0f;
        for (uint64_t i = 0; i < input->length; ++i) peak = std::max(peak, std::fabs(input->m_data[i]));
        double worst = 0.0;
        for (uint64_t i = 0; i < final.length; ++i) {
            // Samples 1000 to 1023 lie past the input and are expected to be zero.
            const double expected = i < input->length ? input->m_data[i] : 0.0;
            worst = std::max(worst, std::fabs(final.m_data[i] - expected));
        }
        // The tolerance scales with the input: a peak of 1 allows a difference of 0.0001.
        EXPECT_LT(worst, 1e-4 * peak);
        grab(w, "cepstrumwidget");
    }
}

TEST(CepstrumWidget, ATraceTooShortLeavesEveryPlotEmptyAndNullIsIgnored)
{
    CepstrumWidget w;
    testing::internal::CaptureStdout();
    w.setTrace(traceOf(2, spike), 4.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("FFT_1D::cepstral_compute forward fail"), std::string::npos);
    for (auto* plot : w.m_left) EXPECT_TRUE(bases<PR_Array_Float_1D>(plot).empty());
    for (auto* plot : w.m_right) EXPECT_TRUE(bases<PR_Array_Float_1D>(plot).empty());

    testing::internal::CaptureStdout();
    // A usable trace after the failed one fills the plots again; the null that follows must change
    // neither the interval nor the curve.
    w.setTrace(traceOf(100, wavelet), 2.0);
    w.setTrace(nullptr, 8.0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.m_sampleInterval, 2.0);
    EXPECT_EQ(curve(w.m_left[0]).length, 100u);
}
