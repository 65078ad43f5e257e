/*
 * Checks the map functions of SimpleVolume on synthetic traces whose results can be worked out by
 * hand: time slices, window sums, map comparison, time shifts between two volumes and averaged
 * spectra. Most of them write their result into a named float layer of the volume's grid, which
 * the tests fetch with layer(). Trace data goes in with set_trace and then has to be selected as
 * m_currentVolume before a map can be made. Layers are often filled with a marker value first, to
 * tell a cell that was written from one that was left alone.
 */
#include "data/Seismic/simplevolume.h"

#include "data/Seismic/partial3d_base.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"

#include "tests/data/Seismic/simplevolume_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::latticeGrid;
using Tarnwick::Test::waveletVolume;

namespace {

// Swallows the progress text of f. GoogleTest allows one stdout capture at a time, so f must not
// start another.
template <typename F>
void quiet(F&& f)
{
    testing::internal::CaptureStdout();
    f();
    testing::internal::GetCapturedStdout();
}

// Top 100 ms, 4 ms, 10 samples: trace (i, j) holds k - 4 + 10 i, no trace at
// (0, 0).
std::shared_ptr<SimpleVolume> ramps()
{
    auto grid = latticeGrid(1, 3, 1, 3);
    // Starts with no valid cell, so that (0, 0), the one cell that gets no trace, counts as empty.
    grid->array_bool(Hdr::Valid, false)->fill(false);
    auto v = std::make_shared<SimpleVolume>(grid, 100.0, 10, 4.0);
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            if (i == 0 && j == 0) continue;
            auto t = std::make_shared<Array_Float_1D>(10);
            for (int k = 0; k < 10; ++k) t->m_data[k] = float(k - 4 + 10 * i);
            // set_trace takes line numbers, which start at 1 in this grid, while layers and loops
            // use cell indices from 0.
            v->set_trace(1 + i, 1 + j, t, Hdr::Data);
        }
    v->m_currentVolume = v->volume(Hdr::Data);
    return v;
}

// Uses at(), so asking for a layer that was not created throws instead of adding an empty one.
Array_Float_2D& layer(SimpleVolume& v, const std::string& name) { return *v.m_grid->m_mapArrayFloat2D.at(name); }

}  // namespace

// A time is turned into a sample and held within the trace: 113 ms is (113 - 100) / 4 = 3.25, so
// sample 3, while 50 ms gives the first sample, 1000 ms the last and not-a-number the first. For
// sample 3 the cell (2, 1) holds 3 - 4 + 20 = 19.
TEST(SimpleVolumeMaps, TimeSlicesCountFromTheTopAndStayInTheTrace)
{
    const auto v = ramps();
    v->m_grid->array_float("slice", 0.0f)->set(0, 0, 77.0f);
    const struct {
        float time;
        int32_t k;
    } cases[] = {{50.0f, 0}, {100.0f, 0}, {113.0f, 3}, {1000.0f, 9}, {NAN, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        v->time_slice(c.time, "slice");
        EXPECT_NEAR(layer(*v, "slice").get(2, 1), c.k - 4 + 20, 1e-3);
        EXPECT_EQ(layer(*v, "slice").get(0, 0), 77.0f);  // no trace: unchanged
    }
}

// The amplitude map adds absolute values, 3 + 2 + 1 = 6, and the energy map squares, 9 + 4 + 1 =
// 14, with both window ends included. A reversed window gives 0. One that reaches past the trace
// is cut to it: samples -4 to 5 add up to 25.
TEST(SimpleVolumeMaps, WindowMapsSumOverTheSamples)
{
    const auto v = ramps();
    // Samples 1 .. 3 of trace row 0: -3, -2, -1.
    struct Case {
        bool energy;
        float start, end;
        double expected;
    };
    for (const Case& c : {Case{false, 104.0f, 112.0f, 6.0}, Case{true, 104.0f, 112.0f, 14.0},
                          Case{false, 112.0f, 104.0f, 0.0}, Case{false, 0.0f, 2000.0f, 25.0}}) {
        SCOPED_TRACE(c.expected);
        // With 5 in each cell beforehand, the 0 expected at (0, 0) shows that these maps clear
        // cells without a trace, unlike time_slice, which leaves them as they were.
        v->m_grid->array_float("map", 5.0f)->fill(5.0f);
        if (c.energy) v->energy_map(c.start, c.end, "map");
        else v->amplitude_map(c.start, c.end, "map");
        EXPECT_NEAR(layer(*v, "map").get(0, 1), c.expected, 1e-3);
        EXPECT_EQ(layer(*v, "map").get(0, 0), 0.0f);
    }
}

TEST(SimpleVolumeMaps, ComparedMapsGiveTheWeightedMeanPercentDifference)
{
    auto v = std::make_shared<SimpleVolume>(latticeGrid(1, 10, 1, 10), 0.0, 10, 4.0);
    // The other grid begins one inline earlier: its cell (i + 1, j) is ours (i, j).
    const auto other = latticeGrid(0, 10, 1, 10);
    // The extra first row keeps this 1. Matching cells by index instead of by inline would compare
    // it with 110 and spoil the mean.
    other->array_float("b", 1.0f);
    Array_Float_2D& a = *v->m_grid->array_float("a", 0.0f);
    Array_Float_2D& b = *other->m_mapArrayFloat2D.at("b");
    for (int32_t i = 0; i < 10; ++i)
        for (int32_t j = 0; j < 10; ++j) {
            a.set(i, j, 110.0f);
            b.set(i + 1, j, 100.0f);
        }
    a.set(4, 4, 300.0f);  // +200 % with the weight of the smaller value, 100
    float mean = 0.0f;
    quiet([&] { mean = v->compare_maps("a", "ratio", other, "b"); });
    // 99 cells differ by 10 % and one by 200 %. The smaller value is 100 in every cell, so the
    // weights are equal and the mean is 1190 / 100 = 11.9.
    EXPECT_NEAR(mean, (99 * 10.0 + 200.0) / 100.0, 1e-3);
    EXPECT_NEAR(layer(*v, "ratio").get(9, 0), 10.0, 1e-3);
    EXPECT_GT(layer(*v, "ratio").get(4, 4), 10.0f);

    // No positive value on one side; another geometry; no grid.
    b.fill(-1.0f);
    quiet([&] { mean = v->compare_maps("a", "ratio", other, "b"); });
    EXPECT_EQ(mean, 0.0f);
    // The line numbers are the same as in the volume's grid but the positions are not, so matching
    // numbers alone must not make two grids comparable.
    const auto skewed = std::make_shared<Grid3D>();
    for (int32_t il = 1; il <= 10; ++il)
        for (int32_t xl = 1; xl <= 10; ++xl) skewed->add_cell(il, xl, 0, 0, 1100.0 + 25.0 * il, 5000.0 + 25.0 * xl, 0, 0);
    quiet([&] { skewed->fold_from_segy(); });
    skewed->array_float("b", 100.0f);
    for (const auto& g : {skewed, std::shared_ptr<Grid3D>()}) {
        // Filled with 5 so that the zeros below prove that a refused comparison still resets the
        // ratio layer.
        layer(*v, "ratio").fill(5.0f);
        quiet([&] { mean = v->compare_maps("a", "ratio", g, "b"); });
        EXPECT_EQ(mean, 0.0f);
        EXPECT_EQ(layer(*v, "ratio").max(), 0.0f);
        EXPECT_EQ(layer(*v, "ratio").min(), 0.0f);
    }
}

TEST(SimpleVolumeMaps, TimeShiftsFollowTheirTrend)
{
    const auto grid = latticeGrid(1, 12, 1, 12);
    const auto v = waveletVolume(grid, 100, 4.0, [](int32_t, int32_t) { return 200.0; });
    // The other volume: the event 8 ms later, 40 ms later at (5, 5), no
    // trace at (0, 0).
    const auto other = waveletVolume(latticeGrid(1, 12, 1, 12), 100, 4.0, [](int32_t i, int32_t j) {
        if (i == 0 && j == 0) return -1.0;
        return i == 5 && j == 5 ? 240.0 : 208.0;
    });
    quiet([&] { v->time_shift_map(other, 100.0f, 300.0f, "shift", "max_corr"); });
    Array_Float_2D& shift = layer(*v, "shift");
    Array_Float_2D& correlation = layer(*v, "max_corr");
    // All cells are expected near 8 ms, the common delay, even (5, 5), where the event is 40 ms
    // late, and (0, 0), which has no pair of traces. The layer thus holds the trend and not the
    // raw shift of each trace.
    for (int32_t i = 0; i < 12; ++i)
        for (int32_t j = 0; j < 12; ++j) EXPECT_NEAR(shift.get(i, j), 8.0, 1.0) << i << "," << j;
    EXPECT_GT(correlation.get(3, 3), 0.95f);
    EXPECT_GT(correlation.get(5, 5), 0.5f);  // the raw coefficient of the outlier
    EXPECT_EQ(correlation.get(0, 0), 0.0f);  // no pair of traces

    // Another geometry changes nothing.
    const auto skewedGrid = std::make_shared<Grid3D>();
    for (int32_t il = 1; il <= 12; ++il)
        for (int32_t xl = 1; xl <= 12; ++xl) skewedGrid->add_cell(il, xl, 0, 0, 1100.0 + 25.0 * il, 5000.0 + 25.0 * xl, 0, 0);
    quiet([&] { skewedGrid->fold_from_segy(); });
    // Its event at 230 ms would give a shift of 30, so a value still near 8 shows that the earlier
    // result was kept.
    const auto skewed = waveletVolume(skewedGrid, 100, 4.0, [](int32_t, int32_t) { return 230.0; });
    quiet([&] { v->time_shift_map(skewed, 100.0f, 300.0f, "shift", "max_corr"); });
    EXPECT_NEAR(shift.get(3, 3), 8.0, 1.0);
    // Without another volume the layer is still created, holding zeros; layer() would throw if it
    // were missing.
    quiet([&] { v->time_shift_map(nullptr, 100.0f, 300.0f, "shift2", "corr2"); });
    EXPECT_EQ(layer(*v, "shift2").max(), 0.0f);
}

TEST(SimpleVolumeMaps, SpectrumAveragesTheTracesAroundALocation)
{
    // 2 ms, 500 samples; trace (i, j): amplitude (1 + i + j) at 62.5 Hz
    // (bin 8 of 64) plus a weaker 125 Hz.
    auto grid = latticeGrid(1, 9, 1, 9);
    auto v = std::make_shared<SimpleVolume>(grid, 0.0, 500, 2.0);
    for (int32_t i = 0; i < 9; ++i)
        for (int32_t j = 0; j < 9; ++j) {
            auto t = std::make_shared<Array_Float_1D>(500);
            for (int k = 0; k < 500; ++k)
                t->m_data[k] = float((1 + i + j) * (std::sin(2 * M_PI * 62.5 * k * 0.002) +
                                                   0.3 * std::cos(2 * M_PI * 125.0 * k * 0.002 + i)));
            v->set_trace(1 + i, 1 + j, t, Hdr::Data);
        }
    v->m_currentVolume = v->volume(Hdr::Data);
    // Inline and crossline 5 with a radius of 2 cover cells 2 to 6 both ways, 25 traces. The 100
    // ms window is 50 samples, extended to 64 for the transform, so a bin is 1 / (64 * 0.002 s) =
    // 7.8125 Hz wide. The centre, 300 ms, is sample 150, and half a window earlier is 125.
    v->spectrum(5, 5, 2, 300.0f, 100.0f);
    EXPECT_EQ(v->m_spectrumSamples, 50);
    EXPECT_EQ(v->m_fftLength, 64);
    EXPECT_FLOAT_EQ(v->m_frequencyStep, 7.8125f);
    EXPECT_EQ(v->m_spectrumStart, 150 - 25);
    ASSERT_EQ(v->m_spectrum->length, 64u);

    // The same from a plain DFT of the stored traces.
    std::vector<double> sum(64, 0.0);
    std::vector<float> trace(500);
    for (int32_t i = 2; i <= 6; ++i)
        for (int32_t j = 2; j <= 6; ++j) {
            v->m_currentVolume->get_trace(i, j, trace.data());
            for (int f = 0; f < 64; ++f) {
                std::complex<double> x = 0.0;
                // Only the 50 window samples are summed while the angle is divided by 64, which
                // equals padding the window with zeros.
                for (int k = 0; k < 50; ++k) x += double(trace[size_t(125 + k)]) * std::polar(1.0, 2 * M_PI * f * k / 64.0);
                // Magnitudes are added, not complex values, so traces with different phases cannot
                // cancel each other.
                sum[size_t(f)] += std::abs(x);
            }
        }
    const double largest = *std::max_element(sum.begin(), sum.end());
    for (int f = 0; f < 64; ++f) {
        // The spectrum is scaled to a largest value of 1 and held at 1e-6 or more, which keeps the
        // logarithm finite: the lowest decibel value is -120.
        const double want = std::max(1e-6, sum[size_t(f)] / largest);
        EXPECT_NEAR(v->m_spectrum->m_data[f], want, 1e-4) << f;
        EXPECT_NEAR(v->m_spectrumDb->m_data[f], 20.0 * std::log10(want), 1e-2) << f;
    }
    // Searches the lower half only, since the spectrum of a real signal is mirrored and bin 56 is
    // as high as bin 8.
    EXPECT_EQ(std::max_element(v->m_spectrum->m_data, v->m_spectrum->m_data + 32) - v->m_spectrum->m_data, 8);

    // A window longer than the trace is the trace; where there are no traces
    // everything stays zero.
    auto small = std::make_shared<SimpleVolume>(latticeGrid(1, 3, 1, 3), 0.0, 40, 2.0);
    auto t = std::make_shared<Array_Float_1D>(40);
    for (int k = 0; k < 40; ++k) t->m_data[k] = float(std::sin(0.7 * k));
    small->set_trace(2, 2, t, Hdr::Data);
    small->m_currentVolume = small->volume(Hdr::Data);
    // 1000 ms would be 500 samples, but the trace has 40, so the window shrinks to those and
    // starts at 0.
    small->spectrum(2, 2, 0, 40.0f, 1000.0f);
    EXPECT_EQ(small->m_spectrumSamples, 40);
    EXPECT_EQ(small->m_fftLength, 64);
    EXPECT_EQ(small->m_spectrumStart, 0);
    EXPECT_FLOAT_EQ(small->m_spectrum->max(), 1.0f);
    small->spectrum(30, 30, 1, 40.0f, 20.0f);
    EXPECT_EQ(small->m_fftLength, 16);
    EXPECT_EQ(small->m_spectrum->max(), 0.0f);
    EXPECT_EQ(small->m_spectrumDb->min(), 0.0f);
    EXPECT_EQ(small->m_spectrumSum->max(), 0.0f);
}
