// The stacked-volume comparison panels and the velocity volume viewer, side
// by side with their references in one run:
// - a time-slice redraw (two slices and the normalised difference) on
//   1000 x 1000 bins against memcpy of the two slices' bytes;
// - the windowed correlation of 500 x 500 cells at half width 19, summed
//   directly (1521 products a cell) and from summed-area tables (the form
//   the panel uses, checked equal to 1e-9 first);
// - Grid3D::clone of 1000 x 1000 with 10 float arrays against memcpy of the
//   arrays' bytes;
// - a toggle panel line change over 3 volumes of 1000 traces x 1000
//   samples with AGC, against Madagascar sfagc's rate on this machine
//   (1.87 s per 10^8 samples, a figure);
// - the horizon pick panel's load over 1000 x 1000 against a plain double
//   loop of the same difference;
// - one cursor move in the volume viewer (map and crossline section of a
//   cached 500 x 500 x 100 volume), target below 20 ms.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Velocity/velocity_ic.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Segy/svcw_pickwidget.h"
#include "qt/Segy/svcw_profiletogglewidget.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Segy/svcw_timeslicewidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Velocity/svcw_velocityprofilewidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Builds a grid from four corner points, with rows 1 to ni and columns 1 to nc at a spacing of 25.
// For ni = 500 the last row lies at x = 25 * 499 = 12475.
std::shared_ptr<Grid3D> gridOf(int32_t ni, int32_t nc)
{
    QuietStdout quiet;
    auto g = std::make_shared<Grid3D>();
    g->importCSV(4, {1, 1, ni, ni}, {1, nc, 1, nc}, {0, 0, 25.0 * (ni - 1), 25.0 * (ni - 1)},
                 {0, 25.0 * (nc - 1), 0, 25.0 * (nc - 1)});
    // The mask defaults to true, so the whole grid counts as live; redrawAgrees requires each cell
    // of the difference map to be valid.
    g->array_bool(Hdr::Valid, true);
    return g;
}

// Xorshift state shared by all the synthetic inputs. It must never be zero, because shifts and
// xors of zero stay zero. The values an input gets depend on which inputs were built before it.
uint32_t g_seed = 2463534242u;
float noise()
{
    // The three steps update the state in place and their order is part of the sequence. The
    // remainder 0 to 20000 then maps to -1 to 1 in steps of 0.0001, for example 15000 gives 0.5.
    g_seed ^= g_seed << 13;
    g_seed ^= g_seed >> 17;
    g_seed ^= g_seed << 5;
    return float(g_seed % 20001) / 10000.0f - 1.0f;
}

// A project of `count` volumes of ni x nc traces of `samples` samples.
std::shared_ptr<SVCW_SharedData> projectOf(int count, int32_t ni, int32_t nc, int32_t samples)
{
    auto p = std::make_shared<SVCW_SharedData>();
    p->m_grid = gridOf(ni, nc);
    auto trace = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(samples));
    for (int v = 0; v < count; ++v) {
        // Each volume gets its own clone of the project grid, so arrays kept per volume, such as
        // the picks horizonProject adds under the same names, stay apart. Samples start at 0 and
        // are 4 ms apart.
        auto volume = std::make_shared<SimpleVolume>(Grid3D::clone(p->m_grid), 0.0, samples, 4.0);
        auto data = volume->volume(Hdr::Data);
        for (int32_t i = 0; i < ni; ++i)
            for (int32_t j = 0; j < nc; ++j) {
                // The phase moves with i + j, so neighbouring traces differ, and by one radian per
                // volume, so two volumes do not differ by noise alone.
                for (int32_t k = 0; k < samples; ++k)
                    trace->m_data[k] = std::sin(0.07f * k + 0.01f * (i + j) + v) + 0.1f * noise();
                data->set_trace(i, j, trace->m_data);
            }
        volume->m_currentVolumeName = Hdr::Data;
        volume->m_currentVolume = data;
        // These four lists are parallel: entry v of each belongs to volume v, so they have to grow
        // together.
        p->m_volumeEnabled.push_back(true);
        p->m_segyFiles.push_back(std::make_shared<Segy>());
        p->m_dictionaries.push_back(std::make_shared<SegyDictionary>());
        p->m_volumes.push_back(volume);
    }
    return p;
}

// ---- time-slice redraw ------------------------------------------------------------

constexpr int32_t kSliceN = 1000;

struct SlicePanel {
    std::shared_ptr<SVCW_SharedData> project;
    std::unique_ptr<SVCW_TimeSliceWidget> panel;
};

// Built once, on the first call, and shared by the agreement check and the benchmark, so both work
// on the same data and panel settings. The first call creates a widget and therefore needs a live
// application.
SlicePanel& slicePanel()
{
    static SlicePanel s = [] {
        SlicePanel r;
        r.project = projectOf(2, kSliceN, kSliceN, 8);
        QuietStdout quiet;
        r.panel = std::make_unique<SVCW_TimeSliceWidget>(r.project);
        // Points the second entry at the second volume. redrawAgrees compares entry v with volume
        // v, so it relies on this choice.
        r.panel->m_entries[1]->m_combo->setCurrentIndex(1);
        r.panel->m_check_comparison->setChecked(true);
        // With samples every 4 ms from 0, 12 ms is sample 12 / 4 = 3. The constant k in
        // redrawAgrees has to follow if this text changes; 8 samples reach up to 28 ms.
        r.panel->m_edit_time->setText("12");
        return r;
    }();
    return s;
}

void BM_TimeSliceRedraw(benchmark::State& state)
{
    SlicePanel& s = slicePanel();
    for (auto _ : state) {
        QuietStdout quiet;
        s.panel->load_plots();
    }
    // An item is one map cell, counted once although a redraw fills two slices and their
    // difference.
    state.SetItemsProcessed(state.iterations() * int64_t(kSliceN) * kSliceN);
}
BENCHMARK(BM_TimeSliceRedraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_MemcpyTwoSlices(benchmark::State& state)
{
    const size_t n = size_t(kSliceN) * kSliceN;
    std::vector<float> a(n, 1.0f), b(n, 2.0f), to(n), to2(n);
    for (auto _ : state) {
        // Source and target buffers are allocated and filled before the loop, so only the copying
        // is timed: 4 bytes a cell, 4 MB per slice.
        std::memcpy(to.data(), a.data(), n * 4);
        std::memcpy(to2.data(), b.data(), n * 4);
        // Makes the compiler treat the copied bytes as observed; without it the copies could be
        // dropped as dead stores.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(n) * 8);
}
BENCHMARK(BM_MemcpyTwoSlices)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// The redraw's maps against the plain forms: each slice cell by cell
// through `value`, the difference map with its sums in one pass per slice;
// equal to the bit.
bool redrawAgrees()
{
    SlicePanel& s = slicePanel();
    {
        QuietStdout quiet;
        s.panel->load_plots();
    }
    const int32_t k = 3;  // 12 ms at 4 ms from 0
    std::vector<std::vector<float>> slices(2, std::vector<float>(size_t(kSliceN) * kSliceN));
    bool same = true;
    for (size_t v = 0; v < 2; ++v) {
        const auto& volume = s.project->m_volumes[v];
        // Fetches the slice that load_plots left in the volume's grid under the entry's name, so
        // the redraw above has to come first.
        const auto shown = volume->m_grid->array_float(s.panel->m_entries[v]->m_name, 0.0f);
        for (int32_t i = 0; i < kSliceN; ++i)
            for (int32_t j = 0; j < kSliceN; ++j) {
                const float x = volume->m_currentVolume->value(i, j, k);
                slices[v][size_t(i) * kSliceN + size_t(j)] = x;
                // Comparing bytes is stricter than ==, which would accept -0 for 0. After a first
                // mismatch the flag stays false, but the loop still fills the slices needed for
                // the sums below.
                same = same && std::memcmp(&x, &shown->m_data[i][j], 4) == 0;
            }
    }
    // The counts start at 0.00001, not 0, so the divisor for 1000000 cells is about 1000000.00001.
    // That offset reaches the means, and the comparison is bit for bit, so it cannot be rounded
    // away here. The order of summation matters for the same reason.
    double k1 = 0.00001, k2 = 0.00001, sum1 = 0.0, sum2 = 0.0;
    for (size_t c = 0; c < slices[0].size(); ++c) {
        k1 += 1.0;
        sum1 += slices[0][c];
        k2 += 1.0;
        sum2 += slices[1][c];
    }
    const double avg1 = sum1 / k1, avg2 = sum2 / k2;
    // The mean absolute deviations need the finished averages, hence a second pass over the
    // slices.
    double d1 = 0.0, d2 = 0.0;
    for (size_t c = 0; c < slices[0].size(); ++c) {
        d1 += std::fabs(slices[0][c] - avg1);
        d2 += std::fabs(slices[1][c] - avg2);
    }
    // Scales the second slice to the amplitude of the first: mean deviations of 0.6 and 0.3 give
    // 2. A constant second slice has d2 = 0 and takes 1, which avoids a division by zero.
    const float scalar = static_cast<float>(d2 > 0.0 ? (d1 / k1) / (d2 / k2) : 1.0);
    const auto grid = s.panel->m_entries[2]->m_renderable->m_grid;
    const auto analysis = grid->array_float("analysis", 0.0f);
    const auto valid = grid->array_bool(Hdr::Valid, false);
    for (int32_t i = 0; i < kSliceN; ++i)
        for (int32_t j = 0; j < kSliceN; ++j) {
            const size_t c = size_t(i) * kSliceN + size_t(j);
            // Each deviation is formed in double and narrowed to float before the scaling and the
            // subtraction. Narrowing only the final result could change the last bits and break
            // the equality.
            const float x = static_cast<float>(slices[0][c] - avg1) - static_cast<float>(slices[1][c] - avg2) * scalar;
            same = same && valid->m_data[i][j] && std::memcmp(&x, &analysis->m_data[i][j], 4) == 0;
        }
    std::printf("time-slice redraw: slices and difference map %s\n",
                same ? "equal to the plain forms, bit for bit" : "DIFFER from the plain forms");
    return same;
}

// ---- windowed correlation ------------------------------------------------------------

constexpr int32_t kXcN = 500, kXcHalfWidth = 19;

// Inputs for the correlation, with b as half of a plus independent noise, so the two are related
// but not proportional. The masks use different patterns, dropping about one cell in 23 and one in
// 29, so windows contain cells that are valid in one input only.
struct XcInput {
    Array_Float_2D a{kXcN, kXcN}, b{kXcN, kXcN};
    Array_Bool_2D va{kXcN, kXcN}, vb{kXcN, kXcN};
    SVCW_SlicePairing p;
    XcInput()
    {
        for (int32_t i = 0; i < kXcN; ++i)
            for (int32_t j = 0; j < kXcN; ++j) {
                a.set(i, j, noise() * 1000.0f);
                b.set(i, j, 0.5f * a.get(i, j) + noise() * 300.0f);
                va.set(i, j, (i * 7 + j * 3) % 23 != 0);
                vb.set(i, j, (i * 5 + j * 11) % 29 != 0);
            }
        // The pairing spans the whole of both arrays; r1 and c1 are 500, one past the last index.
        p.r0 = p.c0 = 0;
        p.r1 = p.c1 = kXcN;
    }
};

XcInput& xcInput()
{
    static XcInput x;
    return x;
}

// Runs either form on the same input, with `summed` choosing the tables. The output vectors live
// outside the loop, so later iterations can reuse their storage.
void xcRun(benchmark::State& state, bool summed)
{
    XcInput& x = xcInput();
    std::vector<double> out;
    std::vector<uint8_t> ok;
    for (auto _ : state) {
        SVCW_TimeSliceWidget::windowed_correlation(x.a, x.va, x.b, x.vb, x.p, kXcHalfWidth, summed, out, ok);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kXcN) * kXcN);
}

void BM_CompareXC(benchmark::State& state) { xcRun(state, true); }
BENCHMARK(BM_CompareXC)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
void BM_CompareXC_DirectSums(benchmark::State& state) { xcRun(state, false); }
// The direct form handles up to 500 * 500 * 1521, about 380 million, products per call, so it is
// held to one iteration. Fixing the count also puts "iterations:1" into the benchmark's name,
// which main has to spell out.
BENCHMARK(BM_CompareXC_DirectSums)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// Both forms must first agree exactly on which cells have a result; only those cells are then
// compared.
bool xcAgree()
{
    XcInput& x = xcInput();
    std::vector<double> direct, summed;
    std::vector<uint8_t> okDirect, okSummed;
    SVCW_TimeSliceWidget::windowed_correlation(x.a, x.va, x.b, x.vb, x.p, kXcHalfWidth, false, direct, okDirect);
    SVCW_TimeSliceWidget::windowed_correlation(x.a, x.va, x.b, x.vb, x.p, kXcHalfWidth, true, summed, okSummed);
    if (okDirect != okSummed) return false;
    double worst = 0.0;
    // The divisor is at least 1, so values below 1 in size are judged by absolute error: 0.5 off
    // by 1e-10 counts as 1e-10, while 4 off by 4e-9 counts as 1e-9.
    for (size_t k = 0; k < direct.size(); ++k)
        if (okDirect[k]) worst = std::max(worst, std::fabs(summed[k] - direct[k]) / std::max(1.0, std::fabs(direct[k])));
    std::printf("windowed correlation: summed-area tables vs direct sums, largest relative difference %.3g\n", worst);
    return worst <= 1e-9;
}

// ---- grid clone -------------------------------------------------------------------------

std::shared_ptr<Grid3D> cloneSource()
{
    // The ten arrays need distinct names, A0 to A9, since the grid looks arrays up by name. The
    // count matches the factor 10 in both byte totals below.
    static std::shared_ptr<Grid3D> g = [] {
        auto grid = gridOf(1000, 1000);
        for (int n = 0; n < 10; ++n) grid->array_float("A" + std::to_string(n), float(n));
        return grid;
    }();
    return g;
}

void BM_GridClone(benchmark::State& state)
{
    const auto g = cloneSource();
    // The clone is a temporary that dies at the end of the statement, so each iteration times
    // allocation, copying and release. The memcpy reference reuses buffers that already exist.
    for (auto _ : state) benchmark::DoNotOptimize(Grid3D::clone(g).get());
    state.SetBytesProcessed(state.iterations() * int64_t(10) * 1000 * 1000 * 4);
}
BENCHMARK(BM_GridClone)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_MemcpyGridArrays(benchmark::State& state)
{
    const size_t n = size_t(1000) * 1000;
    // Ten separate allocations rather than one block, the counterpart of ten arrays in a grid.
    std::vector<std::vector<float>> from(10, std::vector<float>(n, 1.0f)), to(10, std::vector<float>(n));
    for (auto _ : state) {
        for (int k = 0; k < 10; ++k) std::memcpy(to[size_t(k)].data(), from[size_t(k)].data(), n * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(10) * int64_t(n) * 4);
}
BENCHMARK(BM_MemcpyGridArrays)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// ---- toggle line change ------------------------------------------------------------------

// The panels, each made by its benchmark's first run; dropped in the
// tear-down, while the application still lives.
struct Panels {
    std::unique_ptr<SVCW_ProfileToggleWidget> toggle;
    std::unique_ptr<SVCW_PickWidget> pick;
    std::unique_ptr<SVCW_VelocityProfileWidget> velocity;
};

// Left to itself, this static would be destroyed only after main returns. main's tear-down assigns
// an empty Panels instead, which deletes the widgets earlier.
Panels& panels()
{
    static Panels p;
    return p;
}

constexpr int32_t kToggleTraces = 1000, kToggleSamples = 1000, kToggleVolumes = 3;
// 18.7 ns a sample.
constexpr double kSfagcSecondsPerSample = 1.87 / 1e8;

void BM_ToggleLineChange(benchmark::State& state)
{
    static auto project = projectOf(kToggleVolumes, 2, kToggleTraces, kToggleSamples);
    auto& panel = panels().toggle;
    if (!panel) panel = [] {
        QuietStdout quiet;
        auto p = std::make_unique<SVCW_ProfileToggleWidget>(project, true, false);
        p->handle_message(4);
        p->m_chkAgc->setChecked(true);
        return p;
    }();
    int line = 1;
    for (auto _ : state) {
        // Alternates 2, 1, 2, and so on, so successive iterations of a run ask for different
        // lines.
        line = 3 - line;
        QuietStdout quiet;
        panel->m_lineRow.edit->setText(QString::number(line));
        panel->handle_text();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kToggleVolumes) * kToggleTraces * kToggleSamples);
}
BENCHMARK(BM_ToggleLineChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_SfagcFigure(benchmark::State& state)
{
    const double samples = double(kToggleVolumes) * kToggleTraces * kToggleSamples;
    // No work is done here; the iteration reports a computed time. 3 * 1000 * 1000 samples at 18.7
    // ns make 56.1 ms. This depends on UseManualTime in the registration.
    for (auto _ : state) state.SetIterationTime(samples * kSfagcSecondsPerSample);
    state.SetItemsProcessed(state.iterations() * int64_t(samples));
}
BENCHMARK(BM_SfagcFigure)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// ---- horizon difference ----------------------------------------------------------------------

constexpr int32_t kHorizonN = 1000;

// Two volumes that carry pick 1 as a value and a valid array in their own grids. Traces have just
// two samples, which keeps the set-up small. Values lie between 499 and 501, and both volumes drop
// the same cells, those where i + j is a multiple of 7.
std::shared_ptr<SVCW_SharedData> horizonProject()
{
    static auto p = [] {
        auto project = projectOf(2, kHorizonN, kHorizonN, 2);
        for (const auto& v : project->m_volumes) {
            auto value = v->m_grid->array_float(SimpleVolume::pick_name_value(1), -9999.0f);
            auto valid = v->m_grid->array_bool(SimpleVolume::pick_name_valid(1), false);
            for (int32_t i = 0; i < kHorizonN; ++i)
                for (int32_t j = 0; j < kHorizonN; ++j) {
                    value->set(i, j, 500.0f + noise());
                    valid->set(i, j, (i + j) % 7 != 0);
                }
        }
        return project;
    }();
    return p;
}

void BM_HorizonDifference(benchmark::State& state)
{
    auto& panel = panels().pick;
    if (!panel) panel = [] {
        QuietStdout quiet;
        auto p = std::make_unique<SVCW_PickWidget>(horizonProject());
        // Sets the second selector to the second volume, so that the difference is taken between
        // two different horizons.
        p->m_combo_volume2->setCurrentIndex(1);
        return p;
    }();
    for (auto _ : state) {
        StdoutToMemory quiet;
        panel->load_plots();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kHorizonN) * kHorizonN);
}
BENCHMARK(BM_HorizonDifference)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// The difference alone: plain arrays, the same masks and marker.
void BM_PlainDifferenceLoop(benchmark::State& state)
{
    const size_t n = size_t(kHorizonN) * kHorizonN;
    std::vector<double> a(n), b(n), d(n);
    std::vector<char> va(n), vb(n), ok(n);
    for (size_t k = 0; k < n; ++k) {
        a[k] = 500.0 + noise();
        b[k] = 500.0 + noise();
        // One cell in seven is invalid, the same share as in horizonProject.
        va[k] = vb[k] = (k % 7) != 0;
    }
    for (auto _ : state) {
        int64_t count = 0;
        for (size_t k = 0; k < n; ++k) {
            const bool both = va[k] && vb[k];
            d[k] = both ? a[k] - b[k] : -9999.0;
            ok[k] = both;
            // Adds 0 or 1 per cell, giving 857142 of the 1000000 cells. Passing the count to
            // DoNotOptimize keeps the compiler from removing it.
            count += both;
        }
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_PlainDifferenceLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// ---- volume viewer cursor move ---------------------------------------------------------------

void BM_VelocityProfileMove(benchmark::State& state)
{
    static auto project = [] {
        auto p = std::make_shared<SVCW_SharedData>();
        p->m_grid = gridOf(500, 500);
        QuietStdout quiet;
        auto picks = p->currentPickCollection();
        for (int32_t n = 0; n < 20; ++n) {
            auto l = picks->location_get(1 + (n * 7919) % 500, 1 + (n * 104729) % 500, 0);
            // Thirteen picks a location, with velocity rising from 1500 + n at time 0 to 3000 + n
            // at 3000.
            for (int t = 0; t <= 3000; t += 250) l->list_get("Velocity")->pick_add(t, 1500 + 0.5 * t + n, 0);
        }
        return p;
    }();
    auto& panel = panels().velocity;
    if (!panel) panel = [] {
        QuietStdout quiet;
        auto v = std::make_unique<SVCW_VelocityProfileWidget>(project);
        // The attribute and both tracking boxes are set before load_plots, so the volume is
        // interpolated for this attribute outside the timed loop and the moves work from the
        // cached result.
        v->m_cbAttribute->selectText("Velocity");
        v->m_chkTrackTime->setChecked(true);
        v->m_chkTrackLines->setChecked(true);
        v->load_plots();  // interpolates once: 500 x 500 x 100
        return v;
    }();
    double x = 100.0;
    for (auto _ : state) {
        // The cursor visits 107, 114, up to 401, then returns to 100, so the position differs on
        // each move.
        x = x > 400.0 ? 100.0 : x + 7.0;
        panel->m_inlineMove->WorldX = x;
        panel->m_inlineMove->WorldY = 1200.0 + x;
        QuietStdout quiet;
        // The handler is called directly with the panel's own event object, so no event loop delay
        // enters the timing.
        panel->handleInlineMouseMove(panel->m_inlineMove.get());
    }
}
BENCHMARK(BM_VelocityProfileMove)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    std::string root;
    // These suffixes must match the names the benchmark library builds from the registrations
    // above. Changing Repetitions, Iterations or UseRealTime there means changing them here, or
    // the ratios will not find their figures.
    const std::string rep = "/repeats:3/real_time";
    const std::string once = "/iterations:1/repeats:3/real_time";
    const auto figures = [&](const RatioReporter& r) {
        const double move = r.seconds("BM_VelocityProfileMove" + rep);
        // Prints only for a positive time, converted from seconds to milliseconds: 0.012 shows as
        // 12.00 ms.
        if (move > 0) std::printf("  volume viewer cursor move: %.2f ms (target below 20 ms)\n", move * 1e3);
    };
    // Each entry holds a label, the measured benchmark and its reference. The agreement checks are
    // passed as a callback because redrawAgrees builds a widget; if it fails, && skips xcAgree.
    // The next callback empties the panels.
    return runOffscreenWithRatios<QApplication>(
        argc, argv, root,
        {{"time-slice redraw vs memcpy of the two slices", "BM_TimeSliceRedraw" + rep, "BM_MemcpyTwoSlices" + rep},
         {"windowed correlation, direct sums vs summed-area tables", "BM_CompareXC_DirectSums" + once,
          "BM_CompareXC" + rep},
         {"Grid3D::clone vs memcpy of its arrays", "BM_GridClone" + rep, "BM_MemcpyGridArrays" + rep},
         {"toggle line change with AGC vs sfagc's rate (figure)", "BM_ToggleLineChange" + rep,
          "BM_SfagcFigure/iterations:1/manual_time"},
         {"horizon pick load vs a plain difference loop", "BM_HorizonDifference" + rep,
          "BM_PlainDifferenceLoop" + rep}},
        [] { return redrawAgrees() && xcAgree(); }, [] { panels() = Panels(); }, figures);
}
