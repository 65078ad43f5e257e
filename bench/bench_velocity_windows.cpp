// The velocity analysis and stacked-volume comparison windows' heavy steps,
// side by side with their references in one run:
// - a stack import (the SEG-Y check and SimpleVolume::create_from_segy) of
//   200 x 200 traces of 1000 samples against segyio reading and decoding
//   every trace (what `f.trace.raw[:]` does);
// - the CMP indexing of a new velocity project (SegyCmpManager_NoGeometry::
//   scan) of 100,000 traces against segyio reading their offset word;
// - the comparison window's memory and area refresh over 10 volumes, which
//   runs every 5 s on the GUI thread (target below 1 ms);
// - the picker's "Stack" (Pick_Stacker) of 99,840 traces of 1000 samples on
//   1 and 16 workers against Seismic Unix's sunmo + sustack on this machine
//   (5.3 s + 1.17 s for 100,000 traces, a figure);
// - the velocity SEG-Y export of 500 x 500 x 250 against segyio's IBM write
//   of the same traces, with the share of the volume interpolation;
// - the volume editor's sample and depth slices on 1000 x 1000 nodes
//   against a strided read of one float per trace.
// Files live in a temporary folder on /dev/shm where there is one.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "bench/segyio_reference.h"
#include "bench/stacksupport.h"
#include "data/Gather/gather.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Seismic/simplevolume.h"
#include "data/Seismic/sparsevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Velocity/pick_stacker.h"
#include "data/Velocity/velocity_ic.h"
#include "qt/Segy/segyvolumecomparewidget.h"
#include "qt/Segy/svcw_shareddata.h"
#include "tests/qt/Velocity/cmp_hyperbola_testing.h"

#include <QApplication>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <segy.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Folder that scratch() puts file names under. It is empty at start-up and main hands it to
// runOffscreenWithRatios, so scratch paths are built inside setUp and the benchmark bodies, not in
// static initialisers.
std::string g_root;

std::string scratch(const std::string& name) { return g_root + "/" + name; }

// Whole file size, headers included, so both import benchmarks rate themselves on the same number
// of bytes. QFileInfo gives 0 for a file that does not exist.
int64_t fileBytes(const std::string& path) { return static_cast<int64_t>(QFileInfo(QString::fromStdString(path)).size()); }

std::shared_ptr<Grid3D> gridOf(int32_t ni, int32_t nc, double bin)
{
    QuietStdout quiet;
    auto g = std::make_shared<Grid3D>();
    // Four corner nodes, read column-wise across the lists. Numbers start at 1, so the far corner
    // lies ni - 1 spacings away: gridOf(26, 16, 25.0) puts (1, 1) at (0, 0), (1, 16) at (0, 375),
    // (26, 1) at (625, 0) and (26, 16) at (625, 375).
    g->importCSV(4, {1, 1, ni, ni}, {1, nc, 1, nc}, {0, 0, bin * (ni - 1), bin * (ni - 1)},
                 {0, bin * (nc - 1), 0, bin * (nc - 1)});
    g->array_bool(Hdr::Valid, true);
    return g;
}

// ---- stack import -------------------------------------------------------------

constexpr int32_t kStackIL = 200, kStackXL = 200, kStackSamples = 1000;

// Writes the trace-header map first and the data with the same dictionary, so that
// BM_StackVolumeImport can read stack.sgy through stack.segy_csv. If the map cannot be written, no
// data file is attempted.
bool writeStackFile()
{
    const auto d = Pick_Stacker::poststack_dictionary();
    if (!d->writeFile(VelmoraAppData::root_path_of(scratch("stack.segy_csv")))) return false;
    return writeBenchPoststackSegy(d, scratch("stack.sgy"), kStackIL, kStackXL, kStackSamples, 4.0f, 1000.0, 5000.0,
                                   [](int32_t i, int32_t j, int32_t k) {
                                       return static_cast<float>(std::sin(0.05 * k + 0.1 * i + 0.01 * j));
                                   });
}

// Times the file check and the volume read together, from new objects in each iteration. Both
// objects are also destroyed inside the loop, so releasing the volume counts towards the time.
void BM_StackVolumeImport(benchmark::State& state)
{
    const std::string path = scratch("stack.sgy");
    const RootPath map = VelmoraAppData::root_path_of(scratch("stack.segy_csv"));
    for (auto _ : state) {
        QuietStdout quiet;
        auto segy = std::make_shared<Segy>();
        segy->setFileName(VelmoraAppData::root_path_of(path), false);
        auto volume = SimpleVolume::create_from_segy(VelmoraAppData::root_path_of(path), map);
        // The null test has to stand before the trace count, since || stops at the first true
        // operand and volume is dereferenced after it. The expected count is 200 x 200 = 40000.
        if (!segy->valid() || !volume || volume->volume("Data")->trace_count() != kStackIL * kStackXL)
            state.SkipWithError("stack import failed");
        benchmark::DoNotOptimize(volume.get());
    }
    state.SetBytesProcessed(state.iterations() * fileBytes(path));
}
// The iteration and repetition settings become part of the run's name, here
// /iterations:1/repeats:3/real_time. The ratio list in main finds runs by that text, so a change
// here needs the same change there.
BENCHMARK(BM_StackVolumeImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// segyio reading every trace and converting it to native floats.
void BM_SegyioReadTraces(benchmark::State& state)
{
    const std::string path = scratch("stack.sgy");
    for (auto _ : state) {
        // Opened again in each iteration, so the cost of opening counts here as it does in the
        // import.
        const Bench::SegyioInput in(path);
        if (!in.isOpen()) {
            state.SkipWithError("segy_open failed");
            return;
        }
        std::vector<float> all(size_t(in.traces) * size_t(in.samples));
        for (int i = 0; i < in.traces; ++i)
            segy_readtrace(in.file(), i, all.data() + size_t(i) * size_t(in.samples), in.trace0, in.bsize);
        // Converts the whole block in place after the last read. Until then the buffer holds the
        // samples in the file's own encoding, given by in.format.
        segy_to_native(in.format, all.size(), all.data());
        benchmark::DoNotOptimize(all.data());
    }
    state.SetBytesProcessed(state.iterations() * fileBytes(path));
}
BENCHMARK(BM_SegyioReadTraces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// ---- CMP indexing -------------------------------------------------------------

// 50 x 80 bins of 25 traces: 100,000 traces of 20 samples.
Test::HyperbolaSpec cmpSpec()
{
    // The product of the first three counts is written out as 100000 in the counters of both CMP
    // benchmarks and in the check of BM_SegyioOffsets; a new shape has to change those too.
    Test::HyperbolaSpec s;
    s.inlines = 50;
    s.crosslines = 80;
    s.tracesPerBin = 25;
    s.samples = 20;
    return s;
}

void BM_CdpIndexing(benchmark::State& state)
{
    for (auto _ : state) {
        QuietStdout quiet;
        // A new manager for each iteration, so a scan cannot reuse what an earlier one indexed.
        SegyCmpManager_NoGeometry cmps;
        cmps.scan(nullptr, VelmoraAppData::root_path_of(scratch("cmp.sgy")),
                  VelmoraAppData::root_path_of(scratch("cmp.segy_csv")));
        if (!cmps.isValid()) state.SkipWithError("scan failed");
        benchmark::DoNotOptimize(cmps.grid.get());
    }
    state.counters["traces/s"] = benchmark::Counter(100000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CdpIndexing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// Fetches one header word per trace and no samples, from the same cmp.sgy that BM_CdpIndexing
// scans.
void BM_SegyioOffsets(benchmark::State& state)
{
    const std::string path = scratch("cmp.sgy");
    for (auto _ : state) {
        const Bench::SegyioInput in(path);
        if (!in.isOpen()) {
            state.SkipWithError("segy_open failed");
            return;
        }
        std::vector<int32_t> offsets(static_cast<size_t>(in.traces));
        segy_field_forall(in.file(), SEGY_TR_OFFSET, 0, in.traces, 1, offsets.data(), in.trace0, in.bsize);
        // The rate below assumes 100000 traces, so a file of another size is reported as an error
        // instead of giving a wrong rate.
        if (in.traces != 100000) state.SkipWithError("wrong trace count");
        benchmark::DoNotOptimize(offsets.data());
    }
    state.counters["traces/s"] = benchmark::Counter(100000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SegyioOffsets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// ---- memory and area refresh ----------------------------------------------------

std::unique_ptr<SegyVolumeCompareWidget> g_compare;

// Part of setUp, because a widget can only be constructed once a QApplication exists. The
// execution data is saved before the window is built, and a refused start makes the whole set-up
// fail.
bool openCompareWindow()
{
    auto r = std::make_shared<DataStore>();
    r->value_set("Volume", "Bench");
    r->value_set("VelmoraPath", VelmoraAppData::instance().velmoraPath().text());
    if (!VelmoraAppData::instance().executionData_Save(r)) return false;
    QuietStdout quiet;
    g_compare = std::make_unique<SegyVolumeCompareWidget>();
    if (g_compare->m_startRefused) return false;
    const auto grid = gridOf(100, 100, 25.0);
    for (int n = 0; n < 10; ++n) {
        auto v = std::make_shared<SimpleVolume>(grid, 0.0, 250, 4.0);
        v->volume("Data");
        v->volume("Power");
        // m_volumes and m_volumeEnabled run in parallel: each volume pushed needs its own flag at
        // the same index. All ten volumes share one grid.
        g_compare->m_project->m_volumes.push_back(v);
        g_compare->m_project->m_volumeEnabled.push_back(true);
    }
    return true;
}

void BM_UpdateMemory(benchmark::State& state)
{
    if (!g_compare) {
        state.SkipWithError("no comparison window");
        return;
    }
    for (auto _ : state) g_compare->update_memory();
}
BENCHMARK(BM_UpdateMemory)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(3);

// ---- the picker's stack ------------------------------------------------------

constexpr int32_t kPickNI = 26, kPickNC = 16, kPickTraces = 240, kPickSamples = 1000;
// 26 x 16 bins of 240 traces give 99840. The cast on the first factor makes the whole product a
// double.
constexpr double kPickStackTraces = double(kPickNI) * kPickNC * kPickTraces;
// Seismic Unix on this machine: sunmo 5.3 s plus sustack 1.17 s per 100,000
// traces of 1000 samples.
constexpr double kSeismicUnixSecondsPer100k = 5.3 + 1.17;

// Builds a pick collection with velocities at scattered locations of an ni x nc grid. Each
// location has nine picks from 0 to 2000, which covers both the 1000 samples at 2 ms of the stack
// and the 250 samples at 8 ms of the export.
std::shared_ptr<VIC_PickCollection> picksOn(int32_t ni, int32_t nc, int32_t locations)
{
    QuietStdout quiet;
    auto c = std::make_shared<VIC_PickCollection>();
    for (int32_t n = 0; n < locations; ++n) {
        // Multiplying by a prime and taking the remainder spreads the locations without a random
        // generator, so each run gets the same ones. On 26 x 16, n = 0 gives (1, 1), n = 1 gives
        // (16, 10) and n = 2 gives (5, 3). The second product leaves the int32 range once n passes
        // 20505.
        auto l = c->location_get(1 + (n * 7919) % ni, 1 + (n * 104729) % nc, 0);
        // Velocity grows by 0.5 per ms, and the added n makes locations differ, so interpolation
        // between them does not see a constant. For n = 3 the pick at 1000 is 2003.
        for (int32_t t = 0; t <= 2000; t += 250) l->list_get("Velocity")->pick_add(t, 1500 + t * 0.5 + n, 0);
    }
    return c;
}

// One CMP of 240 traces (offsets 12.5 apart) with events every 200 ms at
// 2500 m/s, served for every bin.
class OneGatherSource : public SegyCmpManager_NoGeometry {
public:
    // Computes the gather once, when the source is built, so the timed stack does not pay for the
    // synthetic traces. Offsets run from 25 to 3012.5.
    OneGatherSource()
    {
        m_gather = Gather::create(nullptr, nullptr, 0.0f, 2.0f, kPickSamples);
        const int32_t slot = m_gather->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
        std::vector<float> x(kPickSamples);
        for (int32_t i = 0; i < kPickTraces; ++i) {
            const double offset = 25.0 + 12.5 * i;
            // The buffer is reused for each trace and the events are added to it, so without this
            // reset a trace would also carry the events of those before it.
            std::fill(x.begin(), x.end(), 0.0f);
            for (double t0 = 100; t0 < kPickSamples * 2.0; t0 += 200)
                for (int32_t s = 0; s < kPickSamples; ++s) {
                    // Times are in ms, and 1e6 turns the squared seconds of offset over velocity
                    // into squared ms. At offset 2500 the event with t0 = 300 arrives at
                    // sqrt(90000 + 1000000), about 1044 ms.
                    const double t = std::sqrt(t0 * t0 + 1e6 * offset * offset / (2500.0 * 2500.0));
                    // Argument of a Ricker wavelet with a 25 Hz peak, as 0.025 cycles per ms. It
                    // is 0 at the arrival, where the sample gains 1, and the wavelet crosses zero
                    // about 9 ms to either side.
                    const double a = M_PI * 0.025 * (s * 2.0 - t);
                    x[size_t(s)] += static_cast<float>((1 - 2 * a * a) * std::exp(-a * a));
                }
            auto trace = m_gather->getTrace(i, true);
            trace->setSamples(kPickSamples, x.data(), true);
            trace->setHeader(slot, offset);
        }
    }
    // Ignores the bin asked for and reads no file, so the stack's time holds no SEG-Y input. The
    // offset limits are wide enough to take in all the traces.
    std::shared_ptr<Gather> gather(int64_t, int64_t, int32_t, int32_t) override
    {
        return m_gather->subset(Hdr::Trace, Hdr::Offset, -1e30, 1e30, true);
    }
    std::shared_ptr<Gather> m_gather;
};

// Picks, grid and gather source are made before the loop and stay out of the time. The argument is
// the number of workers; both runs write to the same output file.
void BM_PickStack(benchmark::State& state)
{
    Pick_Stacker s;
    s.m_picks = picksOn(kPickNI, kPickNC, 5);
    s.m_grid = gridOf(kPickNI, kPickNC, 25.0);
    s.m_cmps = std::make_shared<OneGatherSource>();
    s.m_outputFile = VelmoraAppData::root_path_of(scratch("pickstack.sgy"));
    s.MaxOffset = 1e6;
    s.m_stretchMute = 30;
    // Interval and count have to match the gather that OneGatherSource builds, 1000 samples at 2
    // ms.
    s.m_digi = 2.0f;
    s.m_count = kPickSamples;
    s.m_workerCount = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        QuietStdout quiet;
        s.stack();
    }
    state.counters["traces/s"] = benchmark::Counter(kPickStackTraces, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PickStack)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The figure, as a run of its own so that the ratio list takes it.
void BM_SeismicUnixNmoStackFigure(benchmark::State& state)
{
    // Runs nothing: it reports the fixed figure scaled to the traces of BM_PickStack, 6.47 s x
    // 99840 / 100000, about 6.46 s. Manual time is what lets the ratio list treat it like a
    // measured run.
    for (auto _ : state) state.SetIterationTime(kSeismicUnixSecondsPer100k * kPickStackTraces / 100000.0);
    state.counters["traces/s"] = benchmark::Counter(kPickStackTraces, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SeismicUnixNmoStackFigure)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// ---- velocity SEG-Y export ----------------------------------------------------

constexpr int32_t kExportIL = 500, kExportXL = 500, kExportSamples = 250;
constexpr float kExportDigi = 8.0f;

// Uses the same grid, picks and sampling as BM_VelocitySegyExport. main subtracts this time from
// the export's, which only makes sense while the two stay alike.
void BM_VelocityInterpolation(benchmark::State& state)
{
    const auto g = gridOf(kExportIL, kExportXL, 12.5);
    const auto c = picksOn(kExportIL, kExportXL, 30);
    for (auto _ : state) {
        QuietStdout quiet;
        benchmark::DoNotOptimize(c->interpolate_volume("Velocity", 0.0f, kExportDigi, kExportSamples, g).get());
    }
}
BENCHMARK(BM_VelocityInterpolation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void BM_VelocitySegyExport(benchmark::State& state)
{
    const auto g = gridOf(kExportIL, kExportXL, 12.5);
    const auto c = picksOn(kExportIL, kExportXL, 30);
    const std::string path = scratch("velocity.sgy");
    for (auto _ : state) {
        QuietStdout quiet;
        benchmark::DoNotOptimize(c->export_segy(g, 0.0f, kExportDigi, kExportSamples, "Velocity", path, 1));
    }
    // Counts a 240-byte header and 250 four-byte samples per trace: 1240 bytes x 250000 traces, or
    // 310 million bytes per iteration. The headers at the start of the file are left out, here and
    // in BM_SegyioWriteVelocities.
    state.SetBytesProcessed(state.iterations() * int64_t(kExportIL) * kExportXL * (240 + 4 * kExportSamples));
}
BENCHMARK(BM_VelocitySegyExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void BM_SegyioWriteVelocities(benchmark::State& state)
{
    std::vector<float> samples(kExportSamples);
    for (int32_t k = 0; k < kExportSamples; ++k) samples[size_t(k)] = 1500.0f + 2.0f * k;
    const std::string path = scratch("segyio.sgy");
    // One ramp from 1500 to 1998 serves for all traces, so no interpolation enters this time. The
    // 8000 is kExportDigi in microseconds, written separately, so the two must change together.
    for (auto _ : state) Bench::segyioWriteInlineVolume(path, kExportIL, kExportXL, samples, 8000);
    state.SetBytesProcessed(state.iterations() * int64_t(kExportIL) * kExportXL * (240 + 4 * kExportSamples));
}
BENCHMARK(BM_SegyioWriteVelocities)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// ---- volume editor slices ------------------------------------------------------

constexpr int32_t kEditorN = 1000, kEditorSamples = 32;

// A volume of 1000 x 1000 traces of 32 samples, every trace present, the
// elevation 3000 everywhere; filled in place, as the SEG-Y read leaves it.
std::shared_ptr<SparseVolume> editorVolume()
{
    // Built on the first call and then shared by both slice benchmarks and their repetitions. They
    // call this before their loops, so the build is not timed.
    static std::shared_ptr<SparseVolume> v = [] {
        QuietStdout quiet;
        auto s = std::make_shared<SparseVolume>(VelmoraAppData::root_path_of(scratch("missing.sgy")),
                                                VelmoraAppData::root_path_of(scratch("missing.csv")), 3000.0, 10.0);
        s->m_grid = gridOf(kEditorN, kEditorN, 25.0);
        s->m_grid->array_float(Hdr::Elevation, 3000.0f);
        // These sizes are set by hand and have to agree with the grid above and the array created
        // below.
        s->m_n1 = s->m_n2 = kEditorN;
        s->m_samples = kEditorSamples;
        auto input = Partial3D_Float::create(kEditorN, kEditorN, kEditorSamples);
        std::vector<float> trace(kEditorSamples);
        for (int32_t i = 0; i < kEditorN; ++i)
            for (int32_t j = 0; j < kEditorN; ++j) {
                // A value that tells its own place: i + j + k gives 24 at node (3, 4), sample 17,
                // which BM_VolumeEditorSampleSlice checks.
                for (int32_t k = 0; k < kEditorSamples; ++k) trace[size_t(k)] = float(i + j + k);
                input->set_trace(i, j, trace.data());
            }
        s->m_volumes["Input"] = input;
        s->m_valid = true;
        return s;
    }();
    return v;
}

void BM_VolumeEditorSampleSlice(benchmark::State& state)
{
    const auto v = editorVolume();
    for (auto _ : state) v->sample_slice("Input", 17, "Slice");
    // sample_slice leaves its result in the grid's array of the given name. The check reads one
    // node after the loop, outside the timing: 3 + 4 + 17 = 24.
    if (v->m_grid->array_float("Slice", 0.0f)->get(3, 4) != 24.0f) state.SkipWithError("wrong slice");
    state.SetBytesProcessed(state.iterations() * int64_t(kEditorN) * kEditorN * 4);
}
BENCHMARK(BM_VolumeEditorSampleSlice)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_VolumeEditorDepthSlice(benchmark::State& state)
{
    const auto v = editorVolume();
    for (auto _ : state) {
        // Made anew in each iteration, so the cost of redirecting the output is part of the
        // measured time.
        StdoutToMemory quiet;
        v->create_depth_slice("Input", 125.0, "Depth");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kEditorN) * kEditorN * 4);
}
BENCHMARK(BM_VolumeEditorDepthSlice)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// One float per trace of a plain trace-major array of the same shape.
void BM_StridedRead(benchmark::State& state)
{
    static std::vector<float> plain = [] {
        std::vector<float> p(size_t(kEditorN) * kEditorN * kEditorSamples);
        for (size_t n = 0; n < p.size(); ++n) p[n] = float(n % 977);
        return p;
    }();
    std::vector<float> out(size_t(kEditorN) * kEditorN);
    for (auto _ : state) {
        const float* x = plain.data() + 17;
        // Steps one whole trace at a time from sample 17, the sample of the slice benchmark: t = 1
        // reads element 49. The stride is 128 bytes, so neighbouring values do not share a 64-byte
        // cache line.
        for (size_t t = 0; t < out.size(); ++t) out[t] = x[t * kEditorSamples];
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kEditorN) * kEditorN * 4);
}
BENCHMARK(BM_StridedRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// Prepares the input files and the comparison window. Each call stands to the left of && ok, so a
// later step still runs after an earlier one has failed; with the operands swapped it would be
// skipped.
bool setUp()
{
    bool ok = writeStackFile();
    ok = Test::writeHyperbolaCmp(scratch("cmp.sgy"), scratch("cmp.segy_csv"), cmpSpec()) && ok;
    ok = openCompareWindow() && ok;
    if (!ok) std::cerr << "bench_velocity_windows: set-up failed" << std::endl;
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // Endings of the names Google Benchmark gives the runs. BM_PickStack has an argument and no
    // repetitions, so its names are spelled out in the list.
    const std::string three = "/iterations:1/repeats:3/real_time";
    const std::string rep = "/repeats:3/real_time";
    const std::vector<Ratio> ratios = {
        {"stack import vs segyio reading every trace", "BM_StackVolumeImport" + three, "BM_SegyioReadTraces" + three},
        {"CMP indexing vs segyio reading the offsets", "BM_CdpIndexing" + three, "BM_SegyioOffsets" + three},
        {"Stack, 1 worker, vs sunmo + sustack (figure)", "BM_PickStack/1/iterations:1/real_time",
         "BM_SeismicUnixNmoStackFigure/iterations:1/manual_time"},
        {"Stack, 16 workers, vs sunmo + sustack (figure)", "BM_PickStack/16/iterations:1/real_time",
         "BM_SeismicUnixNmoStackFigure/iterations:1/manual_time"},
        {"velocity SEG-Y export vs segyio's IBM write", "BM_VelocitySegyExport" + three,
         "BM_SegyioWriteVelocities" + three},
        {"sample slice vs a strided read", "BM_VolumeEditorSampleSlice" + rep, "BM_StridedRead" + rep},
        {"depth slice vs a strided read", "BM_VolumeEditorDepthSlice" + rep, "BM_StridedRead" + rep}};
    // Prints the figures that are not plain ratios, and skips a line when a time it needs is not
    // positive. With an export of 2.0 s, an interpolation of 0.5 s and a segyio write of 1.0 s, it
    // prints 25 % and 1.500.
    const auto figures = [&](const RatioReporter& r) {
        const double memory = r.seconds("BM_UpdateMemory" + rep);
        if (memory > 0)
            std::printf("  memory and area refresh of 10 volumes: %.4f ms (target below 1 ms)\n", memory * 1e3);
        const double exportTime = r.seconds("BM_VelocitySegyExport" + three);
        const double interpolation = r.seconds("BM_VelocityInterpolation" + three);
        const double segyio = r.seconds("BM_SegyioWriteVelocities" + three);
        if (exportTime > 0 && interpolation > 0 && segyio > 0)
            std::printf("  velocity SEG-Y export: interpolation %.0f %% of it; the rest vs segyio %.3f\n",
                        100.0 * interpolation / exportTime, (exportTime - interpolation) / segyio);
    };
    // The reset matters because g_compare is a global: left alone, the widget would be destroyed
    // only after main returns, and a widget must not outlive its QApplication.
    return runOffscreenWithRatios<QApplication>(
        argc, argv, g_root, ratios, setUp, [] { g_compare.reset(); }, figures);
}
