// The stack picking window: loading and processing a group of 5,000 stacks
// of 400 samples with the headers of two 100,000-row tables, against memcpy
// of the samples plus the two header updates alone, and the CPU time of the
// whole process for the load on 15 workers against 1; the joined branch table
// of 100,000 rows and 60 columns against the view of the merge table alone;
// the count-group list of 2 x 10^6 rows against QListWidget::addItems of the
// same texts. Prints the ratios.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/indexsorter_double_double.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/workerpool.h"
#include "data/Stack/shotstationstackmanager.h"
#include "qt/Refraction/shotreceiverstackwidget.h"
#include "qt/Shared/combostringlist.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kRows = 100000;
constexpr int32_t kGroup = 5000;
constexpr int32_t kSamples = 400;
constexpr int32_t kColumns = 60;
// In groups of ten this gives 200,000 list items.
constexpr int32_t kListRows = 2000000;

// What setUp prepares once and the benchmarks share. It is held in a function's static variable,
// which outlives main, so the widgets in it have to be released earlier, by the last function
// passed in main.
struct Setup {
    // main hands this string to runOffscreenWithRatios. The merges and the stack store are created
    // below it, so it must be filled in before setUp runs.
    std::string root;
    std::unique_ptr<ShotReceiverStackWidget> loadWindow;
    std::unique_ptr<ShotReceiverStackWidget> listWindow;
    std::shared_ptr<ShotStationStackManagerV2> wideStore;
    std::shared_ptr<Table> wideShots;
    // The delay-time model's own tables, kept so that the reference can run the two header updates
    // without the window.
    std::shared_ptr<Table> modelShots, modelStations;
    std::shared_ptr<Gather> group;
    std::vector<float> scratch;
    QStringList listTexts;
    std::unique_ptr<QListWidget> plainList;
};

Setup& setup()
{
    static Setup s;
    return s;
}

// IDs 1.., LineNumber 1 + r / kGroup.
std::shared_ptr<Table> pointTable(const char* name, int32_t rows)
{
    std::shared_ptr<Table> t = benchPointTable(name, 1, rows);
    const int32_t line = t->column_index("LineNumber", -1);
    const int32_t e = t->column_add("Easting", ColumnType::Double);
    const int32_t n = t->column_add("Northing", ColumnType::Double);
    for (int32_t r = 0; r < rows; ++r) {
        t->putInt32(uint64_t(r), line, 1 + r / kGroup);
        t->putDouble(uint64_t(r), e, 10.0 * r);
        t->putDouble(uint64_t(r), n, 5.0 * (r % 7));
    }
    return t;
}

// Writes the merge with a temporary object that is gone before the second one opens it by name, so
// the benchmarks work on a merge read back from disk.
std::shared_ptr<Program_Merge> makeMerge(const std::string& name, int32_t shots, int32_t stations)
{
    { Program_Merge(name, VelmoraAppData::data_root(setup().root), pointTable("Shot", shots), pointTable("Station", stations)); }
    return std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(setup().root), false, -9999);
}

// The gather's record (traces, headers, flags, samples) as bytes.
std::string recordOf(const std::shared_ptr<Gather>& g)
{
    // A missing gather gives an empty string, by which setUp notices a first load that produced
    // nothing at all.
    if (!g) return std::string();
    auto b = std::make_shared<Buffer>(1024);
    g->toBuffer(b);
    return std::string(reinterpret_cast<const char*>(b->data()), size_t(b->position()));
}

// Builds the windows, tables and texts for all benchmarks and loads the group twice. It returns
// false if the second load differs or a size is not the one the ratios are named after.
bool setUp()
{
    QuietStdout quiet;
    Setup& s = setup();

    // Loading: a merge of two groups of stacks, a delay-time model of
    // 100,000-row tables, the store saved and opened as the window opens it.
    auto merge = makeMerge("BenchStackLoad", 2 * kGroup, 2 * kGroup);
    // The model's tables have 100,000 rows although the merge has 10,000 points, so the header
    // update has to find its 5,000 stacks in far larger tables.
    auto dt = std::make_shared<Model_DT>(pointTable("Shot", kRows), pointTable("Station", kRows),
                                         merge->model_grid(), std::make_shared<Branch>());
    s.modelShots = dt->table_shot();
    s.modelStations = dt->table_station();
    for (const auto& t : {s.modelShots, s.modelStations}) {
        t->column_set_double("DelayTime_1", 10.0);
        t->column_set_double("Velocity_1", 2000.0);
        t->prepMapID();
    }
    {
        // The times run from -798 to 798 in steps of 4, which makes 1596 / 4 + 1 = 400 samples,
        // the kSamples that the fill below writes. A change to one of these needs a change to the
        // other.
        ShotStationStackManagerV2 built(1, merge->shot_table(), merge->station_table(), VelmoraAppData::root_path_of(s.root), "Stacks", -798.0f,
                                        798.0f, 4.0f);
        for (int64_t r = 0; r < merge->shot_table()->row_count(); ++r)
            for (int32_t j = 0; j < kSamples; ++j) built.shot_stacks(1)->m_data[r][j] = float((r + j) % 17);
        built.shot_table(1)->column_set_float("StackFold", 30.0f);
        // Saved as the last step of the block. The object is gone when the same folder is opened
        // again below, so the window gets what was stored and not what was in memory.
        VELMORA_SETUP(built.save());
    }
    auto store = std::make_shared<ShotStationStackManagerV2>(VelmoraAppData::root_path_of(s.root + "/Stacks"), merge);
    s.loadWindow = std::make_unique<ShotReceiverStackWidget>(merge, dt, nullptr, nullptr);
    ShotReceiverStackWidget& w = *s.loadWindow;
    w.m_stackStore = std::make_shared<ShotStationStackStore>(store);
    w.m_comboGroupColumn->setStrings({"LineNumber"});
    w.m_comboGroupSort->setStrings({"PointNumber"});
    w.m_comboBranch->setStrings({"Branch #1"});
    w.m_groupKeys = {1};
    w.m_listWidget->addItem("1");
    w.m_listWidget->setCurrentRow(0);
    w.loadGather();
    // A reload takes the traces of the previous gathers: it must give what
    // the first load gave, byte for byte.
    const std::string first = recordOf(w.m_stackGather) + recordOf(w.m_processedGather);
    w.loadGather();
    // The test for an empty record is needed because two loads that both give nothing would
    // otherwise count as equal.
    const bool same = !first.empty() && first == recordOf(w.m_stackGather) + recordOf(w.m_processedGather);
    std::printf("group load: a reload gives %s\n",
                same ? "the same traces, headers and flags, byte for byte" : "OTHER traces than the first load");
    // A copy, because the window's gather changes with every later load while the reference needs
    // the same stacks throughout.
    s.group = w.m_stackGather ? w.m_stackGather->copy() : nullptr;
    s.scratch.resize(size_t(kGroup) * kSamples);

    // The joined table: 54 merge columns and the branch table's six.
    s.wideShots = pointTable("Shot", kRows);
    // Starts at the number of columns the table already has, so the total comes to 54 however many
    // pointTable creates.
    for (int32_t c = s.wideShots->column_count(); c < kColumns - 6; ++c)
        s.wideShots->column_set_double("Column_" + std::to_string(c), double(c));
    // Times 0, 4 and 8 mean three samples per stack. This store is there for its tables, so the
    // stacks are kept tiny.
    s.wideStore = std::make_shared<ShotStationStackManagerV2>(1, s.wideShots, pointTable("Station", 10), RootPath(), "W",
                                                              0.0f, 8.0f, 4.0f);

    // The count groups.
    auto big = makeMerge("BenchStackList", kListRows, 10);
    s.listWindow = std::make_unique<ShotReceiverStackWidget>(big, nullptr, nullptr, nullptr);
    // Shares the store of the other window, which must therefore have been set before this line.
    s.listWindow->m_stackStore = s.loadWindow->m_stackStore;
    s.listWindow->m_sortOrder = std::make_shared<IndexSorter_Double_Double>();
    s.listWindow->m_leGroupCount->setText("10");
    // Gets the same texts that listCountGroups has to make, from "1 - 10" and "11 - 20" up to
    // "1999991 - 2000000". They are made here once, so its benchmark times the adding alone.
    s.plainList = std::make_unique<QListWidget>();
    for (int64_t k = 0; k < kListRows; k += 10)
        s.listTexts << QString::number(k + 1) + QStringLiteral(" - ") + QString::number(k + 10);

    // Checks what the benchmark names promise: 5,000 traces in both gathers, 60 columns in the
    // joined table, and a list that is still empty before its first fill.
    return same && s.group && s.group->traceCount() == kGroup && w.m_processedGather &&
           w.m_processedGather->traceCount() == kGroup &&
           s.wideStore->shot_table_merged(1)->column_count() == kColumns &&
           s.listWindow->m_listWidget->count() == 0;
}

// setUp has loaded this group already, so each round is a reload that can take over the traces of
// the gather before it, not a first load.
void BM_StackLoadGather(benchmark::State& state)
{
    ShotReceiverStackWidget& w = *setup().loadWindow;
    QuietStdout quiet;
    for (auto _ : state) {
        w.loadGather();
        benchmark::DoNotOptimize(w.m_processedGather.get());
    }
}

// The same load timed by the CPU time of the whole process, on the
// argument's workers: 15 against 1 shows what the pool's threads spend
// beyond the work itself.
void BM_StackLoadGatherCpu(benchmark::State& state)
{
    ShotReceiverStackWidget& w = *setup().loadWindow;
    QuietStdout quiet;
    // Declared ahead of the loop and alive until the function ends, so the limit covers every load
    // that is timed.
    const WorkerPool::Limit limit(static_cast<unsigned>(state.range(0)));
    processCpuLoop(state, [&] {
        w.loadGather();
        benchmark::DoNotOptimize(w.m_processedGather.get());
    });
}

void BM_StackLoadGather_Reference(benchmark::State& state)
{
    Setup& s = setup();
    QuietStdout quiet;
    for (auto _ : state) {
        float* to = s.scratch.data();
        for (int32_t i = 0; i < kGroup; ++i) {
            // Reads 400 floats from each trace without asking for its length. The group comes from
            // the store made in setUp with that sample count.
            std::memcpy(to, s.group->getTrace(i, false)->getSamples()->m_data, sizeof(float) * kSamples);
            to += kSamples;
        }
        s.modelShots->updateGather(s.group, false, false, false);
        s.modelStations->updateGather(s.group, false, false, false);
        // Nothing reads scratch afterwards, so without this barrier the compiler would be free to
        // drop the copies.
        benchmark::ClobberMemory();
    }
}

// The table returned is a temporary, so letting go of it is part of the time. The same holds for
// the shallow copy it is compared with.
void BM_JoinedTable(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) benchmark::DoNotOptimize(s.wideStore->shot_table_merged(1).get());
}

void BM_JoinedTable_ShallowCopy(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) benchmark::DoNotOptimize(s.wideShots->shallow_copy().get());
}

void BM_ListCountGroups(benchmark::State& state)
{
    ShotReceiverStackWidget& w = *setup().listWindow;
    for (auto _ : state) {
        // Empties the list so that its length does not grow from round to round. The plain list is
        // cleared inside its loop as well, so both sides pay for deleting 200,000 items.
        w.m_listWidget->clear();
        w.listCountGroups();
        benchmark::DoNotOptimize(w.m_listWidget->count());
    }
    // An inverted rate, that is seconds per table row: 20 ms for a fill would show as 10 ns. It
    // divides by the 2 x 10^6 rows, not by the 200,000 items.
    state.counters["per_row"] =
        benchmark::Counter(double(kListRows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ListCountGroups_AddItems(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        s.plainList->clear();
        s.plainList->addItems(s.listTexts);
        benchmark::DoNotOptimize(s.plainList->count());
    }
    state.counters["per_row"] =
        benchmark::Counter(double(kListRows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_StackLoadGather)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// The time comes from processCpuLoop and not from the library's clock, hence UseManualTime. The
// argument is the number of workers and becomes part of the name, as in
// "BM_StackLoadGatherCpu/15/min_time:1.000/manual_time".
BENCHMARK(BM_StackLoadGatherCpu)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_StackLoadGather_Reference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_JoinedTable)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_JoinedTable_ShallowCopy)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ListCountGroups)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ListCountGroups_AddItems)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv)
{
    // The minimum time is part of a benchmark's name, so a changed MinTime above has to be changed
    // in these strings too, or the pair is no longer found.
    return runOffscreenWithRatios<QApplication>(
        argc, argv, setup().root,
        {{"group load and processing, 5,000 stacks of 400 samples, vs memcpy plus the two header updates",
          "BM_StackLoadGather/min_time:2.000/real_time", "BM_StackLoadGather_Reference/min_time:2.000/real_time"},
         {"worker CPU time, stack group load 15 workers vs 1", "BM_StackLoadGatherCpu/15/min_time:1.000/manual_time",
          "BM_StackLoadGatherCpu/1/min_time:1.000/manual_time"},
         {"joined branch table, 100,000 rows x 60 columns, vs the merge table's view alone",
          "BM_JoinedTable/min_time:1.000/real_time", "BM_JoinedTable_ShallowCopy/min_time:1.000/real_time"},
         {"count-group list of 2 x 10^6 rows (G 10) vs QListWidget::addItems of the same texts",
          "BM_ListCountGroups/min_time:2.000/real_time", "BM_ListCountGroups_AddItems/min_time:2.000/real_time"}},
        setUp, [] {
            // Qt widgets must not outlive the QApplication, and the static Setup would keep them
            // until after main has returned.
            setup().loadWindow.reset();
            setup().listWindow.reset();
            setup().plainList.reset();
        });
}
