// The DX/DY bin picking window's chain from a bin gather to the drawn gather
// (selection copy, input copy with offsets and azimuths, the empty stream on
// a copy of the input, pick QC and the drawing set-up, the window hidden so
// that nothing paints), on a bin of 20,000 traces of 2,000 samples, against
// two deep copies of the same gather in the same run. Prints the ratio.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "qt/Refraction/delatxdeltaypickerwidget.h"

#include <QApplication>
#include <QCheckBox>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kTraces = 20000;
constexpr int32_t kSamples = 2000;

std::string& root()
{
    static std::string r;
    return r;
}

std::shared_ptr<Gather>& binGather()
{
    static std::shared_ptr<Gather> g;
    return g;
}

std::unique_ptr<DelatXDeltaYPickerWidget>& window()
{
    static std::unique_ptr<DelatXDeltaYPickerWidget> w;
    return w;
}

// A bin as the merge delivers it: IDs, coordinates and a user pick on every
// trace, one wavelet per trace.
std::shared_ptr<Gather> makeBin()
{
    auto g = std::make_shared<Gather>();
    g->m_sampleInterval = 1.0f;
    g->m_samplesPerTrace = kSamples;
    const int32_t conn = g->headerIndexAdd(Hdr::Trace, Hdr::ConnectionID, 3);
    const int32_t counter = g->headerIndexAdd(Hdr::Trace, Hdr::Counter, 3);
    const int32_t shot = g->headerIndexAdd(Hdr::Trace, Hdr::ShotID, 3);
    const int32_t station = g->headerIndexAdd(Hdr::Trace, Hdr::StationID, 3);
    const int32_t pick = g->headerIndexAdd(Hdr::Trace, Hdr::Pick_User, 6);
    const int32_t sx = g->headerIndexAdd(Hdr::Shot, Hdr::Easting, 6);
    const int32_t sy = g->headerIndexAdd(Hdr::Shot, Hdr::Northing, 6);
    const int32_t rx = g->headerIndexAdd(Hdr::Station, Hdr::Easting, 6);
    const int32_t ry = g->headerIndexAdd(Hdr::Station, Hdr::Northing, 6);
    std::vector<float> samples(kSamples);
    for (int32_t i = 0; i < kTraces; ++i) {
        auto t = g->getTrace(i, true);
        const int32_t peak = 200 + (i % 1000);
        for (int32_t s = 0; s < kSamples; ++s)
            samples[size_t(s)] = std::exp(-0.01f * float((s - peak) * (s - peak))) + 0.001f * float(s % 7);
        t->setSamples(kSamples, samples.data(), true);
        t->setHeaderInt64(conn, 1);
        t->setHeaderInt64(counter, i + 1);
        t->setHeaderInt64(shot, 1 + i / 100);
        t->setHeaderInt64(station, 1 + i % 100);
        t->setHeader(pick, double(peak));
        t->setHeader(sx, 10.0 * (i / 100));
        t->setHeader(sy, 0.0);
        t->setHeader(rx, 10.0 * (i / 100) + 100.0);
        t->setHeader(ry, -200.0);
    }
    return g;
}

bool setUp()
{
    QuietStdout quiet;
    { Program_Merge("BenchBins", VelmoraAppData::data_root(root()), benchPointTable("Shot", 1, 200), benchPointTable("Station", 1, 100)); }
    auto merge = std::make_shared<Program_Merge>("BenchBins", VelmoraAppData::data_root(root()), false, -9999);
    window() = std::make_unique<DelatXDeltaYPickerWidget>(merge, 1, 1);
    window()->m_chkUseGuideLine->setChecked(false);
    binGather() = makeBin();
    return binGather()->traceCount() == kTraces;
}

void BM_BinChainWithoutPainting(benchmark::State& state)
{
    DelatXDeltaYPickerWidget& w = *window();
    QuietStdout quiet;
    for (auto _ : state) {
        w.m_binGather = binGather();
        w.handleNewInputGatherOrModelChanged();
        benchmark::DoNotOptimize(w.m_displayGather.get());
    }
    state.counters["traces"] = w.m_displayGather ? w.m_displayGather->traceCount() : 0;
}

void BM_TwoDeepCopies(benchmark::State& state)
{
    for (auto _ : state) {
        auto a = binGather()->copy();
        auto b = a->copy();
        benchmark::DoNotOptimize(b.get());
    }
}

}  // namespace

BENCHMARK(BM_BinChainWithoutPainting)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TwoDeepCopies)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv)
{
    return runOffscreenWithRatios<QApplication>(
        argc, argv, root(),
        {{"bin chain without painting, 20,000 traces x 2,000 samples, vs two deep copies of the gather",
          "BM_BinChainWithoutPainting/min_time:2.000/real_time",
          "BM_TwoDeepCopies/min_time:2.000/real_time"}},
        setUp, [] {
            window().reset();
            binGather().reset();
        });
}
