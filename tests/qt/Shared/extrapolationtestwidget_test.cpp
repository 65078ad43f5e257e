/*
 * Runs an ExtrapolationTestWidget on synthetic gathers and checks the gather it ends up plotting.
 * A test hands a gather to setGather, enters its settings in the line edits and starts a method
 * through run, which also returns what was printed. The result is read back through shown or from
 * the m_traces buffers. Settings must be entered before run, which may write corrected values back
 * into the edits.
 */
#include "qt/Shared/extrapolationtestwidget.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "qt/Graphics/pr_wiggles.h"
#include "tests/qt/Graphics/plot_testing.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// `traces` traces of 300 samples at 2 ms from -400 ms, with a dipping
// wavelet, carrying ("Trace", "Trend_Time") unless told otherwise.
std::shared_ptr<Gather> gatherOf(int traces, bool trend = true, float interval = 2.0f)
{
    auto gather = std::make_shared<Gather>(nullptr, nullptr, -400.0f, interval, 300);
    const int32_t slot = trend ? gather->headerIndexAdd("Trace", "Trend_Time", 6) : -1;
    for (int t = 0; t < traces; ++t) {
        auto trace = gather->newTrace();
        std::vector<float> v(300);
        for (int s = 0; s < 300; ++s) {
            // The wavelet peaks where x is 0, at sample 150 + 4t. With 2 ms samples trace 0 peaks
            // at -400 + 150 * 2 = -100 ms, and each further trace 8 ms later.
            const double x = (s - 150 - 4.0 * t) * 0.08;
            v[static_cast<size_t>(s)] = static_cast<float>((1.0 - 2.0 * x * x) * std::exp(-x * x));
        }
        trace->setSamples(300, v.data(), true);
        trace->m_startTime = -400.0f;
        trace->m_sampleInterval = interval;
        if (slot >= 0) trace->setHeader(slot, 0.0);
    }
    return gather;
}

std::shared_ptr<Gather> shown(ExtrapolationTestWidget& w)
{
    // Null unless the plot holds exactly one wiggle item, so a picture drawn twice fails the tests
    // as well.
    auto wiggles = bases<PR_Wiggles>(w.m_plot);
    return wiggles.size() == 1 ? wiggles[0]->m_gather : nullptr;
}

std::string run(ExtrapolationTestWidget& w, int method)
{
    testing::internal::CaptureStdout();
    // Qt emits no index change when the current index is set again, so a method that is already
    // selected has to be started by hand.
    if (w.m_method->currentIndex() == method)
        w.extrapolate();
    else
        w.m_method->setCurrentIndex(method);  // a change runs at once
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(ExtrapolationTestWidget, LocalRadonFillsThePaddedTracesWithinTheirScannedRange)
{
    ExtrapolationTestWidget w;
    w.setGather(gatherOf(10));
    run(w, 1);
    auto result = shown(w);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->traceCount(), 20);
    EXPECT_EQ(w.m_leMinTime->text(), "-350");
    for (int i = 0; i < 20; ++i) {
        auto trace = result->getTrace(i, false);
        EXPECT_EQ(result->getHeaderInt64(i, "Trace", "IndexInFile"), i);
        // Interp is 0 for the five padded traces on each side and 1 for the ten traces of the
        // gather between them.
        EXPECT_EQ(result->getHeaderInt64(i, "Trace", "Interp"), i < 5 || i >= 15 ? 0 : 1);
        EXPECT_EQ(trace->m_startTime, -350.0f);
        EXPECT_EQ(trace->m_sampleInterval, 4.0f);
    }
    const auto& wiggles = *bases<PR_Wiggles>(w.m_plot)[0];
    EXPECT_TRUE(wiggles.m_alternateBackground);
    EXPECT_EQ(wiggles.m_alternateColor, QColor(200, 255, 255));
    EXPECT_EQ(wiggles.m_alternateColumn, "Interp");

    // Scanned samples 15 to 233, one more each side after smoothing: the
    // rest is one level (the zeros, de-meaned); mean 0, energy 1000.
    for (int t : {0, 4, 15, 19}) {
        const auto& samples = *w.m_traces[static_cast<size_t>(t)];
        double energy = 0.0;
        double sum = 0.0;
        for (uint64_t s = 0; s < samples.length; ++s) {
            if (s < 14 || s > 234) {
                EXPECT_NEAR(samples.m_data[s], samples.m_data[0], 1e-4) << t << " " << s;
            }
            energy += samples.m_data[s] * samples.m_data[s];
            sum += samples.m_data[s];
        }
        // Sample 100 lies inside the scanned range, so it must differ from the level outside it.
        EXPECT_NE(samples.m_data[100], samples.m_data[0]) << t;
        EXPECT_NEAR(sum, 0.0, 1e-2) << t;
        EXPECT_NEAR(energy, 1000.0, 1.0) << t;
    }
    grab(w, "extrapolationtestwidget_radon");
}

TEST(ExtrapolationTestWidget, FewTracesUseTheReferencesThereAre)
{
    ExtrapolationTestWidget w;
    w.setGather(gatherOf(1));
    w.m_lePadding->setText("1");
    w.m_leCorrTraces->setText("2");
    run(w, 1);
    ASSERT_TRUE(shown(w));
    // One trace with one padded on each side: 1 + 2 * 1 = 3. A padding of 5 gives 11 below.
    EXPECT_EQ(shown(w)->traceCount(), 3);

    // Eleven references asked of a one-trace gather: those inside the list.
    w.m_lePadding->setText("5");
    w.m_leCorrTraces->setText("11");
    w.m_leSampleCount->setText("100");
    w.m_leCorrWindow->setText("31");
    run(w, 1);
    ASSERT_TRUE(shown(w));
    EXPECT_EQ(shown(w)->traceCount(), 11);
    // S = 100 with P = 5 scans 15 to 84; the stacking window reaches past
    // neither end.
    EXPECT_EQ(w.m_leSampleCount->text(), "100");
}

TEST(ExtrapolationTestWidget, FourierFiltersTheGridAndSkipsGridsTooSmall)
{
    ExtrapolationTestWidget w;
    w.setGather(gatherOf(10));
    w.m_leNoiseWindow->setText("200");
    w.m_leSampleCount->setText("100");
    std::string out = run(w, 0);
    EXPECT_NE(out.find("ExtrapolationTestWidget::extrapolate() num_noisy 0"), std::string::npos);
    // 32 and 128 are the next powers of two above the 20 traces and 100 samples of the grid.
    EXPECT_NE(out.find(" len1 32 len2 128"), std::string::npos);
    ASSERT_TRUE(shown(w));
    EXPECT_EQ(shown(w)->traceCount(), 20);
    // The padded traces receive signal from the band-limited transform.
    double padded = 0.0;
    for (uint64_t s = 0; s < 100; ++s) padded += std::fabs(w.m_traces[4]->m_data[s]);
    EXPECT_GT(padded, 0.0);

    // One trace and P = 1: three rows, shown unfiltered without a report.
    const int64_t reports = ErrorReporter::instance().errorCount();
    w.setGather(gatherOf(1));
    w.m_lePadding->setText("1");
    out = run(w, 0);
    EXPECT_EQ(out.find("len1"), std::string::npos);
    ASSERT_TRUE(shown(w));
    EXPECT_EQ(shown(w)->traceCount(), 3);
    // The reporter is shared by the whole process, so the count is compared with the one taken
    // before the run, not with 0.
    EXPECT_EQ(ErrorReporter::instance().errorCount(), reports);
}

TEST(ExtrapolationTestWidget, UnsuitableGathersKeepTheLastPicture)
{
    ExtrapolationTestWidget w;
    run(w, 0);  // no gather
    EXPECT_TRUE(bases<PR_Wiggles>(w.m_plot).empty());
    w.setGather(gatherOf(4));
    // Past the last sample at -400 + 299 * 2 = 198 ms. The run still draws a picture, and the
    // field comes back as 0.
    w.m_leMinTime->setText("2000");
    run(w, 0);
    EXPECT_EQ(w.m_leMinTime->text(), "0");
    // Holding the pointer keeps this gather alive, so no later gather can reuse its address and
    // pass for the same picture.
    auto picture = shown(w);
    ASSERT_TRUE(picture);
    // The first gather lacks the Trend_Time header, the second has a sample interval of 0.
    for (auto gather : {gatherOf(4, false), gatherOf(4, true, 0.0f)}) {
        w.setGather(gather);
        run(w, 0);
        EXPECT_EQ(shown(w), picture);
    }
}
