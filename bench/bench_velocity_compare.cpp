// The velocity comparison window's work: converting a volume onto another
// grid, travel-time maps, the section panel's travel times per cursor move
// and reading imported vertical profiles, each beside a plain pass over the
// same samples or text.

#include "bench/ratioreporter.h"
#include "data/Seismic/compressedvolume.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/partial3d_short.h"
#include "data/VNS/tomovns.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "qt/Velocity/vcw_profilewidget.h"
#include "qt/Velocity/vcw_shareddata.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Makes a grid with nodes 25 apart from three corner points: the origin, the far end of the
// inlines and the far end of the crosslines. For 300 inlines the second lies at 25 * 299 = 7475.
std::shared_ptr<Grid3D> grid(int32_t inlines, int32_t crosslines)
{
    auto g = std::make_shared<Grid3D>();
    std::ostringstream quiet;
    // Standard output goes to a local buffer during the import, so its messages stay out of the
    // benchmark's table. The old buffer must be back before the local one is destroyed, or
    // std::cout would write into a dead object.
    auto* old = std::cout.rdbuf(quiet.rdbuf());
    g->importCSV(3, {1, inlines, 1}, {1, 1, crosslines}, {0.0, 25.0 * (inlines - 1), 0.0},
                 {0.0, 0.0, 25.0 * (crosslines - 1)});
    std::cout.rdbuf(old);
    return g;
}

// Linear in all three indexes, for example 1500 + 10 + 3 = 1513 at node 10, 20 and sample 5.
// Linear interpolation between samples is thus exact but for rounding.
float velocity(int32_t i, int32_t j, int32_t k) { return 1500.0f + 2.0f * k + 0.1f * float(i + j); }

// A velocity volume on an inlines x crosslines grid, every node filled, the
// surface 20 below the top.
std::shared_ptr<CompressedVolume> volume(int32_t inlines, int32_t crosslines, int32_t samples, double top)
{
    auto v = std::make_shared<CompressedVolume>(grid(inlines, crosslines), top, 2.0, samples);
    auto data = v->volume(Hdr::Data);
    auto valid = v->m_grid->array_bool(Hdr::Valid, false);
    auto surface = v->m_grid->array_float(Hdr::Elevation, 0.0f);
    std::vector<float> t(static_cast<size_t>(samples));
    for (int32_t i = 0; i < inlines; ++i)
        for (int32_t j = 0; j < crosslines; ++j) {
            for (int32_t k = 0; k < samples; ++k) t[size_t(k)] = velocity(i, j, k);
            data->set_trace(i, j, t.data());
            valid->set(i, j, true);
            // Elevations fall with the sample index at an interval of 2, so a surface 20 below the
            // top lies at sample 10 and the first ten samples are above it.
            surface->set(i, j, float(top - 20.0));
        }
    return v;
}

// ---- conversion -------------------------------------------------------------------------

constexpr int32_t kSide = 300;
// The conversion works on 300 * 300 * 500 = 45 million samples.
constexpr int32_t kDeep = 500;

const std::shared_ptr<CompressedVolume>& convertSource()
{
    static const auto v = volume(kSide, kSide, kDeep, 1000.0);
    return v;
}

const std::shared_ptr<CompressedVolume>& convertTarget()
{
    static const auto v = [] {
        // The top is 1 lower than the source's 1000 with the same interval of 2, so target sample
        // k falls at source position k + 0.5. No sample can simply be copied; each one has to be
        // interpolated.
        auto c = std::make_shared<CompressedVolume>(grid(kSide, kSide), 999.0, 2.0, kDeep);
        // The target gets no traces; only its nodes are marked valid, as those of the source are.
        c->m_grid->array_bool(Hdr::Valid, false)->fill(true);
        return c;
    }();
    return v;
}

void BM_VolumeConversion(benchmark::State& state)
{
    std::ostringstream quiet;
    for (auto _ : state) {
        auto* old = std::cout.rdbuf(quiet.rdbuf());
        auto out = convertSource()->conversion(convertTarget());
        std::cout.rdbuf(old);
        // Drops the text captured in this pass, so the buffer does not grow from one iteration to
        // the next.
        quiet.str("");
        benchmark::DoNotOptimize(out.get());
    }
}
// The fixed count becomes part of the name, BM_VolumeConversion/iterations:2, which the table in
// main has to repeat.
BENCHMARK(BM_VolumeConversion)->Unit(benchmark::kMillisecond)->Iterations(2);

// Every trace read, moved half a sample by linear interpolation and stored in
// a new volume of the same grid.
void BM_VolumeConversionStreaming(benchmark::State& state)
{
    const auto& from = convertSource();
    std::vector<float> in(kDeep), out(kDeep);
    for (auto _ : state) {
        // A new volume is made in each pass, inside the timing, because the conversion it is
        // compared with also returns a new one.
        auto onto = std::make_shared<CompressedVolume>(from->m_grid, 999.0, 2.0, kDeep);
        auto data = onto->volume(Hdr::Data);
        auto source = from->data();
        for (int32_t i = 0; i < kSide; ++i)
            for (int32_t j = 0; j < kSide; ++j) {
                source->get_trace(i, j, in.data());
                // The mean of two neighbours is the value half a sample down: 1500 and 1502 at
                // node 0, 0 give 1501. The last sample has no successor and is copied as it is.
                for (int32_t k = 0; k + 1 < kDeep; ++k) out[size_t(k)] = 0.5f * (in[size_t(k)] + in[size_t(k + 1)]);
                out[kDeep - 1] = in[kDeep - 1];
                data->set_trace(i, j, out.data());
            }
        benchmark::DoNotOptimize(data.get());
    }
}
BENCHMARK(BM_VolumeConversionStreaming)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- travel-time map ---------------------------------------------------------------------

constexpr int32_t kMapSide = 1000;
// Thirty samples from 100 down at an interval of 2 reach elevation 42, which covers the 30 below
// the surface at 80 that the maps integrate.
constexpr int32_t kMapSamples = 30;

const std::shared_ptr<CompressedVolume>& mapVolume()
{
    static const auto v = volume(kMapSide, kMapSide, kMapSamples, 100.0);
    return v;
}

void BM_MapTravelTimeToDepth(benchmark::State& state)
{
    const auto& v = mapVolume();
    for (auto _ : state) benchmark::DoNotOptimize(v->map_time_to_depth(30.0, "TD1", "TD_OK1"));
}
BENCHMARK(BM_MapTravelTimeToDepth)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same 99-term sum over plain float traces.
void BM_MapTravelTimeToDepthPlain(benchmark::State& state)
{
    // Static because the library may call a benchmark function more than once; the 30 million
    // floats are then filled a single time, outside the loop.
    static const std::vector<float> traces = [] {
        std::vector<float> t(size_t(kMapSide) * kMapSide * kMapSamples);
        for (int32_t i = 0; i < kMapSide; ++i)
            for (int32_t j = 0; j < kMapSide; ++j)
                for (int32_t k = 0; k < kMapSamples; ++k)
                    t[(size_t(i) * kMapSide + j) * kMapSamples + k] = velocity(i, j, k);
        return t;
    }();
    std::vector<float> out(size_t(kMapSide) * kMapSide);
    const double top = 100.0, dz = 2.0, depth = 30.0, surface = 80.0;
    for (auto _ : state) {
        for (size_t n = 0; n < out.size(); ++n) {
            const float* tr = &traces[n * kMapSamples];
            // Interpolates the velocity at an elevation. Above the top the first sample is held
            // and from sample 29 on the last, which keeps tr[k + 1] inside the trace. Elevation 80
            // is position 10 and gives 1520 at node 0, elevation 50 is position 25 and gives 1550.
            const auto at = [&](double e) {
                double s = (top - e) / dz;
                if (s <= 0.0) return double(tr[0]);
                if (s >= kMapSamples - 1) return double(tr[kMapSamples - 1]);
                const int32_t k = int32_t(s);
                const double f = s - k;
                return tr[k] * (1.0 - f) + tr[k + 1] * f;
            };
            double sum = 0.0, previous = at(surface);
            // A hundred points make 99 steps of 30 / 99 = 0.303, each divided by the mean velocity
            // of its two ends. Between 1520 and 1550 that sums to about 0.0195 s, stored as 19.5
            // ms.
            for (int32_t k = 1; k < 100; ++k) {
                const double v = at(surface - k * depth / 99.0);
                sum += (depth / 99.0) / ((previous + v) * 0.5);
                // The lower end of one step is the upper end of the next, so each elevation is
                // interpolated only once.
                previous = v;
            }
            out[n] = float(1000.0 * sum);
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MapTravelTimeToDepthPlain)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- section travel times per cursor move -------------------------------------------------------

void BM_SectionTravelTimes(benchmark::State& state)
{
    // Static, so that repeated calls of the function with other iteration counts do not build the
    // two volumes again.
    static const auto a = volume(3, 1000, 500, 1000.0);
    static const auto b = volume(3, 1000, 500, 1000.0);
    for (auto _ : state) {
        for (const auto& v : {a, b}) {
            // The cut has to come first: the travel times are worked out from the volume's
            // m_inline_ members, which belong to the section last taken. Elevation 500 lies at
            // sample 250, well inside the 500 samples.
            v->section_at_inline(2);
            auto t = VCW_ProfileWidget::travel_times_to_elevation(500.0, v->m_first, v->m_interval,
                                                                  v->m_inline_surface, v->m_inline_values,
                                                                  v->m_inline_columns);
            benchmark::DoNotOptimize(t.data());
        }
    }
}
BENCHMARK(BM_SectionTravelTimes)->Unit(benchmark::kMillisecond);

// The sections alone: the share of the volume's own cut.
void BM_SectionCutOnly(benchmark::State& state)
{
    static const auto a = volume(3, 1000, 500, 1000.0);
    // One volume is cut here but two per pass in BM_SectionTravelTimes, so this time counts twice
    // when the share of the cut is worked out.
    for (auto _ : state) benchmark::DoNotOptimize(a->section_at_inline(2));
}
BENCHMARK(BM_SectionCutOnly)->Unit(benchmark::kMillisecond);

// ---- model resampling ---------------------------------------------------------------------

constexpr int32_t kNodes = 200;
constexpr int32_t kLevels = 100;
// Samples 10 apart from 1000 reach -10, while the deepest of the 100 levels is at 10. The last two
// samples thus lie below the model and exercise the case outside it.
constexpr int32_t kResampled = 102;

float modelVelocity(int32_t i, int32_t j, int32_t l) { return 1200.0f + 15.0f * l + 0.2f * float(i + j); }

// A VNS model of 200 x 200 x 100 nodes, levels 10 apart below a surface of 1000.
const std::shared_ptr<TomoVNS>& vnsModel()
{
    static const std::shared_ptr<TomoVNS> model = [] {
        auto grid = std::make_shared<ModelGrid>();
        grid->setup(0.0, 0.0, 25.0, 0.0, kNodes, kNodes);
        auto depths = std::make_shared<Array_Float_1D>(uint64_t(kLevels));
        // Depths count downwards from the surface, 0 to 990; BM_ModelResamplePlain holds the same
        // levels as elevations, 1000 to 10.
        for (int32_t l = 0; l < kLevels; ++l) depths->set(l, 10.0f * l);
        auto surface = std::make_shared<Array_Float_2D>(kNodes, kNodes);
        surface->fill(1000.0f);
        std::ostringstream quiet;
        auto* old = std::cout.rdbuf(quiet.rdbuf());
        auto m = std::make_shared<TomoVNS>(grid, depths, surface);
        // The model keeps slowness; its velocity is 1000 over it.
        auto slowness = m->threeD_Get(Hdr::Slowness);
        for (int32_t i = 0; i < kNodes; ++i)
            for (int32_t j = 0; j < kNodes; ++j) {
                float* column = slowness->trace_pointer(i, j);
                // A velocity of 1200 is stored as 0.8333. The division undoes the one made when
                // velocities are taken from the model, so both resampling benchmarks work on the
                // same values.
                for (int32_t l = 0; l < kLevels; ++l) column[l] = 1000.0f / modelVelocity(i, j, l);
            }
        std::cout.rdbuf(old);
        return m;
    }();
    return model;
}

void BM_ModelResample(benchmark::State& state)
{
    // Fetched before the loop, so building the model is not part of the timing.
    const auto& model = vnsModel();
    std::ostringstream quiet;
    for (auto _ : state) {
        auto* old = std::cout.rdbuf(quiet.rdbuf());
        auto v = std::make_shared<CompressedVolume>(model, 1000.0, 10.0, kResampled);
        std::cout.rdbuf(old);
        // A conversion that fails or has the wrong size is reported as an error, so that quick,
        // empty work cannot pass for a good time.
        if (!v->m_valid || v->m_n1 != kNodes) state.SkipWithError("the model gave no volume");
        quiet.str("");
        benchmark::DoNotOptimize(v.get());
    }
}
BENCHMARK(BM_ModelResample)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same bracket interpolation over plain float columns.
void BM_ModelResamplePlain(benchmark::State& state)
{
    static const std::vector<float> v = [] {
        std::vector<float> out(size_t(kNodes) * kNodes * kLevels);
        for (int32_t i = 0; i < kNodes; ++i)
            for (int32_t j = 0; j < kNodes; ++j)
                for (int32_t l = 0; l < kLevels; ++l) out[(size_t(i) * kNodes + j) * kLevels + l] = modelVelocity(i, j, l);
        return out;
    }();
    std::vector<float> z(kLevels);
    for (int32_t l = 0; l < kLevels; ++l) z[size_t(l)] = 1000.0f - 10.0f * l;
    std::vector<float> out(size_t(kNodes) * kNodes * kResampled);
    for (auto _ : state) {
        for (size_t n = 0; n < size_t(kNodes) * kNodes; ++n) {
            const float* col = &v[n * kLevels];
            for (int32_t s = 0; s < kResampled; ++s) {
                const double g = 1000.0 - s * 10.0;
                // The value for samples outside the levels: the deepest velocity at or below the
                // last level, otherwise the first. Samples at 0 and -10 keep it, as no bracket
                // below contains them.
                double h = z[kLevels - 1] >= g ? col[kLevels - 1] : col[0];
                // All brackets are tried with no early exit, and a sample right on a level matches
                // two of them. The later one wins with the same value: elevation 990 gives col[1]
                // from bracket 0 with weight 1 and from bracket 1 with weight 0.
                for (int32_t l = 0; l + 1 < kLevels; ++l) {
                    if (!(z[size_t(l)] >= g && g >= z[size_t(l + 1)])) continue;
                    const double span = double(z[size_t(l)]) - z[size_t(l + 1)];
                    // Two levels at the same elevation would make the span zero; the upper value
                    // is then taken without dividing.
                    h = span > 0.0 ? col[l] + (col[l + 1] - col[l]) * (z[size_t(l)] - g) / span : col[l];
                }
                out[n * kResampled + size_t(s)] = float(h);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ModelResamplePlain)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- profile files ---------------------------------------------------------------------------

const std::vector<std::string>& profileLines()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        char text[64];
        for (int n = 0; n < 100000; ++n) {
            // Every tenth line opens a profile and nine lines of two numbers follow, which makes
            // 10,000 profiles. For n = 10 the text is P10,1010.5,2010.25,300 and for n = 11 it is
            // 10,1511.5.
            if (n % 10 == 0)
                std::snprintf(text, sizeof text, "P%d,%d.5,%d.25,%d", n, 1000 + n, 2000 + n, 300);
            else
                std::snprintf(text, sizeof text, "%d,%d.5", n % 10 * 10, 1500 + n % 997);
            out.emplace_back(text);
        }
        return out;
    }();
    return lines;
}

void BM_LoadProfiles(benchmark::State& state)
{
    VCW_SharedData data;
    for (auto _ : state) {
        data.load_profile_lines(profileLines());
        benchmark::DoNotOptimize(data.m_profiles.size());
    }
}
BENCHMARK(BM_LoadProfiles)->Unit(benchmark::kMillisecond);

void BM_LoadProfilesFromChars(benchmark::State& state)
{
    // A lower bound for the reading: it splits at the commas and adds up the numbers, but stores
    // no profile.
    for (auto _ : state) {
        double sum = 0.0;
        for (const auto& line : profileLines()) {
            const char* p = line.data();
            const char* end = p + line.size();
            while (p < end) {
                double v = 0.0;
                auto r = std::from_chars(p, end, v);
                // A field such as P10 is no number: from_chars reports an error and leaves its
                // pointer at the start of the field, so nothing is added.
                if (r.ec == std::errc()) sum += v;
                p = r.ptr;
                while (p < end && *p != ',') ++p;
                // Stepping over the comma moves the loop on even after a field that could not be
                // read; without it the same comma would be met for ever. The last field has none
                // and ends the line.
                if (p < end) ++p;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_LoadProfilesFromChars)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    interleaveRepetitions(argc, argv);
    // The names include the fixed iteration counts, so a changed Iterations call must be carried
    // over here. The two section benchmarks have no plain counterpart and are left out of the
    // ratios.
    return runWithRatios(argc, argv,
                         {
                             {"conversion 300 x 300 x 500 vs a streaming pass (goal within 5x)",
                              "BM_VolumeConversion/iterations:2", "BM_VolumeConversionStreaming/iterations:2"},
                             {"travel time to depth, 1000 x 1000 nodes, vs a plain loop (goal 1.5x)",
                              "BM_MapTravelTimeToDepth/iterations:3", "BM_MapTravelTimeToDepthPlain/iterations:3"},
                             {"VNS model 200 x 200 x 100 resampled to 102 samples vs a plain loop",
                              "BM_ModelResample/iterations:3", "BM_ModelResamplePlain/iterations:3"},
                             {"profile file of 1e5 lines vs std::from_chars (goal 3x)", "BM_LoadProfiles",
                              "BM_LoadProfilesFromChars"},
                         });
}
