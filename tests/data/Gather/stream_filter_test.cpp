#include "data/Gather/stream_filter.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <tuple>

using namespace Tarnwick;
using Tarnwick::Test::gatherOfSamples;
using Tarnwick::Test::headerValues;
using Tarnwick::Test::recordOf;
using Tarnwick::Test::Reports;
using Tarnwick::Test::samplesOf;
using Tarnwick::Test::setHeaderValues;

namespace {

std::shared_ptr<DataStore> options(const std::vector<std::pair<std::string, std::string>>& values)
{
    auto d = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) d->value_set(k, v);
    return d;
}

std::shared_ptr<StreamItem> item(const std::string& name, const std::shared_ptr<DataStore>& opts)
{
    return StreamItemSequence::makeItem(name, std::make_shared<StreamSharedData>(), opts);
}

// A sine of `hz` at 2 ms over n samples.
std::vector<float> sine(double hz, int n = 1024, double phase = 0.0)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        x[static_cast<size_t>(k)] = static_cast<float>(std::sin(2 * M_PI * hz * k * 0.002 + phase));
    return x;
}

// The largest |x| over the middle half of the samples.
float middlePeak(const std::vector<float>& x)
{
    float peak = 0.0f;
    for (size_t i = x.size() / 4; i < 3 * x.size() / 4; ++i) peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

}  // namespace

TEST(StreamFilter, BandPassKeepsTheBandAndDefaultsWithoutOptions)
{
    // Defaults 3, 6, 35, 45 Hz: 20 Hz passes, 80 Hz goes.
    Reports reports;
    auto bandpass = item("Stream_Filter_BandpPass", nullptr);
    auto g = gatherOfSamples({sine(20), sine(80)}, 2.0f);
    EXPECT_EQ(bandpass->process(g), g);
    ASSERT_EQ(reports.messages(), std::vector<std::string>{"Options null???"});
    EXPECT_NEAR(middlePeak(samplesOf(*g, 0)), 1.0f, 0.05f);
    EXPECT_LT(middlePeak(samplesOf(*g, 1)), 0.05f);
    // The stored samples stay.
    const auto stored = g->getTrace(1, false)->m_samples;
    EXPECT_EQ(std::vector<float>(stored->m_data, stored->m_data + stored->length), sine(80));
    std::vector<std::string> lines;
    bandpass->parameterSummary(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"Corner 1: 3.000000", "Corner 2: 6.000000", "Corner 3: 35.000000",
                                               "Corner 4: 45.000000"}));
    bandpass->process(gatherOfSamples({sine(20)}, 2.0f));
    EXPECT_EQ(reports.messages().size(), 1u);  // the empty record stays

    // A corner above 200 Hz is read as 200; corners out of order are pushed
    // up behind the one before: 60 Hz passes a band of 50 .. 200 Hz.
    auto wide = item("Stream_Filter_BandpPass",
                     options({{"Corner1", "40"}, {"Corner2", "10"}, {"Corner3", "190"}, {"Corner4", "900"}}));
    lines.clear();
    wide->parameterSummary(lines);
    EXPECT_EQ(lines.back(), "Corner 4: 200.000000");
    auto h = gatherOfSamples({sine(60), sine(20)}, 2.0f);
    wide->process(h);
    EXPECT_NEAR(middlePeak(samplesOf(*h, 0)), 1.0f, 0.05f);
    EXPECT_LT(middlePeak(samplesOf(*h, 1)), 0.05f);
}

TEST(StreamFilter, PhaseRotationAndEnvelopes)
{
    struct Case {
        const char* degrees;
        double shift;  // expected phase added to the sine
    };
    for (const Case& c : {Case{"90", M_PI / 2}, Case{"-180", -M_PI}, Case{"400", 2 * M_PI}}) {
        SCOPED_TRACE(c.degrees);
        auto g = gatherOfSamples({sine(31.25)}, 2.0f);  // a whole number of periods in 1024 samples
        item("Stream_Filter_RotatePhase", options({{"m_slider", c.degrees}}))->process(g);
        const auto out = samplesOf(*g, 0);
        const auto expected = sine(31.25, 1024, c.shift);
        for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], expected[i], 1e-3f) << i;
    }

    // The analytic-signal envelope of a sine is flat at its amplitude away
    // from the ends (which the transform tapers).
    auto g = gatherOfSamples({sine(31.25)}, 2.0f);
    item("Stream_SimpleEnvelope", options({{"m_chkUseHilbert", "1"}}))->process(g);
    const auto envelope = samplesOf(*g, 0);
    for (size_t i = 256; i < 768; ++i) ASSERT_NEAR(envelope[i], 1.0f, 0.02f) << i;

    // The peak envelope joins the absolute peaks; samples that are not
    // numbers count as 0 and end nothing.
    for (const char* refine : {"0", "1"}) {
        SCOPED_TRACE(refine);
        std::vector<float> x = {0, 2, 0, -4, 0, 2, 0, 0};
        auto h = gatherOfSamples({x, {0, std::numeric_limits<float>::quiet_NaN(), 1, -3, 2, 0,
                                      std::numeric_limits<float>::infinity(), 0}});
        item("Stream_SimpleEnvelope", options({{"m_chkRefine", refine}}))->process(h);
        const auto e = samplesOf(*h, 0);
        EXPECT_EQ(e.front(), 0.0f);
        EXPECT_EQ(e.back(), 0.0f);
        EXPECT_GE(*std::max_element(e.begin(), e.end()), 2.0f);
        for (float v : samplesOf(*h, 1)) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(StreamFilter, NoiseRatiosAndTheRemovalOfNoisyTraces)
{
    // 4 ms, a window of 40 ms: 10 samples. Quiet then loud; loud throughout;
    // too short (fewer than 20 samples); all zero.
    std::vector<float> arrival(100, 0.01f);
    std::fill(arrival.begin() + 50, arrival.end(), 1.0f);
    std::vector<float> noisy(100);
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = i % 2 ? 1.0f : -1.0f;
    auto g = gatherOfSamples({arrival, noisy, std::vector<float>(19, 1.0f), std::vector<float>(100, 0.0f)}, 4.0f);
    auto opts = options({{"m_slider_window", "40"}, {"m_slider_ratio", "0.5"}});
    auto measure = item("Stream_KillNoisyTraces", opts);
    EXPECT_EQ(measure->process(g), g);
    const auto ratios = headerValues(*g, "Trace", "NoiseRatio");
    EXPECT_NEAR(ratios[0], 0.01, 1e-6);
    EXPECT_NEAR(ratios[1], 1.0, 1e-9);
    EXPECT_EQ(ratios[2], 0.0);
    EXPECT_EQ(ratios[3], 0.0);

    opts->value_set("m_chk_kill", "1");
    auto kept = measure->process(g);
    ASSERT_NE(kept, g);
    ASSERT_EQ(kept->traceCount(), 3);
    EXPECT_EQ(headerValues(*kept, "Trace", "NoiseRatio"), (std::vector<double>{ratios[0], 0.0, 0.0}));
    EXPECT_NE(kept->getTrace(0, false), g->getTrace(0, false));
    EXPECT_EQ(g->traceCount(), 4);
    auto empty = std::make_shared<Gather>();
    EXPECT_NE(measure->process(empty), empty);

    // Without options: reported once, and the defaults apply (400 ms is too
    // long for these traces, so every ratio is 0 and nothing is killed).
    Reports reports;
    auto bare = item("Stream_KillNoisyTraces", nullptr);
    EXPECT_EQ(bare->process(g), g);
    bare->process(g);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Options null???"});
    EXPECT_EQ(headerValues(*g, "Trace", "NoiseRatio"), (std::vector<double>{0, 0, 0, 0}));
}

TEST(StreamFilter, WhiteNoiseChangesTheWorkingSamples)
{
    auto g = gatherOfSamples(std::vector<std::vector<float>>(6, std::vector<float>(100, 1.0f)), 2.0f);
    Reports reports;
    auto noise = item("Stream_WhiteNoise", nullptr);
    EXPECT_EQ(noise->process(g), g);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Options null???"});
    int changed = 0;
    for (int32_t i = 0; i < 6; ++i) {
        const auto x = samplesOf(*g, i);
        changed += std::any_of(x.begin(), x.end(), [](float v) { return v != 1.0f; });
        const auto stored = g->getTrace(i, false)->m_samples;
        EXPECT_EQ(std::vector<float>(stored->m_data, stored->m_data + stored->length), std::vector<float>(100, 1.0f));
    }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(noise->process(nullptr)->traceCount(), 0);
}

TEST(StreamFilter, FrequencyDespikeRemovesAMonochromaticHumFromStoredAndWorkingSamples)
{
    // A 50 Hz hum over a short wavelet; the second trace has polarity -1.
    std::vector<float> x = sine(50.0, 512);
    for (int k = 0; k < 20; ++k) x[static_cast<size_t>(200 + k)] += 0.3f * std::sin(0.9f * static_cast<float>(k));
    auto g = gatherOfSamples({x, x, std::vector<float>(9, 1.0f)}, 2.0f);
    g->getTrace(1, false)->m_polarity = -1;
    g->getTrace(1, false)->prepareSamples();
    Reports reports;
    auto despike = item("Stream_Filter_FrequencyDespike", nullptr);
    EXPECT_EQ(despike->process(g), g);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Options null???"});

    const auto a = samplesOf(*g, 0);
    EXPECT_LT(middlePeak(a), 0.4f);  // the hum of amplitude 1 is gone
    const auto stored = g->getTrace(0, false)->m_samples;
    EXPECT_EQ(std::vector<float>(stored->m_data, stored->m_data + stored->length), a);
    // The negative trace carries the same result with its sign, also after
    // its working samples are rebuilt from the stored ones.
    g->getTrace(1, false)->prepareSamples();
    const auto b = samplesOf(*g, 1);
    for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(b[i], -a[i], 1e-5f) << i;
    EXPECT_EQ(samplesOf(*g, 2), std::vector<float>(9, 1.0f));
}

// ---- items that combine neighbouring traces -----------------------------------------

namespace {

// A shot gather: every trace of shot point (1, 1, 0), receiver (line, point).
void shotGeometry(Gather& g, const std::vector<std::pair<int, int>>& receivers)
{
    const int32_t sl = g.headerIndexAdd("Shot", "LineNumber", 3);
    const int32_t sp = g.headerIndexAdd("Shot", "PointNumber", 3);
    const int32_t si = g.headerIndexAdd("Shot", "PointIndex", 3);
    const int32_t rl = g.headerIndexAdd("Station", "LineNumber", 3);
    const int32_t rp = g.headerIndexAdd("Station", "PointNumber", 3);
    const int32_t ri = g.headerIndexAdd("Station", "PointIndex", 3);
    for (size_t i = 0; i < receivers.size(); ++i) {
        auto t = g.getTrace(static_cast<int32_t>(i), false);
        t->setHeader(sl, 1);
        t->setHeader(sp, 1);
        t->setHeader(si, 0);
        t->setHeader(rl, receivers[i].first);
        t->setHeader(rp, receivers[i].second);
        t->setHeader(ri, 0);
    }
}

// n samples at dt ms from t0 of a Ricker-like pulse at each (time, amplitude).
std::vector<float> pulses(const std::vector<std::pair<double, double>>& events, int n, double dt, double t0 = 0.0)
{
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    for (int k = 0; k < n; ++k)
        for (const auto& [time, amplitude] : events) {
            const double a = M_PI * 25.0 * (t0 + k * dt - time) * 0.001;
            x[static_cast<size_t>(k)] += static_cast<float>(amplitude * (1 - 2 * a * a) * std::exp(-a * a));
        }
    return x;
}

float peakAround(const std::vector<float>& x, double time, double dt, double t0 = 0.0)
{
    float peak = 0.0f;
    for (size_t k = 0; k < x.size(); ++k)
        if (std::fabs(t0 + k * dt - time) <= 20.0) peak = std::max(peak, std::fabs(x[k]));
    return peak;
}

}  // namespace

TEST(StreamFilter, FFT2DFiltersEachReceiverLineOfAShotGatherInACopy)
{
    // Line 10: 8 traces with a flat event at 200 ms and one of alternating
    // sign at 400 ms, given in reverse point order; line 20: 3 traces.
    std::vector<std::vector<float>> traces;
    std::vector<std::pair<int, int>> receivers;
    for (int i = 0; i < 3; ++i) {
        traces.push_back(pulses({{100.0 + 50 * i, 1.0}}, 250, 4.0));
        receivers.push_back({20, i});
    }
    for (int i = 7; i >= 0; --i) {
        traces.push_back(pulses({{200.0, 1.0}, {400.0, i % 2 ? 1.0 : -1.0}}, 250, 4.0));
        receivers.push_back({10, i});
    }
    auto g = gatherOfSamples(traces);
    shotGeometry(*g, receivers);
    auto fft = item("Stream_Filter_FFT_2D", options({}));
    Reports reports;
    auto out = fft->process(g);
    EXPECT_TRUE(reports.messages().empty());

    // A new gather; the input keeps its samples and order.
    ASSERT_NE(out, g);
    EXPECT_EQ(samplesOf(*g, 0), traces[0]);
    EXPECT_EQ(headerValues(*g, "Station", "LineNumber")[0], 20);
    ASSERT_EQ(out->traceCount(), 11);
    EXPECT_EQ(headerValues(*out, "Station", "LineNumber"),
              (std::vector<double>{10, 10, 10, 10, 10, 10, 10, 10, 20, 20, 20}));
    EXPECT_EQ(headerValues(*out, "Station", "PointNumber")[0], 0);

    // The short line is left as it was.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(samplesOf(*out, 8 + i), traces[static_cast<size_t>(i)]) << i;
    // The long one loses the alternating event, keeps the flat one and is 0
    // from the window's end (500 ms) on.
    for (int i = 0; i < 8; ++i) {
        const std::vector<float> x = samplesOf(*out, i);
        EXPECT_GT(peakAround(x, 200.0, 4.0), 0.0f) << i;
        EXPECT_LT(peakAround(x, 400.0, 4.0), 0.2f * peakAround(x, 200.0, 4.0)) << i;
        for (size_t k = 125; k < x.size(); ++k) ASSERT_EQ(x[k], 0.0f) << i << " " << k;
    }
}

TEST(StreamFilter, FFT2DFiltersEachLineAsIfAloneWhateverCameBefore)
{
    // Two receiver lines of 8 and 6 traces (the window kept between lines
    // and gathers, the grid remade for another trace count): each line's
    // samples are those of a gather holding that line alone through a new
    // item, and a second run of the same gather repeats the first.
    auto line = [](int line, int count, double dip) {
        std::vector<std::vector<float>> traces;
        std::vector<std::pair<int, int>> receivers;
        for (int i = 0; i < count; ++i) {
            traces.push_back(pulses({{150.0 + dip * i, 1.0}, {350.0, i % 2 ? 0.5 : -0.5}}, 300, 2.0, -7.0));
            receivers.push_back({line, i});
        }
        return std::make_pair(traces, receivers);
    };
    const auto [a, aReceivers] = line(10, 8, 6.0);
    const auto [b, bReceivers] = line(20, 6, -9.0);
    std::vector<std::vector<float>> both = a;
    both.insert(both.end(), b.begin(), b.end());
    std::vector<std::pair<int, int>> bothReceivers = aReceivers;
    bothReceivers.insert(bothReceivers.end(), bReceivers.begin(), bReceivers.end());
    auto g = gatherOfSamples(both);
    shotGeometry(*g, bothReceivers);
    auto fft = item("Stream_Filter_FFT_2D", options({}));
    const auto first = fft->process(g);
    const auto again = fft->process(g);
    ASSERT_EQ(first->traceCount(), 14);
    for (const auto& [traces, receivers, offset] :
         {std::make_tuple(a, aReceivers, 0), std::make_tuple(b, bReceivers, 8)}) {
        auto alone = gatherOfSamples(traces);
        shotGeometry(*alone, receivers);
        const auto want = item("Stream_Filter_FFT_2D", options({}))->process(alone);
        for (int i = 0; i < alone->traceCount(); ++i) {
            const std::vector<float> x = samplesOf(*first, offset + i);
            EXPECT_EQ(x, samplesOf(*want, i)) << offset + i;
            EXPECT_EQ(samplesOf(*again, offset + i), x) << offset + i;
            EXPECT_NE(x, traces[static_cast<size_t>(i)]) << offset + i;
        }
    }
}

TEST(StreamFilter, FFT2DCopiesIntoItsLastOutputOnlyOnceNothingElseHoldsIt)
{
    // Two shot gathers, of 9 traces of 300 samples and of 6 of 250, through
    // one item in turns. Each output is, byte for byte, what a new item makes
    // of its input: while the item's last output is still held, it stays as
    // it was; once it is let go, the next copy is made in its traces.
    auto shot = [](int count, int samples, double dip) {
        std::vector<std::vector<float>> traces;
        std::vector<std::pair<int, int>> receivers;
        for (int i = 0; i < count; ++i) {
            traces.push_back(pulses({{150.0 + dip * i, 1.0}, {300.0, i % 2 ? 0.5 : -0.5}}, samples, 2.0));
            receivers.push_back({10, count - i});
        }
        auto g = gatherOfSamples(traces, 2.0f);
        shotGeometry(*g, receivers);
        // A reversed trace, a flag and a named array, which a copy carries.
        g->getTrace(1, false)->m_polarity = -1;
        g->getTrace(1, false)->prepareSamples();
        g->getTrace(2, false)->setFlag("Killed", true);
        g->getTrace(3, false)->array("Envelope")->m_data[4] = 2.5f;
        return g;
    };
    const auto a = shot(9, 300, 6.0);
    const auto b = shot(6, 250, -9.0);
    const auto inputA = recordOf(*a);
    const auto inputB = recordOf(*b);
    const auto wantA = recordOf(*item("Stream_Filter_FFT_2D", options({}))->process(a));
    const auto wantB = recordOf(*item("Stream_Filter_FFT_2D", options({}))->process(b));
    ASSERT_NE(wantA, inputA);

    auto fft = item("Stream_Filter_FFT_2D", options({}));
    const auto heldA = fft->process(a);
    auto outB = fft->process(b);
    EXPECT_EQ(recordOf(*heldA), wantA);
    EXPECT_EQ(recordOf(*outB), wantB);
    std::vector<const Trace*> letGo;
    for (int32_t i = 0; i < outB->traceCount(); ++i) letGo.push_back(outB->getTrace(i, false).get());
    outB.reset();
    // More traces than the last output's, of another length; then the same
    // gather again, and fewer traces.
    auto outA = fft->process(a);
    EXPECT_EQ(recordOf(*outA), wantA);
    int32_t reused = 0;
    for (int32_t i = 0; i < outA->traceCount(); ++i)
        reused += std::count(letGo.begin(), letGo.end(), outA->getTrace(i, false).get()) ? 1 : 0;
    EXPECT_EQ(reused, 6);
    outA.reset();
    EXPECT_EQ(recordOf(*fft->process(a)), wantA);
    EXPECT_EQ(recordOf(*fft->process(b)), wantB);
    EXPECT_EQ(recordOf(*heldA), wantA);
    EXPECT_EQ(recordOf(*a), inputA);
    EXPECT_EQ(recordOf(*b), inputB);
}

TEST(StreamFilter, FFT2DLeavesUngroupableTracesAndReportsMissingLinesOnce)
{
    // Shot gathers without receiver line numbers: the traces stay, and the
    // missing groups are reported once for the item, not once per gather.
    auto fft = item("Stream_Filter_FFT_2D", options({}));
    Reports reports;
    for (int k = 0; k < 2; ++k) {
        auto g = gatherOfSamples({pulses({{100, 1}}, 100, 4), pulses({{120, 1}}, 100, 4)});
        setHeaderValues(*g, "Shot", "LineNumber", {1, 1}, 3);
        setHeaderValues(*g, "Shot", "PointNumber", {1, 1}, 3);
        setHeaderValues(*g, "Shot", "PointIndex", {0, 0}, 3);
        EXPECT_EQ(samplesOf(*fft->process(g), 1), pulses({{120, 1}}, 100, 4));
    }
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"BAd trace count"}));

    // An ungrouped gather of 3 traces is below the smallest transform: unchanged.
    auto three = gatherOfSamples({pulses({{100, 1}}, 100, 4), pulses({{110, 1}}, 100, 4), pulses({{90, 1}}, 100, 4)});
    EXPECT_EQ(samplesOf(*fft->process(three), 2), pulses({{90, 1}}, 100, 4));
    EXPECT_EQ(reports.messages().size(), 1u);

    // The window's 4 ms sample count: a fraction of exactly 0.5 goes up.
    for (const auto& [length, samples] : std::vector<std::pair<const char*, int>>{{"800", 200}, {"802", 201}}) {
        auto f = StreamItemSequence::makeItem("Stream_Filter_FFT_2D", nullptr, options({{"m_leWindowLength", length}}));
        f->process(three);
        EXPECT_EQ(std::static_pointer_cast<Stream_Filter_FFT_2D>(f)->m_windowSamples, samples) << length;
    }
}

TEST(StreamFilter, BruteStackSumsNeighbouringWindowsAlongTheSortedGather)
{
    // Windows of M 4 ms samples plus 3; the end is at least 100 ms after the start.
    for (const auto& [end, m] : std::vector<std::pair<const char*, int>>{{"300", 153}, {"-250", 28}}) {
        auto b = item("Stream_BruteStack", options({{"m_leMaxTime", end}}));
        b->process(gatherOfSamples({{1, 2, 3, 4, 5}}));
        EXPECT_EQ(std::static_pointer_cast<Stream_BruteStack>(b)->m_windowSamples, m) << end;
    }

    // Three traces of constants 1, 2, 3 given by station points 3, 1, 2:
    // sorted, and every trace becomes the sum inside the window.
    const auto constant = [](float v) { return std::vector<float>(150, v); };
    auto g = gatherOfSamples({constant(3), constant(1), constant(2)}, 4.0f, -300.0f);
    setHeaderValues(*g, "Station", "LineNumber", {5, 5, 5});
    setHeaderValues(*g, "Station", "PointNumber", {3, 1, 2});
    auto stack = item("Stream_BruteStack", options({}));
    stack->process(g);
    EXPECT_EQ(headerValues(*g, "Station", "PointNumber"), (std::vector<double>{1, 2, 3}));
    for (int32_t i = 0; i < 3; ++i) {
        const std::vector<float> x = samplesOf(*g, i);
        for (size_t k = 0; k < 150; ++k) ASSERT_NEAR(x[k], 6.0f, 1e-4f) << i << " " << k;
    }
    EXPECT_FALSE(g->headerExists("Trace", "WindowedNoise"));

    // No more traces than the count on each side: no stack (and two traces
    // are too few to sort).
    auto two = gatherOfSamples({constant(2), constant(1)}, 4.0f, -300.0f);
    setHeaderValues(*two, "Station", "LineNumber", {5, 5});
    setHeaderValues(*two, "Station", "PointNumber", {2, 1});
    stack->process(two);
    EXPECT_EQ(samplesOf(*two, 0), constant(2));
    EXPECT_EQ(samplesOf(*two, 1), constant(1));

    // With the noise weights a trace of even noise (window ratio 1) adds nothing.
    std::vector<float> noise(150), spikeA(150, 0.0f), spikeB(150, 0.0f);
    for (size_t k = 0; k < noise.size(); ++k) noise[k] = k % 2 ? 1.0f : -1.0f;
    spikeA[60] = 10.0f;
    spikeB[80] = 5.0f;
    auto weighted = gatherOfSamples({spikeA, noise, spikeB}, 4.0f, -300.0f);
    item("Stream_BruteStack", options({{"m_chkApplyNoise", "1"}}))->process(weighted);
    EXPECT_EQ(headerValues(*weighted, "Trace", "WindowedNoise")[1], 1.0);
    const std::vector<float> x = samplesOf(*weighted, 0);
    EXPECT_NEAR(x[60], 10.0f, 1e-4f);
    EXPECT_NEAR(x[80], 5.0f, 1e-4f);
    EXPECT_NEAR(x[70], 0.0f, 1e-4f);
}

TEST(StreamFilter, CrossCorrelationsOfNeighbouringTraces)
{
    const std::vector<float> wave = pulses({{200, 1}, {300, -0.7}, {420, 0.5}}, 200, 4);
    auto g = gatherOfSamples({wave, wave, wave});
    item("Stream_ComputeCorrelations", options({}))->process(g);
    for (int32_t i = 0; i < 3; ++i) {
        const auto cc = g->getTrace(i, false)->array("CrossCorrMax");
        ASSERT_EQ(cc->length, 200u);
        EXPECT_GT(cc->m_data[75], 0.99f) << i;  // at 300 ms
    }
    EXPECT_EQ(samplesOf(*g, 1), wave);

    // A single trace has no neighbour: zeros, and squared zeros with scaling.
    auto one = gatherOfSamples({wave});
    item("Stream_ComputeCorrelations", options({{"m_chkScaleTraces", "1"}}))->process(one);
    const auto cc = one->getTrace(0, false)->array("CrossCorrMax");
    EXPECT_EQ(*std::max_element(cc->m_data, cc->m_data + cc->length), 0.0f);
    EXPECT_EQ(samplesOf(*one, 0), std::vector<float>(200, 0.0f));
}

TEST(StreamFilter, TraceMixerStacksAlignedNeighboursAndLeavesSmallGroupsTheirOwnWindow)
{
    // Traces on the window's own 4 ms grid (-200 .. 196 ms).
    const auto wave = [](double time, double amplitude) { return pulses({{time, amplitude}}, 100, 4, -200); };

    // The neighbourhood: 3 or less gives one trace each side, 100 gives 21.
    for (const auto& [count, half] : std::vector<std::pair<const char*, int>>{
             {"0", 1}, {"2", 1}, {"3", 1}, {"4", 2}, {"5", 2}, {"43", 21}, {"100", 21}}) {
        auto m = item("Stream_TraceMixer", options({{"m_cmbCount", count}}));
        m->process(gatherOfSamples({wave(0, 1), wave(0, 1), wave(0, 1), wave(0, 1), wave(0, 1)}, 4, -200));
        EXPECT_EQ(std::static_pointer_cast<Stream_TraceMixer>(m)->m_halfWidth, half) << count;
    }

    // Four traces or fewer pass unchanged, without headers.
    auto mixer = item("Stream_TraceMixer", options({}));
    auto four = gatherOfSamples({wave(0, 1), wave(4, 1), wave(8, 1), wave(12, 1)}, 4, -200);
    mixer->process(four);
    EXPECT_FALSE(four->headerExists("Trace", "MixerCorr"));
    EXPECT_EQ(samplesOf(*four, 3), wave(12, 1));

    // Nine traces in one set: each becomes the stack of its neighbours,
    // shifted onto its own event.
    std::vector<std::vector<float>> nine;
    for (int i = 0; i < 9; ++i) nine.push_back(wave(-40 + 8 * i, 1));
    auto all = gatherOfSamples(nine, 4, -200);
    mixer->process(all);
    EXPECT_EQ(headerValues(*all, "Trace", "MixerGroup"), std::vector<double>(9, 0));
    EXPECT_EQ(headerValues(*all, "Trace", "MixerIndexInGroup"), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_GT(headerValues(*all, "Trace", "MixerCorr")[static_cast<size_t>(i)], 0.9) << i;
        EXPECT_GT(peakAround(samplesOf(*all, i), -40 + 8 * i, 4, -200), 0.5f) << i;
    }

    // Then a shot gather whose receiver line 20 has only 3 traces: those
    // keep their own window (not what the same positions held before),
    // with correlation 0, group 1 and their index.
    std::vector<std::vector<float>> traces;
    std::vector<std::pair<int, int>> receivers;
    for (int i = 0; i < 6; ++i) {
        traces.push_back(wave(0, 1));
        receivers.push_back({10, i});
    }
    for (int i = 0; i < 3; ++i) {
        traces.push_back(wave(60 + 10 * i, 1 + i));
        receivers.push_back({20, i});
    }
    auto shot = gatherOfSamples(traces, 4, -200);
    shotGeometry(*shot, receivers);
    mixer->process(shot);
    EXPECT_EQ(headerValues(*shot, "Trace", "MixerGroup"), (std::vector<double>{0, 0, 0, 0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(headerValues(*shot, "Trace", "MixerIndexInGroup"), (std::vector<double>{0, 1, 2, 3, 4, 5, 0, 1, 2}));
    for (int32_t i = 6; i < 9; ++i) {
        EXPECT_EQ(headerValues(*shot, "Trace", "MixerCorr")[static_cast<size_t>(i)], 0.0) << i;
        const std::vector<float> x = samplesOf(*shot, i);
        const std::vector<float>& in = traces[static_cast<size_t>(i)];
        for (size_t k = 1; k < 98; ++k) ASSERT_NEAR(x[k], in[k], 1e-5f) << i << " " << k;
    }

    // A window of fewer than 4 samples: gathers pass unchanged, reported once.
    auto narrow = item("Stream_TraceMixer", options({{"m_leCorrMinTime", "0"}, {"m_leCorrMaxTime", "10"}}));
    Reports reports;
    for (int k = 0; k < 2; ++k) {
        auto g = gatherOfSamples(nine, 4, -200);
        narrow->process(g);
        EXPECT_EQ(samplesOf(*g, 4), nine[4]);
        EXPECT_FALSE(g->headerExists("Trace", "MixerCorr"));
    }
    EXPECT_EQ(reports.messages().size(), 1u);
}

// ---- SEG-Y export ---------------------------------------------------------------------

namespace {

const char* kPython = "/usr/bin/python3";

// segyio's reading of the file: "<traces> <samples> <interval in µs>".
std::string segyioSummary(const std::string& path)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(kPython, {"-c",
                      "import sys, segyio\n"
                      "with segyio.open(sys.argv[1], ignore_geometry=True) as f:\n"
                      "    print(f.tracecount, len(f.samples), f.bin[segyio.BinField.Interval])\n",
                      QString::fromStdString(path)});
    if (!p.waitForFinished(120000)) return "timeout";
    return p.readAll().trimmed().toStdString();
}

bool segyioAvailable()
{
    if (!QFile::exists(kPython)) return false;
    QProcess p;
    p.start(kPython, {"-c", "import segyio"});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct ExportFiles {
    ExportFiles()
    {
        dictionary = dir.filePath("export.segy_csv").toStdString();
        segy = dir.filePath("out.sgy").toStdString();
        SegyDictionary d;
        d.defaultPrestack();
        VELMORA_SETUP(d.writeFile(VelmoraAppData::root_path_of(dictionary)));
    }
    std::shared_ptr<DataStore> exportOptions(const std::string& path) const
    {
        return options({{"m_fs_dict", dictionary}, {"m_fs_segy", path}});
    }
    QTemporaryDir dir;
    std::string dictionary;
    std::string segy;
};

std::shared_ptr<Gather> exportGather(int traces, int samples, float dt, int shot)
{
    std::vector<std::vector<float>> x;
    for (int i = 0; i < traces; ++i) x.push_back(std::vector<float>(static_cast<size_t>(samples), float(shot + i)));
    auto g = gatherOfSamples(x, dt);
    setHeaderValues(*g, "Shot", "ShotID", std::vector<double>(static_cast<size_t>(traces), shot), 3);
    return g;
}

int64_t fileSize(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).size();
}

}  // namespace

TEST(StreamSegyExport, FlowWorkersAppendToOneSharedFile)
{
    ExportFiles files;
    auto record = std::make_shared<Buffer>(256);
    StreamItemSequence::writeRecord(record, {{"Stream_SegyExport", files.exportOptions(files.segy)}});
    constexpr int kWorkers = 4;
    constexpr int kGathers = 5;
    std::vector<std::shared_ptr<StreamItemSequence>> sequences;
    for (int w = 0; w < kWorkers; ++w) {
        record->m_position = 0;
        sequences.push_back(std::make_shared<StreamItemSequence>(std::make_shared<StreamSharedData>(), record));
        sequences.back()->setBatchRun(true);
        EXPECT_TRUE(sequences.back()->items().at(0)->needsSerialRun());
    }
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            for (int k = 0; k < kGathers; ++k) {
                auto g = exportGather(3, 250, 2.0f, 100 * w + 10 * k);
                EXPECT_EQ(sequences[static_cast<size_t>(w)]->process(g), g);
            }
            // An empty gather writes nothing.
            sequences[static_cast<size_t>(w)]->process(std::make_shared<Gather>());
        });
    for (auto& t : workers) t.join();

    const int traces = kWorkers * kGathers * 3;
    EXPECT_EQ(fileSize(files.segy), 3600 + traces * (240 + 4 * 250));
    if (!segyioAvailable()) GTEST_SKIP() << "segyio is not installed for " << kPython;
    EXPECT_EQ(segyioSummary(files.segy), std::to_string(traces) + " 250 2000");
}

TEST(StreamSegyExport, RefusesMismatchedGathersAndEmptyPathsAndWritesOnlyInBatchRuns)
{
    ExportFiles files;
    // Outside batch runs gathers pass and no file is made.
    auto quiet = item("Stream_SegyExport", files.exportOptions(files.segy));
    auto g = exportGather(2, 100, 4.0f, 1);
    EXPECT_EQ(quiet->process(g), g);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(files.segy)));
    EXPECT_EQ(quiet->process(std::make_shared<Gather>())->traceCount(), 0);

    auto writer = item("Stream_SegyExport", files.exportOptions(files.segy));
    writer->m_batchRun = true;
    writer->process(exportGather(2, 100, 4.0f, 1));
    const int64_t first = fileSize(files.segy);
    EXPECT_EQ(first, 3600 + 2 * (240 + 400));
    {
        Reports reports;
        writer->process(exportGather(2, 120, 4.0f, 2));  // other sample count
        writer->process(exportGather(2, 100, 2.0f, 3));  // other interval
        EXPECT_EQ(fileSize(files.segy), first);
        ASSERT_EQ(reports.messages().size(), 1u);
        EXPECT_NE(reports.messages()[0].find("refused"), std::string::npos);
    }
    writer->process(exportGather(3, 100, 4.0f, 4));
    EXPECT_EQ(fileSize(files.segy), first + 3 * (240 + 400));

    // An empty output path is refused once, not passed to the writer.
    Reports reports;
    auto nowhere = item("Stream_SegyExport", files.exportOptions(""));
    nowhere->m_batchRun = true;
    for (int k = 0; k < 3; ++k) nowhere->process(exportGather(1, 10, 4.0f, k));
    EXPECT_EQ(reports.messages().size(), 1u);
}
