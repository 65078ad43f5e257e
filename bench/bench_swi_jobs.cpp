// The surface-wave jobs against what bounds them:
// - BM_ModelCreation: the extraction of 200 shots x 240 traces into shot
//   supergathers against reading the same gathers from the merge alone
//   (BM_MergeGathers); with a flush every 5000 traces its writes against one
//   sequential write of the same bytes (BM_SequentialWrite).
// - BM_BatchInversion/<workers>: the batch inversion of a grid of locations
//   (N 3) on 2 (the job's least) to 16 workers; the ratios against 2 give
//   the parallel efficiency.
// - BM_BatchPickerPass/<threads>: one picker pass over a grid of
//   supergathers on a pool of 1 and of 15 threads.
// Sizes: --locations=<n> (default 500) and --supergathers=<n> (default 400)
// for a short run.

#include "bench/benchsupport.h"
#include "bench/openmerges.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Job/SWI/swi_batchpicker.h"
#include "data/Job/SWI/swi_inversionbatch.h"
#include "data/Job/SWI/swi_modelcreation.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/SWI/swi_model_testing.h"
#include "tests/data/ProgramLogic/synthetic_line_testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Requested counts, which main may replace from the command line before the models are built.
// buildModels turns each into a square grid.
int32_t g_locations = 500;
int32_t g_supergathers = 400;
// Stays 0 until sizeModel has run; BM_SequentialWrite reports an error rather than time an empty
// write.
int64_t g_modelBytes = 0;
std::string g_folder;
std::string root() { return VelmoraAppData::instance().velmoraPath().text(); }

// 200 shots of 240 stations make the 48,000 traces of kTraces, which BM_MergeGathers checks, so
// the two have to change together. 500 samples at 2 ms last 1000 ms.
SyntheticLine benchLine()
{
    SyntheticLine line;
    line.stations = 240;
    line.shots = 200;
    line.shotStep = 1;
    line.samples = 500;
    line.sampleInterval = 2.0f;
    return line;
}

// Writes the synthetic line as a dataset, then builds the merge the jobs and the gather reading
// open by name. The dataset has to be finished first, because the merge builder is given only its
// path.
bool buildMerge()
{
    const SyntheticLine line = benchLine();
    const std::string dataset = root() + "/Datasets/SwiBench";
    SeismicDatasetBuilder builder(Hdr::DatasetMethod_Seismic, VelmoraAppData::root_path_of(dataset), "Shot", "Meters", true, 25.0);
    builder.Digi = line.sampleInterval;
    builder.MaxTime = line.samples * line.sampleInterval;
    for (int32_t s = 0; s < line.shots; ++s) builder.add_gather(line.shotGather(s));
    if (!builder.finish()) return false;
    MergeBuilder_SeismicDataset merging;
    merging.m_binaryDatasets.push_back(VelmoraAppData::root_path_of(dataset));
    return merging.build("SwiBench", VelmoraAppData::data_root(root()), 25.0, "Meters");
}

// Grid models for the picker and the inversion; the inversion's picked at
// 300 m/s from 5 to 20 Hz everywhere, the picker's at the centre only.
bool buildModels()
{
    const std::string swi = root() + "/Merges/SwiBench/SWI";
    for (const bool inversion : {true, false}) {
        SwiGridModel grid;
        const int32_t count = inversion ? g_locations : g_supergathers;
        // The nearest square grid, at least 1 x 1: 400 gives a side of 20, and 500 gives 22, which
        // is 484 locations.
        grid.side = std::max(1, static_cast<int32_t>(std::lround(std::sqrt(double(count)))));
        if (inversion) grid.traces = 2;
        grid.far = inversion;
        const std::string folder = swi + (inversion ? "/Inv" : "/Pick");
        if (!grid.write(folder)) return false;
        SWI_Model model(inversion ? "Inv" : "Pick", VelmoraAppData::root_path_of(folder));
        const int32_t n = grid.side * grid.side;
        // The inversion model gets a pick list for each id. The picker model gets one only where
        // column and row both leave 1 when divided by 3: with a side of 20 those are 1, 4, 7 and
        // so on to 19, so 49 of 400 supergathers are seeds.
        for (int64_t id = 0; id < n; ++id) {
            // The picker's seeds: every third supergather along both axes.
            if (!inversion && !((id % grid.side) % 3 == 1 && (id / grid.side) % 3 == 1)) continue;
            auto list = std::make_shared<SWI_PickList>();
            list->id = id;
            // One pick per whole hertz: 16 for the inversion model and 11 for the picker model.
            for (int f = 5; f <= (inversion ? 20 : 15); ++f) list->add_pick(0, f, 300.0);
            model.MapShotPicks[id] = list;
        }
        // The lists exist only in this model object until they are saved, and the jobs open the
        // model again from its folder.
        if (!model.picks_save("pick_shot")) return false;
    }
    return true;
}

// Builds the record a job is launched with: the merge and the data root first, then the caller's
// own values.
std::shared_ptr<DataStore> options(std::map<std::string, std::string> values)
{
    auto o = std::make_shared<DataStore>();
    o->value_set(Hdr::Merge_Name, "SwiBench");
    o->value_set(Hdr::VelmoraPath, root());
    for (const auto& [k, v] : values) o->value_set(k, v);
    return o;
}

// Adds up file sizes through all subfolders; an empty folder gives 0.
int64_t folderBytes(const std::string& folder)
{
    int64_t n = 0;
    QDirIterator it(QString::fromStdString(folder), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) n += QFileInfo(it.next()).size();
    return n;
}

constexpr int64_t kTraces = 200 * 240;

// The bytes of one created model's gathers, which the sequential write
// writes again: measured before any run, since the runs are interleaved.
bool sizeModel()
{
    SWI_ModelCreation job;
    // Has to match the 5000 of the creation run that main compares with the sequential write, so
    // that the bytes come from the same way of flushing.
    job.m_flush_traces = 5000;
    {
        QuietStdout quiet;
        job.launch(options({{"le_name", "Sizing"}, {"le_max_off", "30000"}}));
    }
    g_modelBytes = folderBytes(root() + "/Merges/SwiBench/SWI/Sizing/gathers");
    // A failed job or an empty folder returns false, which main passes on as a failed preparation.
    return job.info_get("Result") == "Success" && g_modelBytes > 0;
}

void BM_ModelCreation(benchmark::State& state)
{
    for (auto _ : state) {
        SWI_ModelCreation job;
        // The benchmark argument is the number of traces between flushes.
        job.m_flush_traces = state.range(0);
        {
            // The inner block restores the standard output before the result is checked and
            // reported.
            QuietStdout quiet;
            job.launch(options({{"le_name", "Created"}, {"le_max_off", "30000"}}));
        }
        if (job.info_get("Result") != "Success") state.SkipWithError("the job failed");
    }
    state.SetItemsProcessed(state.iterations() * kTraces);
}

void BM_MergeGathers(benchmark::State& state)
{
    for (auto _ : state) {
        QuietStdout quiet;
        // The merge is opened inside the timed loop, so the yardstick includes the cost of opening
        // it.
        Program_Merge merge("SwiBench", VelmoraAppData::data_root(root()), false, -9999);
        const auto table = merge.order_table();
        const int32_t idColumn = table->column_index(table->id_column_name(), -1);
        auto g = std::make_shared<Gather>();
        std::vector<std::string> names;
        int64_t traces = 0;
        for (int64_t r = 0; r < table->row_count(); ++r) {
            // One Gather is reused for all rows and has to be emptied first, or the count below
            // would include traces of earlier rows.
            g->clearTraces();
            merge.gather(g, table->getInt64(uint64_t(r), idColumn), table->m_name, true, names, true);
            traces += g->traceCount();
        }
        // The total proves that the whole line was read; a partial read would make the yardstick
        // look too fast.
        if (traces != kTraces) state.SkipWithError("traces missing");
    }
    state.SetItemsProcessed(state.iterations() * kTraces);
}

void BM_SequentialWrite(benchmark::State& state)
{
    std::vector<char> block(8 << 20, 1);
    const std::string path = g_folder + "/write.data";
    const int64_t bytes = g_modelBytes;
    // After SkipWithError the loop below does not run, so no file is opened.
    if (bytes <= 0) state.SkipWithError("the model's size is unknown");
    for (auto _ : state) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) {
            state.SkipWithError("cannot write");
            break;
        }
        // The last write is cut to what is left: 20 MiB goes out as blocks of 8, 8 and 4 MiB,
        // after which left is negative and the loop ends.
        for (int64_t left = bytes; left > 0; left -= int64_t(block.size()))
            std::fwrite(block.data(), 1, size_t(std::min<int64_t>(left, int64_t(block.size()))), out);
        // Closing is inside the timed loop, so flushing the stdio buffer counts as part of the
        // write.
        std::fclose(out);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_BatchInversion(benchmark::State& state)
{
    for (auto _ : state) {
        SWI_InversionBatch job;
        // Five quarters of the wanted workers, rounded up: 2, 4, 12 and 16 become 3, 5, 15 and 20
        // hardware threads. The remainder test does the rounding, since 2 * 5 / 4 alone would give
        // 2. The counter below shows how many workers the job really used.
        job.m_hardware_threads = int32_t(state.range(0) * 5 / 4) + (state.range(0) * 5 % 4 ? 1 : 0);
        {
            QuietStdout quiet;
            job.launch(options({{"ModelName_SWI", "Inv"}, {"m_combo_layer_count", "3"}, {"m_le_min_freq", "5"},
                                {"analysis_name", "Bench"}}));
        }
        if (job.info_get("Result") != "Success") state.SkipWithError("the job failed");
        state.counters["workers"] = job.m_worker_count;
    }
    state.SetItemsProcessed(state.iterations() * g_locations);
}

void BM_BatchPickerPass(benchmark::State& state)
{
    for (auto _ : state) {
        SWI_BatchPicker job;
        // Both thread settings get the benchmark argument: this one before the options are stored,
        // m_thread_count just before the pass.
        job.m_hardware_threads = int32_t(state.range(0));
        job.record_replace(options({{"ModelName_SWI", "Pick"},         {"m_le_min_required_off", "100"},
                                 {"m_le_max_required_off", "200"},  {"m_le_seismic_max_off", "1000"},
                                 {"m_le_dc_min_vel", "100"},        {"m_le_dc_max_vel", "600"},
                                 {"m_le_dc_min_wavelength", "5"},   {"m_le_dc_max_wavelength", "200"},
                                 {"m_le_dc_min_freq", "3"},         {"m_le_dc_max_freq", "20"}}));
        // Declared outside the quiet block so that the result can be reported once the output is
        // restored.
        bool ok = false;
        {
            QuietStdout quiet;
            // The job is not launched. Its merge, thread count and side are set by hand and
            // execute_shift is called directly, so one pass is timed instead of the whole job.
            job.m_merge = std::make_shared<Program_Merge>("SwiBench", VelmoraAppData::data_root(root()), false, -9999);
            job.m_thread_count = int32_t(state.range(0));
            job.m_side = 7;
            ok = job.execute_shift(true, 0.0, 0.0);
        }
        if (!ok) state.SkipWithError("the pass failed");
        state.counters["threads"] = job.m_pass_threads;
    }
    state.SetItemsProcessed(state.iterations() * g_supergathers);
}

// One iteration is enough for jobs this long. Iterations and UseRealTime add
// "/iterations:1/real_time" to the names, the suffix main keeps in once.
BENCHMARK(BM_ModelCreation)->Arg(SWI_ModelCreation::kFlushTraces)->Arg(5000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeGathers)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialWrite)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchInversion)->Arg(2)->Arg(4)->Arg(12)->Arg(16)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchPickerPass)->Arg(1)->Arg(15)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reads a whole number from the first argument that starts with name, then closes the gap in argv
// and lowers the caller's argc, so later parsers do not meet an unknown flag. Values below 1 and
// text that is no number become 1: "--locations=abc" gives 1. Without the flag the fallback is
// returned.
int takeFlag(int& argc, char** argv, const char* name, int fallback)
{
    const size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, n) == 0) {
            const int v = std::max(1, std::atoi(argv[i] + n));
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            return v;
        }
    return fallback;
}

}  // namespace

int main(int argc, char** argv)
{
    // The jobs' status messages need the application's event loop, as in
    // the program's batch processes.
    QCoreApplication app(argc, argv);
    // Both flags are taken out before the benchmark options are handled.
    g_locations = takeFlag(argc, argv, "--locations=", g_locations);
    g_supergathers = takeFlag(argc, argv, "--supergathers=", g_supergathers);
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    if (!dir.isValid()) return 1;
    g_folder = dir.path().toStdString();
    // The home and configuration folders, then the application names, are set before the first use
    // of VelmoraAppData, so that paths derived from them lie in the scratch folder and not in the
    // user's own settings.
    setenv("HOME", g_folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_folder + "/.config").c_str(), 1);
    QCoreApplication::setApplicationName("Cardovane++");
    QCoreApplication::setOrganizationName("Marlowind");
    VelmoraAppData::instance();

    interleaveRepetitions(argc, argv);
    const std::string once = "/iterations:1/real_time";
    RatioSteps steps;
    // Runs before the first benchmark. The merge comes first because the models are written inside
    // its folder, and the && stops at the first failure. sizeModel is called outside the quiet
    // block because it silences its own job.
    steps.beforeRuns = [] {
        bool built = false;
        {
            QuietStdout quiet;
            built = buildMerge() && buildModels();
        }
        return built && sizeModel();
    };
    const std::string big = std::to_string(SWI_ModelCreation::kFlushTraces);
    // The names are put together from the same constant and suffix as the registrations, so a
    // changed flush default is followed here. The ideal figures are 2 divided by the number of
    // workers, for example 2 / 12 = 0.167.
    const std::vector<Ratio> ratios = {
        {"model creation / merge gathers alone", "BM_ModelCreation/" + big + once, "BM_MergeGathers" + once},
        {"model creation flushing every 5000 / one sequential write of its bytes", "BM_ModelCreation/5000" + once,
         "BM_SequentialWrite" + once},
        {"batch inversion, 4 workers / 2 (ideal 0.5)", "BM_BatchInversion/4" + once, "BM_BatchInversion/2" + once},
        {"batch inversion, 12 workers / 2 (ideal 0.167)", "BM_BatchInversion/12" + once, "BM_BatchInversion/2" + once},
        {"batch inversion, 16 workers / 2 (ideal 0.125)", "BM_BatchInversion/16" + once, "BM_BatchInversion/2" + once},
        {"picker pass, pool of 15 / serial chunks", "BM_BatchPickerPass/15" + once, "BM_BatchPickerPass/1" + once},
    };
    const int code = runWithRatios(argc, argv, ratios, kRatioTitle, steps);
    // Open merges are closed while their files still exist; the temporary folder is deleted when
    // dir goes out of scope on return.
    closeOpenMerges();
    return code;
}
