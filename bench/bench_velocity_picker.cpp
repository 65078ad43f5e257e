// The velocity picker panel's heavy steps side by side with what they are
// compared with:
// - the velocity column (160 trials of moveout and semblance on a gather of
//   240 traces x 1000 samples at 4 ms) against the same engine calls made
//   directly, which shows the column's own share; Seismic Unix's suvelan is
//   not packaged, so its published rate on this class of machine (0.31 s per
//   CMP at 100 velocities, 0.496 s scaled to 160) is printed beside it;
// - PR_VIC_Semblance of 160 x 1000 cells into 1200 x 900 pixels against a
//   plain fillRect loop of the same cells;
// - the basemap's pick map of 500 x 500 cells from 200 locations against a
//   plain double loop of the same weights;
// - a pick version of 500 locations x 3 kinds x 20 picks saved against a raw
//   write of the same bytes, and against the same bytes written to a
//   temporary sibling, synced and renamed over the file, as a whole-file
//   save of a record other processes read must do;
// - a comparison project of two volumes saved and loaded back against
//   memcpy of the volumes' bytes (the volumes are 100 x 100 x 1000 samples
//   here, a ninth of the 300 x 300 x 1000 of a field survey, to keep the
//   program's memory small);
// - the horizon analysis of one bin with a 3 x 3 patch (bins per second)
//   against a full velocity semblance panel of the same nine gathers.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Seismic/partial3d_base.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Velocity/moveout.h"
#include "data/Velocity/semblance.h"
#include "data/Velocity/velocity_ic.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Velocity/pr_vic.h"
#include "qt/Velocity/svcw_velocitypickerwidget_column.h"
#include "qt/Velocity/svcw_velocitypickerwidget.h"
#include "qt/Velocity/svcw_velocityshareddata.h"
#include "tests/qt/Velocity/cmp_hyperbola_testing.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Tarnwick;

namespace {

// The farthest trace lies at 6025 m, where the event arrives at about 2539 ms, so the hyperbola
// stays inside the 3996 ms record on every trace.
constexpr int kTraces = 240;
constexpr int kSamples = 1000;
constexpr float kDigi = 4.0f;

// One CMP gather: a hyperbola at 800 ms and 2500 m/s over offsets 50 .. 6000 m.
std::shared_ptr<Gather> cmpGather()
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, kDigi, kSamples);
    const int32_t offset = g->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
    // Every trace gets inline 1, the same inline that ColumnSetup selects as the current location.
    const int32_t inl = g->headerIndexAdd(Hdr::Trace, Hdr::Inline, 6);
    std::vector<float> s(kSamples);
    for (int i = 0; i < kTraces; ++i) {
        const double x = 50.0 + i * 25.0;
        // Times are in milliseconds, hence the 1e6. At x = 3000 m the delay is 1200 ms and t is
        // the root of 640000 + 1440000, about 1442 ms.
        const double t = std::sqrt(800.0 * 800.0 + 1e6 * x * x / (2500.0 * 2500.0));
        for (int k = 0; k < kSamples; ++k) {
            const double a = M_PI * 25.0 * (k * kDigi - t) / 1000.0;
            // A 25 Hz Ricker wavelet with its peak of 1 at t, plus a repeatable ripple of 0 to
            // 0.04 computed from the indices.
            s[static_cast<size_t>(k)] = static_cast<float>((1 - 2 * a * a) * std::exp(-a * a)) + 0.01f * ((k * 7 + i) % 5);
        }
        auto trace = g->getTrace(i, true);
        trace->setHeader(offset, x);
        trace->setHeader(inl, 1);
        trace->setSamples(kSamples, s.data(), true);
    }
    return g;
}

// A velocity column on its own, without the surrounding picker widget. The column works on the
// same project and state objects that the struct holds, so a benchmark can read results from state
// after a compute. The plots object is held by a raw pointer and belongs to this struct.
struct ColumnSetup {
    ColumnSetup()
        : project(std::make_shared<SVCW_SharedData>()),
          state(std::make_shared<SVCW_VelocitySharedData>()),
          plots(new Painter_VerticalWidgets(3, 80, false))
    {
        // The gather and its sampling go into the shared state together and must agree, since both
        // come from the same constants.
        state->m_gather = cmpGather();
        state->m_sample_interval = kDigi;
        state->m_sample_count = kSamples;
        project->currentPickCollection()->location_select(1, 1, 1);
        column = std::make_shared<SVCW_VelocityPickerWidget_Column>(1, project, state, plots);
        // With eta off the column's trials depend on velocity alone, like the plain apply_v calls
        // they are compared with.
        column->m_chkApplyEta->setChecked(false);
    }
    ~ColumnSetup() { delete plots; }
    std::shared_ptr<SVCW_SharedData> project;
    std::shared_ptr<SVCW_VelocitySharedData> state;
    Painter_VerticalWidgets* plots;
    std::shared_ptr<SVCW_VelocityPickerWidget_Column> column;
};

void BM_VelocityColumnCompute(benchmark::State& state)
{
    // The setup is built anew each time the library enters the function, but outside the timed
    // loop.
    ColumnSetup setup;
    QuietStdout quiet;
    for (auto _ : state) setup.column->compute();
    // Reads one cell of the panel that compute leaves in the shared state, so the result counts as
    // used.
    benchmark::DoNotOptimize(setup.state->m_vel_semblance->m_data[0][0]);
}

// The same 160 trials made straight on the engine.
void BM_VelocityColumnEngine(benchmark::State& state)
{
    auto gather = cmpGather();
    auto moveout = std::make_shared<Moveout_Array>(0.0f, kDigi, kSamples);
    Semblance semblance(0.0f, kDigi, kSamples);
    auto panel = std::make_shared<Array_Float_2D>(160, kSamples);
    for (auto _ : state) {
        for (int t = 0; t < 160; ++t) {
            // The velocities go from 1000 at t = 0 to 20000 at t = 159, in steps of about 119.5.
            // The painting benchmarks use the same axis.
            moveout->apply_v(gather, 30.0f, static_cast<float>(1000.0 + t * 19000.0 / 159.0));
            // Must follow apply_v, whose moveout supplies the offset limit, and come before
            // compute, which works under it.
            semblance.offset_limit_set(moveout->m_maxOffset);
            const auto c = semblance.compute(moveout, 17, 0.0f);
            // Each trial's semblance trace fills its own row, so an iteration ends with a whole
            // 160 x 1000 panel, not just the last trace.
            std::memcpy(panel->m_data[t], c->m_data, sizeof(float) * kSamples);
        }
        benchmark::DoNotOptimize(panel->m_data[0][0]);
    }
}

// The X range leaves 100 on each side of the 1000 to 20000 velocity axis, and the Y range one 4 ms
// sample on each side of 0 to 3996. computeTransform comes last because the scale and origin
// depend on the ranges and the size set before it.
std::shared_ptr<Viewport2D> semblanceView()
{
    auto v = std::make_shared<Viewport2D>();
    v->setScaleMethod(Viewport2D_Down);
    v->setBaseX(900, 20100);
    v->setBaseY(-4, 4000);
    v->setSize(1200, 900);
    v->computeTransform();
    return v;
}

std::shared_ptr<Array_Float_2D> semblancePanel()
{
    auto a = std::make_shared<Array_Float_2D>(160, kSamples);
    // The values repeat in steps of 0.01 from 0 to 0.99, inside the 0 to 1 colour range; i = 10
    // and j = 20 give 130 % 100, so 0.30. Neighbouring cells differ, so the colour changes from
    // one cell to the next.
    for (int i = 0; i < 160; ++i)
        for (int j = 0; j < kSamples; ++j) a->m_data[i][j] = static_cast<float>((i * 7 + j * 3) % 100) / 100.0f;
    return a;
}

void BM_SemblancePanelPaint(benchmark::State& state)
{
    auto panel = semblancePanel();
    // The arguments place the cells: time starts at 0 with 4 ms steps, velocity at 1000 with steps
    // of 19000 / 159. They match the positions worked out by hand in the fillRect version.
    PR_VIC_Semblance r(panel, 0.0f, kDigi, 1000.0f, 19000.0f / 159.0f);
    auto v = semblanceView();
    auto c = std::make_shared<Painter_ColorArray>(91);
    c->m_locked = true;
    c->setRange(0, 1);
    QImage image(1200, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The painter lives for one iteration, so beginning and ending the painting is timed here
        // and in the fillRect loop alike.
        QPainter p(&image);
        r.pri_RenderBase(&p, v, c, 0);
    }
}

void BM_SemblancePanelFillRect(benchmark::State& state)
{
    auto panel = semblancePanel();
    auto v = semblanceView();
    auto c = std::make_shared<Painter_ColorArray>(91);
    c->m_locked = true;
    c->setRange(0, 1);
    const double dv = 19000.0 / 159.0;
    // Cell size in pixels, at least 1 so that a thin cell is still drawn. If the ranges fill the
    // 1200 x 900 view exactly, a column is 119.5 x 0.0625 = 7.47 pixels, giving 8, and a sample is
    // 0.9 pixels, giving 1.
    const int w = static_cast<int>(std::fabs(dv * v->m_sx) + 1), h = static_cast<int>(std::fabs(kDigi * v->m_sy)) + 1;
    QImage image(1200, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 160; ++i) {
            // Half the width is taken off to centre the cell on its velocity; the row below does
            // the same with time.
            const int left = static_cast<int>((i * dv + 1000.0) * v->m_sx + v->m_ox) - w / 2;
            for (int j = 0; j < kSamples; ++j) {
                const int top = static_cast<int>((j * kDigi) * v->m_sy + v->m_oy) - h / 2;
                // Called 160000 times per iteration, with a brush looked up for each cell.
                p.fillRect(left, top, w, h, c->brush(panel->m_data[i][j]));
            }
        }
    }
}

// Makes n x n cells numbered from 0 with coordinates 25 apart. fold_from_segy runs once, after all
// the cells have been added.
std::shared_ptr<Grid3D> squareGrid(int n)
{
    auto grid = std::make_shared<Grid3D>();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) grid->add_cell(i, j, 0, 0, 25.0 * i, 25.0 * j, 0, 0);
    QuietStdout quiet;
    grid->fold_from_segy();
    return grid;
}

std::shared_ptr<VIC_PickCollection> pickVersion(int locations, int picks, int spread)
{
    auto c = std::make_shared<VIC_PickCollection>();
    QuietStdout quiet;
    for (int l = 0; l < locations; ++l) {
        // The multipliers scatter the locations over the spread: for l = 20 and a spread of 500
        // the position is 240, 60. Both share no factor with 500, so the 200 locations of the
        // basemap get different inlines and crosslines. With a spread of 100000 the 500 locations
        // do not wrap at all.
        auto loc = c->location_get((l * 37) % spread, (l * 53) % spread, 0);
        // The three kinds receive the same numbers, whatever their names suggest; 500 locations
        // with 20 picks each make 30000 picks.
        for (const char* kind : {"Velocity", "Eta", "MaxOffset"})
            for (int p = 0; p < picks; ++p) loc->list_get(kind)->pick_add(100.0 * p, 1500.0 + 10 * p + l, 1.0);
    }
    return c;
}

void BM_BasemapPickMap(benchmark::State& state)
{
    auto grid = squareGrid(500);
    auto picks = pickVersion(200, 20, 500);
    // The slice time falls on a pick, p = 10, whose value at location l is 1600 + l.
    for (auto _ : state) picks->time_slice_to_grid("Velocity", 1000.0, grid, "100001");
}

void BM_BasemapPlainWeights(benchmark::State& state)
{
    auto picks = pickVersion(200, 20, 500);
    std::vector<double> values, li, lc;
    for (const auto& l : picks->m_locations) {
        // The values at 1000 ms are looked up before the timing, so the loop below measures the
        // weighting alone.
        values.push_back(l->list_get("Velocity")->value_at(1000.0));
        li.push_back(l->m_inline);
        lc.push_back(l->m_crossline);
    }
    auto out = std::make_shared<Array_Float_2D>(500, 500);
    for (auto _ : state) {
        for (int i = 0; i < 500; ++i)
            for (int j = 0; j < 500; ++j) {
                // The tiny starting weight rules out a division by zero and is far too small to
                // alter the result.
                double sum = 0, weights = 1e-20;
                for (size_t k = 0; k < values.size(); ++k) {
                    const double di = i - li[k], dc = j - lc[k];
                    // The weight is 1 at the location itself, 0.5 at a distance of 10 cells and
                    // 0.1 at 30. Each iteration computes 50 million of them, 250000 cells times
                    // 200 locations.
                    const double w = 100.0 / (di * di + dc * dc + 100.0);
                    sum += w * values[k];
                    weights += w;
                }
                out->m_data[i][j] = static_cast<float>(sum / weights);
            }
        benchmark::DoNotOptimize(out->m_data[0][0]);
    }
}

// Points to the object on main's stack. It is null until main sets it, and the benchmarks that
// write files dereference it without a test.
BenchDataRoot* g_root = nullptr;

void BM_PickVersionSave(benchmark::State& state)
{
    // The picks are built once, before the timing, so the loop measures the saving only.
    auto picks = pickVersion(500, 20, 100000);
    const RootPath path = VelmoraAppData::root_path_of(g_root->path() + "/Default");
    for (auto _ : state) VELMORA_SETUP(picks->save(path));
}

// The bytes the save writes: the serialised version in a Buffer made with
// 1000 bytes, whole (its allocated length, the zero tail included).
std::shared_ptr<Buffer> pickVersionBytes()
{
    auto picks = pickVersion(500, 20, 100000);
    auto buffer = std::make_shared<Buffer>(1000);
    picks->serialize(*buffer);
    return buffer;
}

void BM_PickVersionRawWrite(benchmark::State& state)
{
    const auto buffer = pickVersionBytes();
    const std::string path = g_root->path() + "/raw";
    for (auto _ : state) {
        // Opening, truncating and closing are timed with the write. Nothing asks for a sync, so
        // the bytes may still be in the system's cache when the iteration ends.
        QFile f(QString::fromStdString(path));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(reinterpret_cast<const char*>(buffer->data()), static_cast<qint64>(buffer->length()));
        f.close();
    }
}

// The same bytes as a whole-file save must write them: into a temporary
// sibling, synced to the disk, then renamed over the target.
void BM_PickVersionSyncedRenamedWrite(benchmark::State& state)
{
    const auto buffer = pickVersionBytes();
    const std::string path = g_root->path() + "/synced";
    // The temporary lies in the target's own directory, because rename replaces a file atomically
    // only within one file system.
    const std::string temporary = g_root->path() + "/.synced.tmp";
    for (auto _ : state) {
        // The rename at the end takes the temporary name away, so O_CREAT makes a new file in
        // every iteration.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        // The order below matters: fsync comes before rename, so the target's name does not point
        // to data that has yet to reach the disk.
        const ssize_t written = ::write(fd, buffer->data(), buffer->length());
        benchmark::DoNotOptimize(written);
        ::fsync(fd);
        ::close(fd);
        ::rename(temporary.c_str(), path.c_str());
    }
}

constexpr int kVolumeSide = 100;

std::shared_ptr<SVCW_SharedData> twoVolumeProject()
{
    auto project = std::make_shared<SVCW_SharedData>();
    // The project and both volumes each get a grid of their own, all with the same 100 x 100
    // geometry.
    project->m_grid = squareGrid(kVolumeSide);
    auto samples = std::make_shared<Array_Float_1D>(uint64_t(kSamples));
    // The amplitudes stay within 1000 either way, which fits the 16-bit samples assumed by
    // BM_ProjectMemcpy.
    for (int k = 0; k < kSamples; ++k) samples->m_data[k] = std::sin(k * 0.1f) * 1000.0f;
    for (int v = 0; v < 2; ++v) {
        auto volume = std::make_shared<SimpleVolume>(squareGrid(kVolumeSide), 0.0, kSamples, kDigi);
        // One trace is written to all 10000 cells, so a volume holds 10^7 samples although only
        // 1000 were computed.
        for (int i = 0; i < kVolumeSide; ++i)
            for (int j = 0; j < kVolumeSide; ++j) volume->set_trace(i, j, samples, Hdr::Data);
        // The four lists run in parallel, with entry v of each belonging to volume v, so they must
        // grow together.
        project->m_volumes.push_back(volume);
        project->m_segyFiles.push_back(std::make_shared<Segy>());
        project->m_dictionaries.push_back(std::make_shared<SegyDictionary>());
        project->m_volumeEnabled.push_back(true);
    }
    return project;
}

void BM_ProjectSaveLoad(benchmark::State& state)
{
    auto project = twoVolumeProject();
    const std::string text = g_root->path() + "/project";
    // Creates missing parents too and succeeds if the folder already exists, so the function can
    // be entered again.
    QDir().mkpath(QString::fromStdString(text));
    const RootPath folder = VelmoraAppData::root_path_of(text);
    project->m_pickVersionFolder = folder.child("VelocityPickVersions");
    QuietStdout quiet;
    for (auto _ : state) {
        VELMORA_SETUP(project->save(folder));
        // A fresh object receives each load, so constructing and destroying it is part of the
        // measured time.
        SVCW_SharedData back;
        back.load(folder);
        benchmark::DoNotOptimize(back.m_volumes.size());
    }
}

void BM_ProjectMemcpy(benchmark::State& state)
{
    // Two volumes of 10^7 samples at 2 bytes come to 40000000 bytes. Starting with size_t keeps
    // the whole product in that type.
    const size_t bytes = size_t(2) * kVolumeSide * kVolumeSide * kSamples * sizeof(int16_t);
    // Both vectors are filled here, so their memory has been touched before the timing begins.
    std::vector<char> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        // The second copy stands for the load, as the first does for the save.
        std::memcpy(a.data(), b.data(), bytes);
        benchmark::DoNotOptimize(a.data());
    }
}

// A picker panel on a CMP fixture of 3 x 3 bins with horizon 1 picked at
// 500 ms in the centre bin only.
struct HorizonSetup {
    // The steps depend on one another: the files are written, then scanned, the scan yields the
    // grid, the volume is made on that grid, and the panel is built once the project is complete.
    // Each benchmark that uses the struct repeats all this before its loop.
    HorizonSetup()
    {
        Test::HyperbolaSpec spec;
        // Nine bins of 60 traces make 540 traces in the file.
        spec.inlines = 3;
        spec.crosslines = 3;
        spec.tracesPerBin = 60;
        spec.offsetMax = 3000.0;
        spec.samples = 1000;
        const std::string root = g_root->path();
        Test::writeHyperbolaCmp(root + "/cmp.sgy", root + "/cmp.segy_csv", spec);
        project = std::make_shared<SVCW_SharedData>();
        project->m_pickVersionFolder = VelmoraAppData::root_path_of(root).child("HorizonVersions");
        QuietStdout quiet;
        project->m_cmpGathers->scan(nullptr, VelmoraAppData::root_path_of(root + "/cmp.sgy"),
                                    VelmoraAppData::root_path_of(root + "/cmp.segy_csv"));
        // The grid comes out of the scan, so this cannot move above it.
        project->m_grid = project->m_cmpGathers->grid;
        auto volume = std::make_shared<SimpleVolume>(project->m_grid, 0.0, kSamples, kDigi);
        // The other eight cells keep the default -9999. Index 1, 1 is the centre because the cells
        // count from 0.
        volume->m_grid->array_float(SimpleVolume::pick_name_value(1), -9999.0f)->set(1, 1, 500.0f);
        // Every cell is flagged valid, so only the value itself tells the picked bin from the
        // rest.
        volume->m_grid->array_bool(SimpleVolume::pick_name_valid(1), false)->fill(true);
        project->m_volumes.push_back(volume);
        project->m_segyFiles.push_back(std::make_shared<Segy>());
        project->m_dictionaries.push_back(std::make_shared<SegyDictionary>());
        project->m_volumeEnabled.push_back(true);
        panel = std::make_unique<SVCW_VelocityPickerWidget>(project);
        panel->m_chkLocationsOnGrid->setChecked(false);
        panel->m_cbPatchSize->setCurrentIndex(1);
        panel->m_leHorizonMinOffset->setText("1000");
        panel->m_leInlineBins->setText("3");
        panel->m_leCrosslineBins->setText("3");
        // Makes the centre bin current, which the next line relies on when it asks for
        // location_current.
        panel->select_location(1, 1, false);
        // The velocity pick sits at 500 ms, the time of the horizon in this bin.
        project->currentPickCollection()->location_current()->list_get("Velocity")->pick_add(500, 2000, 60);
    }
    std::shared_ptr<SVCW_SharedData> project;
    // Declared after project, so it is destroyed first and the project is still there while the
    // panel goes.
    std::unique_ptr<SVCW_VelocityPickerWidget> panel;
};

void BM_ComputeHorizonBin(benchmark::State& state)
{
    HorizonSetup setup;
    QuietStdout quiet;
    for (auto _ : state) setup.panel->compute_horizon();
    // A call handles the one picked bin, so iterations equal bins; the rate flag makes the library
    // divide by the measured time.
    state.counters["bins/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_HorizonPatchSemblancePanel(benchmark::State& state)
{
    HorizonSetup setup;
    QuietStdout quiet;
    // Computes the whole panel over all times on the gather that the setup's select_location left
    // current.
    for (auto _ : state) setup.panel->m_columns[1]->compute();
}

BENCHMARK(BM_ComputeHorizonBin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HorizonPatchSemblancePanel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VelocityColumnCompute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VelocityColumnEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SemblancePanelPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SemblancePanelFillRect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasemapPickMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasemapPlainWeights)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickVersionSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickVersionRawWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickVersionSyncedRenamedWrite)->Unit(benchmark::kMillisecond);
// A fixed count spares the repeated trial runs on a slow step. The library then appends
// "/iterations:3" to the name, and the ratio in main has to use that longer form.
BENCHMARK(BM_ProjectSaveLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProjectMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    offscreenQt();
    BenchDataRoot root;
    // The pointer is set before the benchmarks run, and root outlives them because they finish
    // inside runWithRatios.
    g_root = &root;
    QApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    // BM_PickVersionSave appears in two entries, once against the plain write and once against the
    // synced one.
    const std::vector<Ratio> ratios = {
        {"velocity column, 160 trials on 240 x 1000, vs the engine calls alone", "BM_VelocityColumnCompute",
         "BM_VelocityColumnEngine"},
        {"semblance panel 160 x 1000 into 1200 x 900 vs fillRect loop", "BM_SemblancePanelPaint",
         "BM_SemblancePanelFillRect"},
        {"basemap pick map 500 x 500 from 200 locations vs plain weights", "BM_BasemapPickMap",
         "BM_BasemapPlainWeights"},
        {"pick version 500 x 3 x 20 saved vs raw write", "BM_PickVersionSave", "BM_PickVersionRawWrite"},
        {"pick version 500 x 3 x 20 saved vs write, fsync and rename of the same bytes", "BM_PickVersionSave",
         "BM_PickVersionSyncedRenamedWrite"},
        {"horizon analysis of one bin, 3 x 3 patch, vs a full semblance panel of the patch", "BM_ComputeHorizonBin",
         "BM_HorizonPatchSemblancePanel"},
        {"project of two volumes saved and loaded vs memcpy", "BM_ProjectSaveLoad/iterations:3", "BM_ProjectMemcpy"},
    };
    RatioSteps steps;
    steps.afterRatios = [](const RatioReporter& r) {
        const double column = r.seconds("BM_VelocityColumnCompute");
        // Skips the line when the column has no time, for which the quotient would be meaningless.
        // A column time of 0.062 s would print 8.0x.
        if (column > 0)
            std::printf("velocity column vs suvelan's published 0.496 s (160 velocities): %.1fx faster\n",
                        0.496 / column);
    };
    return runWithRatios(argc, argv, ratios, kRatioTitle, steps);
}
