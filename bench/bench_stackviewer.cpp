// The stack viewer's reads and the post-stack tools' scans, each beside its
// reference: an inline of 2,000 traces of 1,500 samples read from a stack
// volume in page cache against memcpy of its bytes; matching 2,000 section
// traces with 2,000 background traces against a std::map of 2,000 keys; the
// stack comparison's scan and read of a 1 GB post-stack SEG-Y file against
// segyio's f.trace.raw[:] (/usr/bin/python3); subset_Int of a 10^6-trace
// gather against one pass over a plain int array; the SEG P1 table of 10^6
// lines against taking the same fixed substrings of those lines.
#include "bench/benchsupport.h"
#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"
#include "bench/stacksupport.h"
#include "data/Gather/gather.h"
#include "data/Seismic/partial3d_disk.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Stack/bigstack.h"
#include "qt/Segy/seg_positiondata_widget.h"
#include "qt/Segy/segywidget_stackcomparison.h"
#include "qt/Stack/stackwidget.h"
#include "tests/qt/Segy/stack_testing.h"

#include <QApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Fixture paths are put together from this string at each call, so stackFolder() and segyPath()
// follow whatever it holds at that moment. Nothing may keep a path made before the string gets its
// final value.
std::string& root()
{
    static std::string r;
    return r;
}

// ---- stack volume inline ---------------------------------------------------------------

constexpr int32_t kLines = 4;
// One inline is 2,000 x 1,500 floats of 4 bytes, which is 12,000,000 bytes; the four inlines
// together make 48 MB.
constexpr int32_t kCrosslines = 2000;
constexpr int32_t kSamples = 1500;

std::string stackFolder() { return root() + "/stack"; }

// Must succeed before main opens a BigStack on the folder. The sample formula gives whole numbers
// from 0 to 96, which a float holds exactly: inline 1, crossline 100, sample 0 gives 107 % 97 =
// 10.
bool buildStack()
{
    QuietStdout quiet;
    return writeBenchStackDisk(stackFolder(), kLines, kCrosslines, kSamples,
                               [](int32_t il, int32_t xl, int32_t k) { return float((il * 7 + xl + k) % 97); });
}

// Filled by the setup lambda in main and emptied by the teardown lambda. BM_StackInline
// dereferences it without a test, so the setup has to come first.
std::unique_ptr<BigStack>& bigStack()
{
    static std::unique_ptr<BigStack> s;
    return s;
}

// Steps through the inlines 0, 1, 2, 3, 0 and so on, reading one per iteration. The gather is
// created and destroyed inside the loop, so the time includes its allocation and release as well
// as the read.
void BM_StackInline(benchmark::State& state)
{
    BigStack& store = *bigStack();
    int32_t il = 0;
    int64_t traces = 0;
    for (auto _ : state) {
        auto g = store.volume_gather("stack.db", il, il, 0, kCrosslines - 1);
        traces = g->traceCount();
        benchmark::DoNotOptimize(traces);
        il = (il + 1) % kLines;
    }
    // Tests the last gather read. The crossline bounds are inclusive, so 0 to kCrosslines - 1 has
    // to give 2,000 traces.
    if (traces != kCrosslines) state.SkipWithError("the inline does not hold every crossline");
    state.SetBytesProcessed(state.iterations() * int64_t(kCrosslines) * kSamples * 4);
}
BENCHMARK(BM_StackInline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StackInline_Memcpy(benchmark::State& state)
{
    const size_t bytes = size_t(kCrosslines) * kSamples * sizeof(float);
    // The source spans all four inlines, so the copy walks through the same 48 MB as the volume
    // read instead of repeating one 12 MB block. Filling it with 1 touches its pages before the
    // timing starts.
    std::vector<char> from(bytes * kLines, 1), to(bytes);
    int32_t il = 0;
    for (auto _ : state) {
        std::memcpy(to.data(), from.data() + size_t(il) * bytes, bytes);
        benchmark::ClobberMemory();
        il = (il + 1) % kLines;
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}
BENCHMARK(BM_StackInline_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- background matching ----------------------------------------------------------------

constexpr int32_t kSectionTraces = 2000;

// One inline of crosslines 0 .. 1999; `shuffled` lists them in random order.
std::shared_ptr<Gather> sectionGather(bool shuffled)
{
    // The two header indices are looked up once, ahead of the trace loop, and then used for each
    // trace.
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 250);
    const int32_t il = g->headerIndexAdd(Hdr::Trace, Hdr::Inline, 6);
    const int32_t xl = g->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 6);
    std::vector<int32_t> order(kSectionTraces);
    for (int32_t i = 0; i < kSectionTraces; ++i) order[size_t(i)] = i;
    // The fixed seed gives the same order in each run, and BM_BackgroundMatch_StdMap shuffles its
    // keys with the same seed and length, so both sides meet the crosslines in the same order.
    if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(11));
    std::vector<float> samples(250, 0.5f);
    for (int32_t i = 0; i < kSectionTraces; ++i) {
        auto t = g->getTrace(i, true);
        t->setHeader(il, 7);
        t->setHeader(xl, order[size_t(i)]);
        t->setSamples(250, samples.data(), true);
    }
    return g;
}

// Both gathers are made once, outside the timing. From the second iteration on, the section
// already carries a background from the iteration before, so the time is mainly that of attaching
// again.
void BM_BackgroundMatch(benchmark::State& state)
{
    const auto section = sectionGather(false);
    const auto background = sectionGather(true);
    for (auto _ : state) StackWidget::attachBackground(section, background);
    if (!section->getTrace(0, false)->hasArray("background"))
        state.SkipWithError("no background was attached");
    // Counts the traces of both gathers, 4,000 per iteration, as the map version does for its
    // 2,000 insertions and 2,000 lookups.
    state.SetItemsProcessed(state.iterations() * 2 * kSectionTraces);
}
BENCHMARK(BM_BackgroundMatch)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BackgroundMatch_StdMap(benchmark::State& state)
{
    std::vector<std::pair<int32_t, int32_t>> keys(kSectionTraces);
    for (int32_t i = 0; i < kSectionTraces; ++i) keys[size_t(i)] = {7, i};
    std::vector<std::pair<int32_t, int32_t>> shuffled = keys;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
    for (auto _ : state) {
        // The map lives inside the loop, so building it and freeing its nodes are timed together
        // with the lookups.
        std::map<std::pair<int32_t, int32_t>, int32_t> byBin;
        for (int32_t i = 0; i < kSectionTraces; ++i) byBin[shuffled[size_t(i)]] = i;
        int64_t sum = 0;
        // The result of find is used without a test because the shuffled keys are a permutation of
        // the same keys, so each lookup hits. The sum is then 0 + 1 + ... + 1999 = 1,999,000, and
        // it keeps the lookups from being optimised away.
        for (const auto& k : keys) sum += byBin.find(k)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kSectionTraces);
}
BENCHMARK(BM_BackgroundMatch_StdMap)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- comparison scan of 1 GB ------------------------------------------------------------

constexpr int32_t kFileInlines = 400;
// 400 x 430 gives 172,000 traces. Each takes a 240-byte trace header and 1,500 samples of 4 bytes,
// and this is the count the scan is checked against.
constexpr int32_t kFileCrosslines = 430;
constexpr int32_t kFileSamples = 1500;  // 400 x 430 traces of 6,240 bytes: 1.07 GB

std::string segyPath() { return root() + "/compare.sgy"; }

// Samples run from -6 to 6 in whole steps: i + j + k = 20 gives 20 % 13 - 6 = 1. The file must
// exist before main sets it as entry 0 of the comparison.
bool writeComparisonFile()
{
    QuietStdout quiet;
    return writeBenchPoststackSegy(Test::stackDictionary(), segyPath(), kFileInlines, kFileCrosslines, kFileSamples,
                                   2.0f, 0.0, 0.0,
                                   [](int32_t i, int32_t j, int32_t k) { return float((i + j + k) % 13) - 6.0f; });
}

// Made and released by the two lambdas in main, so the widget is gone before main returns rather
// than being destroyed with the other statics.
std::unique_ptr<SegyWidget_StackComparison>& comparison()
{
    static std::unique_ptr<SegyWidget_StackComparison> w;
    return w;
}

void BM_ComparisonScan1GB(benchmark::State& state)
{
    SegyWidget_StackComparison& w = *comparison();
    const std::shared_ptr<SWSC_Entry>& entry = w.m_entries[0];
    QuietStdout quiet;
    for (auto _ : state) {
        // Runs the whole scan and read again on the same entry in each iteration; main has already
        // set the file once, so the first timed pass is not the first time the entry meets it.
        entry->update_segy(w.m_dictionary);
        benchmark::DoNotOptimize(entry->m_volume->traceCount());
    }
    if (entry->m_volume->traceCount() != int64_t(kFileInlines) * kFileCrosslines)
        state.SkipWithError("the comparison did not read every trace");
    state.SetItemsProcessed(state.iterations() * int64_t(kFileInlines) * kFileCrosslines);
}
// The fixed count of 2 becomes part of the reported name, as "/iterations:2". A change here needs
// the same change in the ratio table in main.
BENCHMARK(BM_ComparisonScan1GB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ComparisonScan1GB_Segyio(benchmark::State& state)
{
    pythonPeerLoop(state, kSegyioRawReadScript, {QString::fromStdString(segyPath())});
    state.SetItemsProcessed(state.iterations() * int64_t(kFileInlines) * kFileCrosslines);
}
// With manual time the result is what the loop reports to the state, not the wall clock around it,
// and the reported name ends in "/manual_time".
BENCHMARK(BM_ComparisonScan1GB_Segyio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// ---- subset_Int ---------------------------------------------------------------------------

constexpr int32_t kSubsetTraces = 1000000;
constexpr int32_t kSubsetCrosslines = 1000;

// Builds the gather at the first call and returns the same one afterwards. Trace i lies on inline
// i / 1000 and crossline i % 1000, so trace 123456 has inline 123 and crossline 456, and each
// crossline occurs in exactly 1,000 traces.
std::shared_ptr<Gather>& bigGather()
{
    static std::shared_ptr<Gather> g;
    if (!g) {
        g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 4);
        const int32_t il = g->headerIndexAdd(Hdr::Trace, Hdr::Inline, 6);
        const int32_t xl = g->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 6);
        const float samples[4] = {1.0f, 2.0f, 3.0f, 4.0f};
        for (int32_t i = 0; i < kSubsetTraces; ++i) {
            auto t = g->getTrace(i, true);
            t->setHeader(il, i / kSubsetCrosslines);
            t->setHeader(xl, i % kSubsetCrosslines);
            t->setSamples(4, samples, true);
        }
    }
    return g;
}

void BM_SubsetInt(benchmark::State& state)
{
    // Fetched ahead of the loop so that building the million traces is not timed.
    Gather& g = *bigGather();
    int32_t xl = 0;
    int64_t kept = 0;
    for (auto _ : state) {
        auto s = g.subset_Int("Trace", "Crossline", xl, xl, true);
        // A null result counts as no traces, which the check after the loop reports as an error.
        kept = s ? s->traceCount() : 0;
        benchmark::DoNotOptimize(kept);
        // 37 and 1,000 share no factor, so the steps visit all 1,000 crosslines before one
        // repeats: 0, 37, ... 999, 36.
        xl = (xl + 37) % kSubsetCrosslines;
    }
    if (kept != kSubsetTraces / kSubsetCrosslines) state.SkipWithError("subset_Int kept the wrong traces");
    state.SetItemsProcessed(state.iterations() * kSubsetTraces);
}
BENCHMARK(BM_SubsetInt)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SubsetInt_PlainArray(benchmark::State& state)
{
    std::vector<int32_t> crosslines(kSubsetTraces);
    for (int32_t i = 0; i < kSubsetTraces; ++i) crosslines[size_t(i)] = i % kSubsetCrosslines;
    std::vector<int32_t> kept;
    int32_t xl = 0;
    for (auto _ : state) {
        // clear() keeps the capacity, so the vector stops growing after the first pass and later
        // passes measure little but the comparison.
        kept.clear();
        for (int32_t i = 0; i < kSubsetTraces; ++i)
            if (crosslines[size_t(i)] == xl) kept.push_back(i);
        benchmark::DoNotOptimize(kept.data());
        xl = (xl + 37) % kSubsetCrosslines;
    }
    state.SetItemsProcessed(state.iterations() * kSubsetTraces);
}
BENCHMARK(BM_SubsetInt_PlainArray)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- SEG P1 lines ----------------------------------------------------------------------

constexpr int32_t kP1Lines = 1000000;

// A header line, then position lines: point in columns 18-25, latitude
// 27-34, longitude 36-44, easting 46-53, northing 54-61, elevation 62-66.
const std::vector<std::string>& p1Lines()
{
    // Formatted once and shared by the two P1 benchmarks, so both work on identical text. The
    // header takes the first place, which is why the loop starts at 1 and the total is still
    // kP1Lines.
    static std::vector<std::string> lines;
    if (lines.empty()) {
        lines.reserve(kP1Lines);
        lines.emplace_back("H0100 SURVEY AREA                BENCH");
        char text[96];
        for (int32_t i = 1; i < kP1Lines; ++i) {
            std::snprintf(text, sizeof text, "S%-16s%8d %02d%02d%04dN%03d%02d%04dW%8d%8d%5d", "LINE 1", i, 29,
                          i % 60, i % 10000, 95, (i / 7) % 60, (i * 3) % 10000, 500000 + i % 99999,
                          3200000 + i % 99999, 1000 + i % 500);
            lines.emplace_back(text);
        }
    }
    return lines;
}

void BM_P1Table(benchmark::State& state)
{
    // Taken before the loop, so any formatting of the lines stays out of the time.
    const std::vector<std::string>& lines = p1Lines();
    int64_t rows = 0;
    for (auto _ : state) {
        std::vector<const std::string*> headers;
        auto table = Seg_PositionData_Widget::segp1_table(lines, headers);
        rows = table->row_count();
        benchmark::DoNotOptimize(rows);
    }
    if (rows != kP1Lines - 20)
        state.SkipWithError(("the P1 table holds " + std::to_string(rows) + " rows of " + std::to_string(lines.size()) + " lines, not every position line").c_str());
    state.SetItemsProcessed(state.iterations() * kP1Lines);
}
BENCHMARK(BM_P1Table)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_P1Table_Substrings(benchmark::State& state)
{
    const std::vector<std::string>& lines = p1Lines();
    // Pairs of zero-based offset and length: columns 18-25 become offset 17 and length 8. They
    // must follow the format string in p1Lines().
    const size_t fields[6][2] = {{17, 8}, {26, 8}, {35, 9}, {45, 8}, {53, 8}, {61, 5}};
    for (auto _ : state) {
        size_t total = 0;
        // substr throws when the offset lies beyond the end of the string, and the header line is
        // shorter than the last offsets, so the size is tested first. A field that starts inside a
        // short line is cut at its end.
        for (const std::string& line : lines)
            for (const auto& f : fields)
                if (line.size() >= f[0]) total += line.substr(f[0], f[1]).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kP1Lines);
}
BENCHMARK(BM_P1Table_Substrings)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The second and third strings are reported benchmark names: the function name plus the
    // endings its registration adds, such as "/real_time". Renaming or re-registering a benchmark
    // means editing them here.
    const std::vector<Ratio> ratios = {
        {"stack volume inline of 2,000 x 1,500 samples from page cache vs memcpy of its bytes",
         "BM_StackInline/real_time", "BM_StackInline_Memcpy/real_time"},
        {"background matching of 2,000 + 2,000 traces vs a std::map of 2,000 keys", "BM_BackgroundMatch/real_time",
         "BM_BackgroundMatch_StdMap/real_time"},
        {"comparison scan and read of a 1 GB post-stack SEG-Y file vs segyio f.trace.raw[:]",
         "BM_ComparisonScan1GB/iterations:2/real_time", "BM_ComparisonScan1GB_Segyio/iterations:2/manual_time"},
        {"subset_Int of 10^6 traces vs one pass over a plain int array", "BM_SubsetInt/real_time",
         "BM_SubsetInt_PlainArray/real_time"},
        {"SEG P1 table of 10^6 lines vs the same fixed substrings", "BM_P1Table/real_time",
         "BM_P1Table_Substrings/real_time"},
    };
    return runOffscreenWithRatios<QApplication>(
        argc, argv, root(), ratios,
        [] {
            // The files come first, because the stack and the comparison are opened on them. A
            // failed write ends the setup with false before either object is made.
            if (!buildStack() || !writeComparisonFile()) return false;
            QuietStdout quiet;
            bigStack() = std::make_unique<BigStack>(VelmoraAppData::root_path_of(stackFolder()));
            comparison() = std::make_unique<SegyWidget_StackComparison>(Test::stackDictionary());
            comparison()->set_entry_file(0, VelmoraAppData::root_path_of(segyPath()));
            // The setup succeeds only if the comparison accepted the SEG-Y file as its first
            // entry.
            return comparison()->m_entries[0]->m_valid;
        },
        [] {
            comparison().reset();
            bigStack().reset();
            bigGather().reset();
        });
}
