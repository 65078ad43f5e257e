// Profiles and profile stacks. Stacking 10^6 traces (1000 gathers of 1000,
// 100 samples) into 2 profile lines x 5 statics solutions x 500 bins, as the
// profile-stacks job drives it (a thread per line, a thread per stack),
// against memory bandwidth: a memcpy of the trace samples once per stack.
// Writing "bins.data" (500 bins x 20 traces x 500 samples) and "data.bin"
// (two arrays of 500 x 2000) against a sequential write of the same bytes.
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/statics_entry.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/profile.h"
#include "data/Shared/profile_new.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;

namespace {

// 1000 gathers are stacked, but only 10 distinct ones are held and used in turn, 100 times each.
// That keeps the samples at 10 * 1000 * 100 floats, about 4 MB.
constexpr int32_t kGathers = 1000;
constexpr int32_t kDistinctGathers = 10;
constexpr int32_t kTracesPerGather = 1000;
constexpr int32_t kSamples = 100;
constexpr float kDt = 4.0f;
constexpr int32_t kSolutions = 5;
// 500 bins of 25 give a line length of 12500, the same number that limits the x coordinates in
// makeGathers().
constexpr int32_t kBins = 500;
constexpr double kBinSpacing = 25.0;

// Set in main before the benchmarks run; every path in the benchmarks is built from it, so it must
// not be used earlier.
std::string& folder()
{
    static std::string f;
    return f;
}

// Quiet standard output during the set-up and the finishing lines.
struct Quiet {
    // With a null buffer std::cout goes into a bad state and drops what is written. The destructor
    // restores the buffer and leaves the error flags clear. The stream is global, so output from
    // other threads is silenced too while an instance lives.
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    ~Quiet()
    {
        std::cout.rdbuf(saved);
        std::cout.clear();
    }
};

// Traces along the two lines (y = 0 and y = 1000), midpoints up to 40 off
// the line, offsets up to 2000.
std::vector<std::shared_ptr<Gather>> makeGathers()
{
    std::vector<std::shared_ptr<Gather>> gathers;
    for (int32_t n = 0; n < kDistinctGathers; ++n) {
        auto g = std::make_shared<Gather>();
        g->m_samplesPerTrace = kSamples;
        g->m_sampleInterval = kDt;
        const int32_t x = g->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
        const int32_t y = g->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
        const int32_t h = g->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
        const int32_t shot = g->headerIndexAdd(Hdr::Shot, Hdr::ShotRow, 1);
        const int32_t station = g->headerIndexAdd(Hdr::Station, Hdr::StationRow, 1);
        std::vector<float> s(kSamples);
        for (int32_t i = 0; i < kTracesPerGather; ++i) {
            auto t = g->getTrace(i, true);
            // Numbers the traces across all gathers, 0 to 9999, so no two gathers hold the same
            // traces.
            const int32_t k = n * kTracesPerGather + i;
            // Scatters x over 0 to 12499 without repeats, as 7919 shares no factor with 12500: k =
            // 1 gives 7919, k = 2 gives 15838 - 12500 = 3338. The largest product, 9999 * 7919,
            // still fits in 32 bits.
            t->setHeader(x, (k * 7919 % 12500) * 1.0);
            // Even k belong to the line at y = 0, odd k to the one at y = 1000, with a shift of
            // -40 to 40. For k = 1 that is 1000 + 1 - 40 = 961.
            t->setHeader(y, (k % 2) * 1000.0 + (k % 81) - 40.0);
            t->setHeader(h, (k * 31 % 2000) * 1.0);
            // Rows 0 to 99 for shots and 0 to 999 for stations, matching the array lengths in
            // solutions(). Raising a modulus means enlarging the array as well.
            t->setHeader(shot, k % 100);
            t->setHeader(station, k % 1000);
            for (int32_t j = 0; j < kSamples; ++j) s[static_cast<size_t>(j)] = std::sin(0.1f * j + 0.01f * k);
            t->setSamples(kSamples, s.data(), true);
        }
        gathers.push_back(g);
    }
    return gathers;
}

// Five entries keyed by their own long name, DT_0 to DT_4. The shot value rises from 1 to 5 while
// the station value stays at -2, so the solutions differ from each other.
std::map<std::string, std::shared_ptr<Statics_Entry>> solutions()
{
    std::map<std::string, std::shared_ptr<Statics_Entry>> m;
    for (int32_t i = 0; i < kSolutions; ++i) {
        auto e = std::make_shared<Statics_Entry>();
        e->m_longName = "DT_" + std::to_string(i);
        e->m_shotValues = std::make_shared<Array_Float_1D>(100);
        e->m_stationValues = std::make_shared<Array_Float_1D>(1000);
        e->m_shotValues->fill(1.0f + i);
        e->m_stationValues->fill(-2.0f);
        m[e->m_longName] = e;
    }
    return m;
}

const std::vector<std::shared_ptr<Gather>>& gathers()
{
    static const auto g = makeGathers();
    return g;
}

void BM_ProfileStacking(benchmark::State& state)
{
    const auto sols = solutions();
    int64_t run = 0;
    for (auto _ : state) {
        // Creating the profiles and their folders is not part of the measurement.
        state.PauseTiming();
        std::vector<std::shared_ptr<Profile_New>> lines;
        {
            // The block ends before timing resumes, so standard output is back by then.
            Quiet quiet;
            for (int32_t l = 0; l < 2; ++l) {
                // The run number gives each iteration fresh folders, such as run0_line1, so no
                // stack starts from the files of an earlier run.
                const std::string path = folder() + "/run" + std::to_string(run) + "_line" + std::to_string(l);
                // Line l runs from (0, l * 1000) to (12500, l * 1000), where makeGathers() places
                // the traces.
                auto p = Profile_New::create("Line", VelmoraAppData::root_path_of(path), 0, l * 1000.0, kBins * kBinSpacing, l * 1000.0);
                VELMORA_SETUP(p != nullptr);
                VELMORA_SETUP(p->stacks_create(sols, RootPath(), "b", kBinSpacing, 30, kDt, kSamples * kDt));
                lines.push_back(p);
            }
        }
        ++run;
        state.ResumeTiming();
        for (int32_t n = 0; n < kGathers; ++n) {
            const auto& g = gathers()[static_cast<size_t>(n % kDistinctGathers)];
            std::vector<std::thread> threads;
            for (const auto& p : lines) {
                // Each line gets its own copy, so the two threads do not work on one Gather object
                // and the source can be used again. The assignment comes before the thread starts,
                // which makes it visible there.
                p->m_gather = g->copy();
                threads.emplace_back([p]() { p->stacks_add_gather(); });
            }
            // Both lines must finish a gather before the next round replaces m_gather; otherwise
            // the assignment would race with stacks_add_gather().
            for (auto& t : threads) t.join();
        }
        {
            Quiet quiet;
            // Finishing the stacks counts towards the measured time; only its console output is
            // suppressed.
            for (const auto& p : lines)
                for (const auto& s : p->m_stacks) VELMORA_SETUP(s->finish());
        }
        benchmark::DoNotOptimize(lines[0]->m_stacks[0]->TotalStackedTraces);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kGathers) * kTracesPerGather);
}
// The stacking happens in other threads, and the default CPU time covers the main thread only,
// hence real time. Both settings become part of the benchmark name, which is why the names in main
// end in "/iterations:1/real_time".
BENCHMARK(BM_ProfileStacking)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The trace samples copied once per stack.
void BM_StackingBandwidth(benchmark::State& state)
{
    // The samples of one gather: 1000 * 100 * 4 = 400,000 bytes. Copied for 1000 gathers and 2 * 5
    // stacks, that makes 10,000 copies or 4 GB per iteration.
    const size_t bytes = size_t(kTracesPerGather) * kSamples * sizeof(float);
    std::vector<char> from(bytes, 1);
    std::vector<char> to(bytes);
    for (auto _ : state) {
        for (int32_t n = 0; n < kGathers * 2 * kSolutions; ++n) {
            std::memcpy(to.data(), from.data(), bytes);
            // Makes the compiler treat the copied bytes as observed, so it cannot drop the
            // repeated copies.
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes) * kGathers * 2 * kSolutions);
}
BENCHMARK(BM_StackingBandwidth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- files ------------------------------------------------------------------------

std::unique_ptr<Profile>& binsProfile()
{
    // Built on first use and shared by both bins benchmarks, whichever runs first. Returning the
    // pointer by reference lets main release the profile.
    static std::unique_ptr<Profile> p;
    if (!p) {
        Quiet quiet;
        p = std::make_unique<Profile>("P", VelmoraAppData::root_path_of(folder() + "/bins"), 500, kDt, 0.0f);
        for (int32_t b = 0; b < kBins; ++b) p->m_bins.push_back(std::make_shared<Profile_Bin>(b, 0, b * 25.0, 0.0));
        auto samples = std::make_shared<Array_Float_1D>(500);
        for (int32_t j = 0; j < 500; ++j) samples->m_data[j] = std::sin(0.05f * j);
        for (const auto& bin : p->m_bins)
            for (int32_t t = 0; t < 20; ++t) bin->trace_add(t, t, samples);
    }
    return p;
}

std::shared_ptr<Profile_Stack_New>& dataStack()
{
    static std::shared_ptr<Profile_Stack_New> s;
    if (!s) {
        const std::string path = folder() + "/stack";
        // The folder is created before the stack that is given its path.
        QDir().mkpath(QString::fromStdString(path));
        s = std::make_shared<Profile_Stack_New>("S", VelmoraAppData::root_path_of(path), std::make_shared<Line>(0, 0, kBins * kBinSpacing, 0),
                                                 kBinSpacing, 30, 2000, kDt);
        s->array_get("Stack")->fill(1.5f);
        s->array_get("Other")->fill(2.5f);
    }
    return s;
}

int64_t fileBytes(const std::string& path)
{
    // Opening at the end makes tellg() the file size. A file that cannot be opened yields -1, so
    // callers save first.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return static_cast<int64_t>(in.tellg());
}

// Opening, truncating, writing and closing are all timed, and closing flushes the stream buffer.
// Nothing forces the data onto the disk, so this measures a write as far as the operating system.
void sequentialWrite(benchmark::State& state, int64_t bytes)
{
    std::vector<char> data(static_cast<size_t>(bytes), 1);
    const std::string path = folder() + "/plain.bin";
    for (auto _ : state) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_BinsDataSave(benchmark::State& state)
{
    auto& p = binsProfile();
    for (auto _ : state) benchmark::DoNotOptimize(p->save());
    // The size is taken after the loop, when save() has written the file.
    state.SetBytesProcessed(state.iterations() * fileBytes(p->m_binsPath.text()));
}
BENCHMARK(BM_BinsDataSave)->Unit(benchmark::kMillisecond);

void BM_BinsDataPlainWrite(benchmark::State& state)
{
    auto& p = binsProfile();
    // Saved here as well, so the size is available even if a filter leaves out BM_BinsDataSave.
    VELMORA_SETUP(p->save());
    sequentialWrite(state, fileBytes(p->m_binsPath.text()));
}
BENCHMARK(BM_BinsDataPlainWrite)->Unit(benchmark::kMillisecond);

void BM_StackDataSave(benchmark::State& state)
{
    auto& s = dataStack();
    for (auto _ : state) benchmark::DoNotOptimize(s->data_save());
    state.SetBytesProcessed(state.iterations() * fileBytes(s->m_dataPath.text()));
}
BENCHMARK(BM_StackDataSave)->Unit(benchmark::kMillisecond);

void BM_StackDataPlainWrite(benchmark::State& state)
{
    auto& s = dataStack();
    // Makes this baseline independent of whether BM_StackDataSave ran before it.
    VELMORA_SETUP(s->data_save());
    sequentialWrite(state, fileBytes(s->m_dataPath.text()));
}
BENCHMARK(BM_StackDataPlainWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Deletes the folder when it goes out of scope at the end of main, so whatever uses the files
    // must be finished by then.
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    folder() = dir.path().toStdString();
    // Code that looks up the home or configuration folder through these variables now finds the
    // scratch folder instead of the user's own. Set before any benchmark starts a thread, as
    // setenv is not safe against concurrent reads of the environment.
    setenv("HOME", folder().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder() + "/.config").c_str(), 1);
    interleaveRepetitions(argc, argv);
    const int code = runWithRatios(
        argc, argv,
        {{"stacking 10^6 traces, 2 lines x 5 solutions x 500 bins, vs memcpy of the samples per stack",
          "BM_ProfileStacking/iterations:1/real_time", "BM_StackingBandwidth/iterations:1/real_time"},
         {"bins.data save vs sequential write", "BM_BinsDataSave", "BM_BinsDataPlainWrite"},
         {"data.bin save vs sequential write", "BM_StackDataSave", "BM_StackDataPlainWrite"}});
    // As function-local statics these would live until after main, when the temporary folder is
    // already gone. Releasing them here lets their destructors run while it still exists.
    binsProfile().reset();
    dataStack().reset();
    return code;
}
