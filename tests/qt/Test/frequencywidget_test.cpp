/*
 * Checks how the frequency widget turns a pointer position into a trace and a sample window, and
 * what it derives from that window: a spectrum, the dominant frequencies, and a table and curves
 * of the best sine fit. Gathers are built in memory, handed over with setGather and analysed when
 * setPointer supplies a display position and a time. The order matters: a new gather generally
 * drops the chosen trace until the pointer is set again.
 */
#include "qt/Test/frequencywidget.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/table.h"
#include "qt/Graphics/pr_curves.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Shared/simpletable.h"
#include "tests/qt/Graphics/plot_testing.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

constexpr double kInterval = 2.0;

// Traces of `samples` at 2 ms, drawn at display positions 0, 10, 20, ...
std::shared_ptr<Gather> gatherOf(int traces, int samples, const std::function<float(int, int)>& value)
{
    auto gather = std::make_shared<Gather>(nullptr, nullptr, 0.0f, static_cast<float>(kInterval), samples);
    for (int t = 0; t < traces; ++t) {
        auto trace = gather->newTrace();
        std::vector<float> v(static_cast<size_t>(samples));
        for (int s = 0; s < samples; ++s) v[static_cast<size_t>(s)] = value(t, s);
        trace->setSamples(samples, v.data(), true);
        trace->m_startTime = 0.0f;
        trace->m_sampleInterval = static_cast<float>(kInterval);
        trace->m_timeShift = 0.0f;
        trace->m_displayed = true;
        // Positions are ten times the trace index, so a test can't mistake one for the other.
        trace->m_displayPosition = 10.0 * t;
    }
    return gather;
}

// One period is 40 ms, or 20 samples. The offset of 3 gives the traces a mean that has to be gone
// from the fitted input.
float sine25(int, int s) { return 3.0f + static_cast<float>(std::sin(2.0 * M_PI * 25.0 * s * kInterval * 0.001)); }

}  // namespace

TEST(FrequencyWidget, TheWindowIsCentredOnThePointerAndKeptInsideTheTrace)
{
    // Window and time are in ms, start and length in samples. In the first row 400 ms is 200
    // samples, centred on sample 500, so it starts at 400. At 20 ms the start would be 10 - 100 =
    // -90 and is moved to 0; at 1990 ms it would be 895 and is moved back to 800, which keeps the
    // full length. "5" is raised to 20 ms and "many" is replaced by 200 ms, and the field shows
    // the value used.
    struct Case {
        const char* window;
        double time;
        int samples;
        int start;
        int length;
        const char* shown;
    } cases[] = {
        {"400", 1000.0, 1000, 400, 200, "400"},  // sample 500
        {"400", 20.0, 1000, 0, 200, "400"},      // near the start
        {"400", 1990.0, 1000, 800, 200, "400"},  // near the end
        {"2000", 500.0, 500, 0, 500, "2000"},    // longer than the trace
        {"5", 1000.0, 1000, 495, 10, "20"},      // below the limit
        {"many", 1000.0, 1000, 450, 100, "200"}, // unreadable
    };
    for (const Case& c : cases) {
        FrequencyWidget w;
        w.m_leWindow->setText(c.window);
        w.setGather(gatherOf(1, c.samples, sine25));
        w.setPointer(0.0, c.time);
        EXPECT_EQ(w.m_windowStart, c.start) << c.window << " " << c.time;
        EXPECT_EQ(w.m_windowLength, c.length) << c.window << " " << c.time;
        EXPECT_EQ(w.m_leWindow->text(), c.shown);
    }
}

TEST(FrequencyWidget, TakesTheNearestDrawnTraceAndTheEarlierOfTwoEquallyNear)
{
    FrequencyWidget w;
    auto gather = gatherOf(3, 200, sine25);
    w.setGather(gather);
    w.setPointer(5.0, 100.0);  // between traces 0 and 1
    EXPECT_EQ(w.m_traceIndex, 0);
    // The widget shares this gather, so the next setPointer sees the change without another
    // setGather. From 9.0, trace 0 is 9 away and trace 2 is 11 away.
    gather->getTrace(1, false)->m_displayed = false;
    w.setPointer(9.0, 100.0);  // nearest is 1, not drawn
    EXPECT_EQ(w.m_traceIndex, 0);
    for (int t = 0; t < 3; ++t) gather->getTrace(t, false)->m_displayed = false;
    w.setPointer(11.0, 100.0);
    // -9999 stands for no chosen trace.
    EXPECT_EQ(w.m_traceIndex, -9999);
    EXPECT_TRUE(bases<PR_FFT_1D>(w.m_spectrumPlot).size() <= 1u);
}

TEST(FrequencyWidget, FindsA25HertzSineAndShowsItsFitByHotKey)
{
    FrequencyWidget w;
    // At 2 ms the Nyquist frequency is 250 Hz; 300 is above it and is lowered to 240, in the field
    // as well as in the plot.
    w.m_leMaxFrequency->setText("300");
    w.setGather(gatherOf(1, 1000, sine25));
    w.setPointer(0.0, 1000.0);
    EXPECT_EQ(w.m_leMaxFrequency->text(), "240");

    auto spectrum = bases<PR_FFT_1D>(w.m_spectrumPlot);
    ASSERT_EQ(spectrum.size(), 1u);
    EXPECT_EQ(spectrum[0]->m_maxFrequency, 240.0);
    EXPECT_EQ(spectrum[0]->m_symbolSize, 7);
    EXPECT_EQ(spectrum[0]->m_sampleInterval, kInterval);

    auto series = bases<PR_Points>(w.m_dominantPlot);
    ASSERT_EQ(series.size(), 1u);
    ASSERT_FALSE(series[0]->m_x.empty());
    EXPECT_NEAR(series[0]->m_x[0], 25.0, 1.0);
    EXPECT_GT(series[0]->m_y[0], 10.0);  // the sine holds nearly all energy
    EXPECT_LE(series[0]->m_x.size(), 10u);

    auto table = w.m_table->m_table;
    ASSERT_TRUE(table);
    EXPECT_EQ(table->m_name, "sig");
    EXPECT_EQ(table->row_count(), 200);
    // The trailing blank is part of the column name "Error ".
    for (const char* column : {"Input", "Best sine curve", "Error "}) EXPECT_TRUE(table->column_exists(column));
    // The window is samples 400 to 599, so row 10 is sample 410. It spans ten whole periods, so
    // its mean is 3, which the Input column no longer holds.
    EXPECT_NEAR(table->getDouble(10, table->column_index("Input", -1)), sine25(0, 410) - 3.0f, 0.05);
    EXPECT_EQ(bases<PR_Points>(w.m_signalPlot).size(), 3u);
    grab(w, "frequencywidget", 500, 900);
}

TEST(FrequencyWidget, OnlyAHotKeyWindowChangesTheTableAndSignalCurves)
{
    FrequencyWidget w;
    w.setGather(gatherOf(2, 1000, sine25));
    w.setPointer(0.0, 1000.0);
    // Later checks compare this pointer, so even a rebuilt table with equal contents would fail
    // them.
    const auto table = w.m_table->m_table;
    ASSERT_TRUE(table);

    w.m_chkUseEntireTrace->setChecked(true);
    w.recompute();
    EXPECT_FALSE(w.m_leWindow->isEnabled());
    EXPECT_EQ(w.m_windowLength, 1000);
    EXPECT_EQ(w.m_table->m_table, table);

    w.m_chkUseTimeWindow->setChecked(true);
    w.m_chkTrackMouse->setChecked(true);
    w.setPointer(10.0, 500.0);
    EXPECT_EQ(w.m_traceIndex, 1);
    EXPECT_EQ(w.m_table->m_table, table);

    // A new gather waits for the pointer unless hot key and window are set.
    const int before = w.m_windowStart;
    w.setGather(gatherOf(2, 1000, sine25));
    EXPECT_EQ(w.m_traceIndex, -9999);
    // The trace index was just reset, yet with hot key and time window both set, setGather alone
    // brings back trace 1 and the former window start.
    w.m_chkUseHotKey->setChecked(true);
    w.setGather(gatherOf(2, 1000, sine25));
    EXPECT_EQ(w.m_traceIndex, 1);
    EXPECT_EQ(w.m_windowStart, before);
}

TEST(FrequencyWidget, AWindowWithoutAFitShowsNoEarlierResult)
{
    FrequencyWidget w;
    w.setGather(gatherOf(1, 1000, sine25));
    w.setPointer(0.0, 1000.0);
    ASSERT_EQ(w.m_table->m_table->row_count(), 200);

    // A constant trace has nothing left once its mean is taken off, so there is no sine to fit.
    // The good fit before it provides the rows and curves that must disappear.
    w.setGather(gatherOf(1, 1000, [](int, int) { return 5.0f; }));
    w.setPointer(0.0, 1000.0);
    EXPECT_EQ(w.m_table->m_table->row_count(), 0);
    EXPECT_TRUE(bases<PR_Points>(w.m_signalPlot).empty());
    auto series = bases<PR_Points>(w.m_dominantPlot);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_TRUE(series[0]->m_x.empty());

    // A one-sample trace is not analysed.
    w.setGather(gatherOf(1, 1, sine25));
    w.setPointer(0.0, 0.0);
    EXPECT_EQ(w.m_traceIndex, 0);
    EXPECT_EQ(w.m_table->m_table->row_count(), 0);
}
