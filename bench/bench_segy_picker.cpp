// The SEG-Y direct picker's batch export beside segyio: 10,000 traces of
// 1,500 IBM samples in 500 shots, run through an empty stream with an Int32
// and a Float_IBM pick column written back into the file (the whole read,
// patch and write cycle, from the page cache), against segyio reading the
// same file's traces raw through /usr/bin/python3 (python3-segyio). Also the trend
// display copy of a 5,000-trace location gather against std::sort of 5,000
// doubles plus one pass over the samples it keeps. Prints the ratios after
// the runs.
#include "bench/benchsupport.h"
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "qt/Segy/segydirectpickerwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Traces are numbered through all shots, so kTraces is 500 * 20 = 10,000, and writeFile gets a
// trace's shot and station back from its number by division and remainder.
constexpr int kShots = 500;
constexpr int kPerShot = 20;
constexpr int kSamples = 1500;
constexpr int kTraces = kShots * kPerShot;

// Questions answered at once: the run's warning needs no one at the screen.
struct Silent : AskUser {
    void message(QWidget*, const QString&, const QString&) override {}
    void critical(QWidget*, const QString&, const QString&) override {}
};

// Nothing here assigns the path: main hands the reference to runOffscreenWithRatios, and the setup
// step reads it to place the bench file.
std::string& root()
{
    static std::string path;
    return path;
}

// Empty until the setup step in main sets it, before the file is written. The segyio run reads the
// same path that the picker window works on.
std::string& segyPath()
{
    static std::string path;
    return path;
}

// Big-endian, IBM samples (format 1), shot and station points and positions.
bool writeFile(const std::string& path)
{
    return writeBenchSegy(path, kTraces, kSamples, 1, [](int64_t t, uint8_t* h) {
        // Integer division gives the shot and the remainder the station. Trace 45 is 45 / 20 = 2,
        // so shot 102, and 45 % 20 = 5, so station 6.
        const int shot = 100 + int(t) / kPerShot, station = 1 + int(t) % kPerShot;
        be32(h + 16, shot);
        be32(h + 12, station);
        // Offsets count from 0 at the start of the trace header. Shot 102 lies at (1020, 500) and
        // station 6 at (60, 520), so both points follow from the two numbers above.
        be32(h + 72, shot * 10);
        be32(h + 76, 500);
        be32(h + 80, station * 10);
        be32(h + 84, 520);
        // Samples follow the 240-byte header. 0x41100000 is exactly 1.0 in IBM format, and adding
        // k to the fraction adds k / 1,048,576, so the last sample is about 1.0014. The mask
        // changes nothing while k stays below 65,536.
        for (int k = 0; k < kSamples; ++k) be32(h + 240 + 4 * k, 0x41100000 + (k & 0xFFFF));  // IBM, about 1.0
    });
}

// Held by pointer because a widget may exist only while the QApplication does. The setup step
// creates it and the final step destroys it, rather than leaving that to static destruction after
// main.
std::unique_ptr<SegyDirectPickerWidget>& window()
{
    static std::unique_ptr<SegyDirectPickerWidget> w;
    return w;
}

// Each iteration exports into the same file again, with the columns, names and types that the
// setup step in main put into the window.
void BM_Picker_BatchExport(benchmark::State& state)
{
    SegyDirectPickerWidget& w = *window();
    if (!w.scanValid()) {
        state.SkipWithError("the scan of the bench file failed");
        return;
    }
    QuietStdout quiet;
    for (auto _ : state) w.batch_single_thread();
    state.SetItemsProcessed(int64_t(state.iterations()) * kTraces);
}

void BM_Segyio_RawRead(benchmark::State& state)
{
    // This benchmark is registered with manual time, so only the time handed to the state counts,
    // not the wall time of the loop around it.
    pythonPeerLoop(state, kSegyioRawReadScript, {QString::fromStdString(segyPath())});
    state.SetItemsProcessed(int64_t(state.iterations()) * kTraces);
}

std::shared_ptr<Gather>& trendSource()
{
    static std::shared_ptr<Gather> g;
    if (!g) {
        g = Gather::create(std::make_shared<DataStore>(), nullptr, 0.0f, 2.0f, 500);
        const int32_t slot = g->m_dictionary->addEntry("Trace", "Offset", 6);
        std::vector<float> v(500, 1.0f);
        // The fixed seed gives the same 5,000 offsets in every run, and BM_SortAndPass5000 draws
        // the same sequence from the same seed, so both sides order equal keys.
        std::mt19937 random(7);
        for (int32_t i = 0; i < 5000; ++i) {
            auto t = g->getTrace(i, true);
            t->m_sampleInterval = 2.0f;
            t->setSamples(500, v.data(), true);
            t->setHeader(slot, double(random() % 100000));
        }
    }
    return g;
}

void BM_Picker_TrendCopy5000(benchmark::State& state)
{
    SegyDirectPickerWidget& w = *window();
    for (auto _ : state) {
        // Each iteration gets its own copy of the cached source gather. The copying is paused out
        // of the timing, so only makeTrendGather is measured.
        state.PauseTiming();
        w.m_locationGather = trendSource()->copy();
        state.ResumeTiming();
        w.makeTrendGather();
        benchmark::DoNotOptimize(w.m_trendGather.get());
    }
}

void BM_SortAndPass5000(benchmark::State& state)
{
    std::vector<double> offsets(5000);
    std::mt19937 random(7);
    for (double& o : offsets) o = double(random() % 100000);
    // The kept samples are taken as 1,000 traces of 500, so the pass covers 500,000 floats.
    std::vector<float> kept(size_t(1000) * 500, 1.0f);
    for (auto _ : state) {
        // Sorting a copy keeps offsets unsorted. Without it every iteration after the first would
        // sort data already in order, which takes a different time.
        std::vector<double> sorted = offsets;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0.0;
        for (float x : kept) sum += double(x) * x;
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(sorted.data());
    }
}

// The fixed iteration count and the manual time become part of the reported names, as
// /iterations:3 and /manual_time. The ratio table in main must spell them the same way.
BENCHMARK(BM_Picker_BatchExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Segyio_RawRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Picker_TrendCopy5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortAndPass5000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<Ratio> ratios = {
        {"batch export of 10,000 x 1,500 IBM traces in 500 shots (read, patch, write) vs segyio reading them raw",
         "BM_Picker_BatchExport/iterations:3", "BM_Segyio_RawRead/iterations:3/manual_time"},
        {"trend display copy of 5,000 traces vs std::sort of 5,000 doubles and one pass over the kept samples",
         "BM_Picker_TrendCopy5000", "BM_SortAndPass5000"},
    };
    return runOffscreenWithRatios<QApplication>(
        argc, argv, root(), ratios,
        [] {
            // Installed before the window is made, so that a message raised while it loads the
            // file already goes to the silent answers.
            AskUser::install(std::make_shared<Silent>());
            segyPath() = root() + "/bench.sgy";
            if (!writeFile(segyPath())) return false;
            QuietStdout quiet;
            window() = std::make_unique<SegyDirectPickerWidget>();
            SegyDirectPickerWidget& w = *window();
            w.m_fileSelector->m_lePath->setText(QString::fromStdString(segyPath()));
            // The path must be in the selector before this call, and m_segy is used only after it.
            // The sort options then come before the sort information, which is built with them.
            w.handle_fs();
            w.m_segy->setSortOptions(benchShotStationDictionary(), true, nullptr, false, false);
            w.m_segy->generate_sort_information();
            const char* names[2] = {"Pick_User", "Pick_NN"};
            for (int r = 0; r < 2; ++r) {
                w.m_exportChecks[size_t(r)]->setChecked(true);
                w.m_exportNames[size_t(r)]->setText(names[r]);
            }
            // Column 0 keeps its default type, and only column 1 is moved to another type and
            // offset.
            w.m_exportTypes[1]->setCurrentIndex(2);
            w.m_exportOffsets[1]->setText("233");
            return w.scanValid();
        },
        [] {
            // The window goes first, while the silent answers are still installed.
            window().reset();
            AskUser::install(nullptr);
        });
}
