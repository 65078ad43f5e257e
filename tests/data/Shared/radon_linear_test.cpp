/*
 * Checks a linear Radon transform on synthetic gathers whose one pulse lies on a known line, so
 * that peak positions can be worked out by hand. The helpers turn trace shapes and a signal
 * function into a gather, which the tests take through set_gather, forward and inverse. The order
 * matters, since forward works on the gather last set and inverse on the panel last made. Later
 * tests feed refused gathers, degenerate axes and short traces, and compare the collected reports
 * with exact messages.
 */
#include "data/Shared/radon_linear.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

using Strings = std::vector<std::string>;

// Offsets are in metres and intervals in milliseconds: {20.0, 60, 4.0f} is a trace at 20 m whose
// last sample lies at 59 * 4 = 236 ms. The tests fill it by position, so the field order matters.
struct TraceShape {
    double offset;
    int32_t samples;
    float interval;
};

// A gather of the given traces; sample j of a trace at offset x holds
// signal(x, j * interval).
std::shared_ptr<Gather> makeGather(const std::vector<TraceShape>& traces,
                                   const std::function<float(double, double)>& signal, bool withOffset = true)
{
    auto g = Gather::create(std::make_shared<DataStore>(), nullptr, 0.0f, 1.0f, 10);
    // Without the header the index stays -1 and the loop skips setHeader for it; "Counter" is
    // still added, so such a gather lacks the offset and nothing else.
    const int32_t offset = withOffset ? g->headerIndexAdd("Trace", "Offset", 6) : -1;
    const int32_t other = g->headerIndexAdd("Trace", "Counter", 3);
    for (const auto& shape : traces) {
        auto trace = std::make_shared<Trace>(shape.samples, 160, 0.0f, shape.interval);
        if (offset >= 0) trace->setHeader(offset, shape.offset);
        trace->setHeader(other, 1.0);
        for (int32_t j = 0; j < shape.samples; ++j)
            trace->m_samples->m_data[j] = signal(shape.offset, j * static_cast<double>(shape.interval));
        trace->prepareSamples();
        g->addTrace(trace);
    }
    return g;
}

// 24 traces 10 m apart, 1 ms sampling, one Gaussian pulse on the line
// t = 50 + x * 1000 / 400 ms.
constexpr double kEventTau = 50.0;
constexpr double kEventVelocity = 400.0;

// The pulse has height 1 and a width of 4 ms. It moves 2.5 ms for each metre, so at 230 m, the
// last of 24 traces, it peaks at 50 + 575 = 625 ms, still inside 700 samples of 1 ms.
float eventSignal(double x, double t)
{
    const double d = t - (kEventTau + x * 1000.0 / kEventVelocity);
    return static_cast<float>(std::exp(-d * d / (2.0 * 4.0 * 4.0)));
}

std::vector<TraceShape> spread(int32_t count, int32_t samples = 700, float interval = 1.0f)
{
    std::vector<TraceShape> traces;
    for (int32_t k = 0; k < count; ++k) traces.push_back({10.0 * k, samples, interval});
    return traces;
}

struct Peak {
    int32_t row = -1, column = -1;
    float value = -1e30f;
};

Peak panelPeak(const Array_Float_2D& panel)
{
    Peak p;
    for (int32_t i = 0; i < panel.length1; ++i)
        for (int32_t j = 0; j < panel.length2; ++j)
            if (panel.m_data[i][j] > p.value) p = {i, j, panel.m_data[i][j]};
    return p;
}

double maxAbs(const Array_Float_1D& a)
{
    double m = 0.0;
    for (uint64_t j = 0; j < a.length; ++j) m = std::max(m, std::fabs(static_cast<double>(a.m_data[j])));
    return m;
}

}  // namespace

TEST(Radon_Linear, PanelPeaksAtTheEventAndTheAdjointPutsItBack)
{
    const auto gather = makeGather(spread(24), eventSignal);
    Radon_Linear radon;
    radon.set_gather(gather);
    Reports reports;
    // The 201 taus from 0 to 200 ms make column numbers milliseconds. The velocity step is 900 /
    // 199, about 4.52 m/s, which puts row 66 at 100 + 66 * 4.52.
    radon.forward(0.0, 200.0, 201, 100.0, 1000.0, 200);
    const auto panel = radon.panel();
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->length1, 200);
    ASSERT_EQ(panel->length2, 201);
    ASSERT_EQ(radon.velocities().size(), 200u);
    EXPECT_DOUBLE_EQ(radon.velocities().front(), 100.0);
    EXPECT_DOUBLE_EQ(radon.velocities().back(), 1000.0);

    // The row nearest 400 m/s is 66 (398.5 m/s); the whole panel peaks there,
    // at tau = 50 ms, where nearly every trace adds a full pulse.
    const Peak p = panelPeak(*panel);
    EXPECT_NEAR(p.row, 66, 1);
    EXPECT_NEAR(p.column, 50, 1);
    EXPECT_GT(p.value, 0.9f);
    // At tau 50 this row meets the pulse at offset 0, but by 10 m its line is at 102.5 ms and the
    // event at 75, so the other traces add almost nothing to the average.
    EXPECT_LT(panel->m_data[20][50], 0.3f);  // 190 m/s: the line crosses the event

    // The adjoint over every row rebuilds each trace with its largest sample
    // on the event line; the input gather is left alone.
    radon.inverse(0.0, 1e9);
    const auto out = radon.outputGather();
    ASSERT_EQ(out->traceCount(), 24);
    const int32_t offsetIndex = out->headerIndex("Trace", "Offset");
    for (int32_t t = 0; t < 24; ++t) {
        const auto samples = out->getTrace(t, false)->getSamples();
        ASSERT_EQ(samples->length, 700u);
        uint64_t best = 0;
        for (uint64_t j = 1; j < samples->length; ++j)
            if (samples->m_data[j] > samples->m_data[best]) best = j;
        const double x = out->getTrace(t, false)->getHeader(offsetIndex);
        EXPECT_NEAR(static_cast<double>(best), kEventTau + x * 1000.0 / kEventVelocity, 2.0) << "offset " << x;
        EXPECT_FLOAT_EQ(gather->getTrace(t, false)->getSamples()->m_data[best],
                        eventSignal(x, static_cast<double>(best)));
    }
    EXPECT_EQ(reports.messages(), Strings{});
}

TEST(Radon_Linear, VelocityBandsAndEqualVelocities)
{
    Radon_Linear radon;
    radon.set_gather(makeGather(spread(6, 300), eventSignal));
    // Equal ends make a velocity step of zero, so all 200 rows hold 1500 m/s and must agree
    // exactly, not just nearly.
    radon.forward(0.0, 100.0, 101, 1500.0, 1500.0, 200);
    const auto panel = radon.panel();
    ASSERT_TRUE(panel);
    for (int32_t i = 1; i < 200; ++i) {
        ASSERT_EQ(radon.velocities()[static_cast<size_t>(i)], 1500.0);
        for (int32_t j = 0; j < 101; ++j) ASSERT_EQ(panel->m_data[i][j], panel->m_data[0][j]) << i << " " << j;
    }

    struct Case {
        double low, high;
        bool zero;
    };
    // Both ends of the band belong to it: 1500 to 1500 still takes the rows, while 1500.01 already
    // leaves them out. A band without rows gives six traces of zeros, not an empty gather.
    for (const Case c : {Case{0.0, 1500.0, false}, Case{1500.0, 1500.0, false}, Case{0.0, 1000.0, true},
                         Case{1500.01, 3000.0, true}}) {
        SCOPED_TRACE(std::to_string(c.low) + " " + std::to_string(c.high));
        radon.inverse(c.low, c.high);
        ASSERT_EQ(radon.outputGather()->traceCount(), 6);
        for (int32_t t = 0; t < 6; ++t) {
            const double m = maxAbs(*radon.outputGather()->getTrace(t, false)->getSamples());
            if (c.zero)
                EXPECT_EQ(m, 0.0);
            else
                EXPECT_GT(m, 1.0);  // 200 equal rows add up
        }
    }
    EXPECT_EQ(panel, radon.panel());  // the inverse never changes the panel
}

TEST(Radon_Linear, TracesOfDifferentLengthsAreRebuiltAtTheirOwnSampling)
{
    // The event falls at 50, 100 and 150 ms, which is sample 50, 25 and 75 of the three traces.
    const std::vector<TraceShape> traces = {{0.0, 200, 1.0f}, {20.0, 60, 4.0f}, {40.0, 130, 2.0f}};
    Radon_Linear radon;
    radon.set_gather(makeGather(traces, eventSignal));
    radon.forward(0.0, 150.0, 151, 300.0, 500.0, 21);
    radon.inverse(0.0, 1e9);
    const auto out = radon.outputGather();
    ASSERT_EQ(out->traceCount(), 3);
    for (int32_t t = 0; t < 3; ++t) {
        const auto trace = out->getTrace(t, false);
        const auto samples = trace->getSamples();
        EXPECT_EQ(samples->length, static_cast<uint64_t>(traces[t].samples));
        EXPECT_EQ(trace->m_sampleInterval, traces[t].interval);
        uint64_t best = 0;
        for (uint64_t j = 1; j < samples->length; ++j)
            if (samples->m_data[j] > samples->m_data[best]) best = j;
        const double expected = kEventTau + traces[t].offset * 1000.0 / kEventVelocity;
        EXPECT_NEAR(best * traces[t].interval, expected, 1.5 * traces[t].interval) << t;
    }
}

TEST(Radon_Linear, RefusedGathersLeaveAnEmptyTransform)
{
    struct Case {
        const char* name;
        std::shared_ptr<Gather> gather;
    };
    const std::vector<Case> cases = {
        {"null", nullptr},
        {"two traces", makeGather(spread(2), eventSignal)},
        {"no offset header", makeGather(spread(5), eventSignal, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Radon_Linear radon;
        // A full run on a good gather comes first, so there is a panel for set_gather to drop and
        // an output for it to keep.
        radon.set_gather(makeGather(spread(4, 100), eventSignal));
        radon.forward(0.0, 50.0, 51, 200.0, 800.0, 10);
        radon.inverse(0.0, 1e9);
        const auto earlierOutput = radon.outputGather();
        ASSERT_TRUE(radon.panel());

        Reports reports;
        radon.set_gather(c.gather);
        EXPECT_FALSE(radon.panel());
        EXPECT_EQ(radon.outputGather(), earlierOutput);  // kept until the next inverse
        // Without a usable gather forward returns quietly with no panel, and the inverse after it
        // swaps the earlier output for a gather of no traces instead of a null pointer.
        radon.forward(0.0, 50.0, 51, 200.0, 800.0, 10);
        EXPECT_FALSE(radon.panel());
        EXPECT_TRUE(radon.velocities().empty());
        radon.inverse(0.0, 1e9);
        ASSERT_TRUE(radon.outputGather());
        EXPECT_EQ(radon.outputGather()->traceCount(), 0);
        EXPECT_EQ(reports.messages(), Strings{});
    }
}

TEST(Radon_Linear, DegenerateAxesAreReportedOnceWithoutNotANumber)
{
    Radon_Linear radon;
    radon.set_gather(makeGather(spread(5, 120), eventSignal));

    // Counts that make no panel.
    struct Refused {
        int32_t nt, nv;
        double vmin;
        const char* message;
    };
    // The third case asks for 32768 * 16384 = 536,870,912 cells, which is refused for its product
    // although each count alone is positive.
    for (const Refused c : {Refused{0, 10, 200.0, "Radon_Linear::forward bad panel size"},
                            Refused{10, -1, 200.0, "Radon_Linear::forward bad panel size"},
                            Refused{1 << 15, 1 << 14, 200.0, "Radon_Linear::forward bad panel size"},
                            Refused{10, 10, std::nan(""), "Radon_Linear::forward axis not finite"}}) {
        SCOPED_TRACE(c.message);
        // Makes a panel first: the refused call must clear it and the velocities too, not leave
        // the old result standing.
        radon.forward(0.0, 50.0, 51, 200.0, 800.0, 10);
        Reports reports;
        radon.forward(0.0, 50.0, c.nt, c.vmin, 800.0, c.nv);
        EXPECT_EQ(reports.messages(), Strings{c.message});
        EXPECT_FALSE(radon.panel());
        EXPECT_TRUE(radon.velocities().empty());
    }

    // One velocity: the row holds the first velocity; too few rows to invert.
    Reports one;
    // With one row there is no gap to divide the velocity range by, so the finite check guards
    // against 500 / 0 spreading into the row.
    radon.forward(0.0, 50.0, 51, 300.0, 800.0, 1);
    ASSERT_EQ(radon.velocities(), std::vector<double>{300.0});
    for (int32_t j = 0; j < 51; ++j) ASSERT_TRUE(std::isfinite(radon.panel()->m_data[0][j]));
    radon.inverse(0.0, 1e9);
    EXPECT_EQ(radon.outputGather()->traceCount(), 0);
    EXPECT_EQ(one.messages(), Strings{});

    // Rows too short to interpolate: one report for all 200, and they add
    // nothing to the rebuilt traces.
    Reports shortRows;
    radon.forward(0.0, 50.0, 3, 300.0, 800.0, 200);
    EXPECT_EQ(shortRows.messages(), Strings{"Radon_Linear::forward tau count < 4"});
    radon.inverse(0.0, 1e9);
    ASSERT_EQ(radon.outputGather()->traceCount(), 5);
    // Unlike the single velocity above, which gives no traces, 200 rows are enough to invert, so
    // the five traces come back but hold zeros.
    for (int32_t t = 0; t < 5; ++t) EXPECT_EQ(maxAbs(*radon.outputGather()->getTrace(t, false)->getSamples()), 0.0);
}

TEST(Radon_Linear, ShortTracesAreReportedOncePerGather)
{
    std::vector<TraceShape> traces = spread(150, 3);
    traces.push_back({2000.0, 40, 1.0f});
    Reports reports;
    Radon_Linear radon;
    radon.set_gather(makeGather(traces, [](double, double) { return 1.0f; }));
    EXPECT_EQ(reports.messages(), Strings{"Radon_Linear::set_gather trace of fewer than 4 samples"});
    // At 1e6 m/s the line reaches 2000 m only 2 ms after tau, so column 20 reads the long trace at
    // 22 ms, inside its 40 samples, and gets 1 from it.
    radon.forward(0.0, 30.0, 31, 1e6, 1e6, 4);
    ASSERT_TRUE(radon.panel());
    // Only the long trace contributes, and every trace counts in the average.
    EXPECT_NEAR(radon.panel()->m_data[0][20], 1.0f / 151.0f, 1e-6f);
}
