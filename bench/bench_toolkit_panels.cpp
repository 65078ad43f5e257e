// Toolkit panels side by side with what they are compared with:
// - the SEG-Y file list's scan (MultiSegyFileSelectionWidget::reloadWidget)
//   of four files of 100,000 traces with a scan count of 10,000, against
//   segyio reading the same 40,000 trace headers;
// - PickDisplayWidget::applyToTraceWiggles with 20 pick names on a
//   2000-trace gather, against 20 bare PR_Wiggles::setPickEntry calls.
// Prints the ratios after the runs.
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Shared/filelists.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "tests/data/Seismic/segy_testing.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QColor>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <segy.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Each of the two comparisons times a widget's call and a bare loop doing the matching work, and
// main turns the pairs into ratios by benchmark name. The scan pair reads one set of files that
// files() writes on first use and keeps until the process ends. The pick pair shares no object:
// each run builds its own wiggles, but from the same pickNames(), so both handle the same 20
// names.
constexpr int kFiles = 4;
constexpr int kTraces = 100000;
// Used by the segyio loop alone: 4 files x 10,000 headers are its 40,000. The widget is not given
// this number here, so changing it alters one side of the ratio only.
constexpr int kScan = 10000;

struct ScanFiles {
    QTemporaryDir dir{QString::fromStdString(scratchTemplate("/tmp"))};
    std::vector<std::string> paths;
    std::string dictionary;
    // Each file holds 1000 values of s with 100 traces each, 100,000 in all. The first argument of
    // prestackTrace runs from 1 to 1000 in file 0 and from 10001 to 11000 in file 1, so files do
    // not overlap in it.
    ScanFiles()
    {
        dictionary = dir.filePath("pre.segy_csv").toStdString();
        VELMORA_SETUP(Test::prestackDictionary()->writeFile(VelmoraAppData::root_path_of(dictionary)));
        for (int f = 0; f < kFiles; ++f) {
            std::vector<Test::SegyWords> words;
            words.reserve(kTraces);
            for (int s = 0; s < kTraces / 100; ++s)
                for (int r = 1; r <= 100; ++r) words.push_back(Test::prestackTrace(f * 10000 + s + 1, r));
            paths.push_back(Test::savedAt(dir.filePath(QString("f%1.sgy").arg(f)).toStdString(),
                                          Test::segyBytes(words, 10)));
        }
    }
};

ScanFiles& files()
{
    static ScanFiles f;
    return f;
}

void BM_SegyListScan(benchmark::State& state)
{
    MultiSegyFileSelectionWidget w("SEG-Y files");
    w.m_dictionaryFile = VelmoraAppData::root_path_of(files().dictionary);
    // The paths are added once, before the timed loop; adding them inside it would make the list
    // longer with every iteration.
    for (const auto& p : files().paths) w.m_files << QString::fromStdString(p);
    for (auto _ : state) {
        w.reloadWidget();
        benchmark::DoNotOptimize(w.m_totalTraces);
    }
}

void BM_SegyioHeaders(benchmark::State& state)
{
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& p : files().paths) {
            segy_file* fp = segy_open(p.c_str(), "rb");
            char bin[SEGY_BINARY_HEADER_SIZE];
            segy_binheader(fp, bin);
            const long trace0 = segy_trace0(bin);
            const int bsize = segy_trace_bsize(segy_samples(bin));
            char header[SEGY_TRACE_HEADER_SIZE];
            for (int i = 0; i < kScan; ++i) {
                segy_traceheader(fp, i, header, trace0, bsize);
                int v = 0;
                segy_get_field(header, 17, &v);
                sum += v;
                segy_get_field(header, 13, &v);
                sum += v;
            }
            segy_close(fp);
        }
        // Using the sum keeps the compiler from dropping the header reads as dead code.
        benchmark::DoNotOptimize(sum);
    }
}

std::vector<std::string> pickNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) names.push_back("Pick_" + std::to_string(i));
    return names;
}

std::shared_ptr<PR_Wiggles> wiggles()
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 100);
    for (int i = 0; i < 2000; ++i) g->newTrace();
    for (const auto& n : pickNames()) g->headerIndexAdd("Trace", n, 6);
    auto w = std::make_shared<PR_Wiggles>();
    w->setGather(g);
    return w;
}

void BM_ApplyToTraceWiggles(benchmark::State& state)
{
    auto w = wiggles();
    PickDisplayWidget panel(pickNames(), true, false);
    for (auto _ : state) panel.applyToTraceWiggles(w, true, {});
}

void BM_BareSetPickEntry(benchmark::State& state)
{
    auto w = wiggles();
    const auto names = pickNames();
    for (auto _ : state) {
        // Starting from no entries makes every iteration set the same 20 names from scratch.
        w->m_pickEntries.clear();
        for (const auto& n : names) w->setPickEntry("Trace", n, QColor(255, 0, 0), true, 7);
    }
}

BENCHMARK(BM_SegyListScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegyioHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyToTraceWiggles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSetPickEntry)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Comes before the QApplication because Qt picks its platform plugin when the application
    // object is constructed.
    offscreenQt();
    QApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    // These strings must equal the registered names. The runs above use neither UseRealTime nor
    // fixed iterations, so the names carry no suffix.
    const std::vector<Ratio> ratios = {
        {"SEG-Y list scan of 4 x 100,000 traces (10,000 each) vs segyio headers", "BM_SegyListScan",
         "BM_SegyioHeaders"},
        {"pick display on 20 picks of 2000 traces vs 20 bare setPickEntry", "BM_ApplyToTraceWiggles",
         "BM_BareSetPickEntry"},
    };
    return runWithRatios(argc, argv, ratios);
}
