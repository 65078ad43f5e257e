/*
 * Exercises the training jobs from single rules up to whole runs. The rule tests call static
 * functions or one method on its own; the data tests read a small synthetic merge and follow its
 * gathers through the shot lookup to input and target images. The job tests launch a run with
 * options and judge it by its result, its printed text and the files it leaves under the root's
 * Torch folder. Output is captured around job code because many expectations search it. The runs
 * share one stop file path, so job tests in this program must not overlap in time.
 */
#include "data/PyTorch/torchtraining.h"

#include "data/Gather/gather.h"
#include "data/Gather/synthetictraininggenerator.h"
#include "data/Job/jobclasstable.h"
#include "data/Job/torchtrainingoptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/PyTorch/torchclasses.h"
#include "data/PyTorch/torchmodelname.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/Gather/gather_testing.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/data/PyTorch/training_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/jobrecord_testing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace Tarnwick::Test {

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// The outcome of the read is not checked. The stop file test depends on this: it polls the options
// file from a second thread before the job has necessarily made it.
std::vector<std::string> textLines(const std::string& path)
{
    std::vector<std::string> lines;
    fs().text_read(VelmoraAppData::root_path_of(path), lines, false);
    return lines;
}

// Counts lines, not occurrences: a line holding the part twice adds 1. A whole printed text passed
// as a single element therefore gives 0 or 1.
int countContaining(const std::vector<std::string>& lines, const std::string& part)
{
    int n = 0;
    for (const auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
}

// What a finished run leaves behind, copied out so a test can check it after the capture has
// ended.
struct JobRun {
    std::string result;
    std::string printed;
    std::map<std::string, std::string> info;
};

// Reads the result as soon as launch() returns, so it relies on launch() running the job to its
// end. GoogleTest allows one stdout capture at a time: a caller must end its own before calling
// this.
JobRun runJob(TorchTraining& job, const std::shared_ptr<DataStore>& options)
{
    testing::internal::CaptureStdout();
    job.launch(options);
    JobRun r;
    r.printed = testing::internal::GetCapturedStdout();
    r.result = job.info_get("Result");
    r.info = job.info();
    return r;
}

}  // namespace

// ---- the rules, without training -------------------------------------------------------------

TEST(TorchTrainingRules, KernelFolderDeviceAndDrawRules)
{
    // The patch choice is held to 0..2 before it becomes a kernel of 3, 5 or 7: -1 gives 3 like
    // choice 0, and 5 gives 7 like choice 2. The folder name joins network, type name and kernel
    // size.
    const struct {
        int patch, type, kernel;
        const char* folder;
    } cases[] = {{0, 0, 3, "Unet_Segmentation_3x3"}, {1, 0, 5, "Unet_Segmentation_5x5"},
                 {2, 0, 7, "Unet_Segmentation_7x7"}, {-1, 0, 3, "Unet_Segmentation_3x3"},
                 {5, 0, 7, "Unet_Segmentation_7x7"}, {1, 1, 5, "Unet_Atrous123_5x5"},
                 {0, 2, 3, "Unet_QuadAtrous_3x3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const int k = TorchTraining_Base::kernel_size(c.patch);
        EXPECT_EQ(k, c.kernel);
        EXPECT_EQ(torch_model_name("Unet", TorchTraining_Base::network_type_name(c.type), k), c.folder);
    }
    // Types 0 to 2 have names; the next number gives an empty string, not an error.
    EXPECT_EQ(TorchTraining_Base::network_type_name(3), "");

    // The processor is used when the flag is false, even for device 0, and also when the device
    // number is negative. Only a number from 0 up together with a true flag names a cuda device.
    EXPECT_EQ(TorchTraining_Base::training_device_string(0, false), "cpu");
    EXPECT_EQ(TorchTraining_Base::training_device_string(-1, true), "cpu");
    testing::internal::CaptureStdout();
    EXPECT_EQ(TorchTraining_Base::training_device_string(2, true), "cuda:2");
    testing::internal::GetCapturedStdout();

    // Weight 100 uses every draw, 50 the counts 0..50 of every hundred, 0 one.
    for (const auto& [weight, used] : {std::pair<double, int>{100, 100}, {50, 51}, {0, 1}, {49.6, 51}}) {
        int n = 0;
        // The counts 200 to 299 meet each remainder of 100 once, so n is the number of remainders
        // let through. Weight 49.6 gives 51 like weight 50, so it is rounded: cutting it to 49
        // would let through 50.
        for (int64_t count = 200; count < 300; ++count) n += TorchTraining_Base::draw_used(weight, count);
        EXPECT_EQ(n, used) << weight;
    }
    // Even weight 0 uses a draw whose count is a multiple of 100: 300 has remainder 0, 301 has
    // remainder 1.
    EXPECT_TRUE(TorchTraining_Base::draw_used(0, 300));
    EXPECT_FALSE(TorchTraining_Base::draw_used(0, 301));
}

TEST(TorchTrainingRules, LearningRatesDecimationsAndReports)
{
    testing::internal::CaptureStdout();
    TorchTraining_Base base;
    testing::internal::GetCapturedStdout();
    DataStore o;
    // The rates are entered in millionths: 100 stands for 1e-4 and 1 for 1e-6. With 5 epochs the
    // factor per epoch is (1 / 100)^(1/5) = 0.3981.
    o.value_set_double("leStartLR", 100);
    o.value_set_double("leFinalLR", 1);
    o.value_set_int("leNumEpoch", 5);
    base.prep_learning_rate(JobRecord(o, TorchTrainingOptions::declared()));
    EXPECT_NEAR(base.m_learningRateFactor, 0.3981, 1e-4);
    double r = base.m_firstLearningRate;
    // The factor is applied after each epoch, so the fifth runs at 2.51e-6. The final rate of 1e-6
    // would be reached only by a fifth multiplication, after the last epoch.
    for (double expected : {1e-4, 3.98e-5, 1.58e-5, 6.31e-6, 2.51e-6}) {
        EXPECT_NEAR(r, expected, expected * 5e-3);
        r *= base.m_learningRateFactor;
    }

    // Atrous loops: halving down to the final decimation.
    std::vector<int> seen;
    // Integer halving takes 5 to 2 and 1 to 0; the lower bound of 1 keeps the decimation from
    // becoming 0.
    for (int d = 20, e = 0; e < 6; ++e, d = std::max(d / 2, 1)) seen.push_back(d);
    EXPECT_EQ(seen, (std::vector<int>{20, 10, 5, 2, 1, 1}));
    // The Unet loop with 3000 gathers: at least 500 per epoch.
    EXPECT_EQ(TorchTraining_Base::unet_decimation(3000, 20), 5);
    // 3000 / 20 = 150 and 3000 / 10 = 300 are below 500 while 3000 / 5 = 600 is not, which gives
    // the 5 above. A start of 2 already leaves 1500 and stays. 40 gathers can never reach 500, so
    // the result stops at 1.
    EXPECT_EQ(TorchTraining_Base::unet_decimation(3000, 2), 2);
    EXPECT_EQ(TorchTraining_Base::unet_decimation(40, 20), 1);
    EXPECT_EQ(TorchTraining_Base::unet_decimation(100000, 20), 20);

    std::vector<int64_t> due;
    for (int64_t n = 1; n <= 3000; ++n)
        if (TorchTraining_Base::atrous_report_due(n)) due.push_back(n);
    // 19 reports come at 50, 100 and so on up to 950, then one at each full thousand: 19 + 3 = 22.
    ASSERT_EQ(due.size(), 22u);
    EXPECT_EQ(due.front(), 50);
    EXPECT_EQ(due[18], 950);
    EXPECT_EQ((std::vector<int64_t>(due.end() - 3, due.end())), (std::vector<int64_t>{1000, 2000, 3000}));
}

TEST(TorchTrainingRules, LongSpansAreCutIntoChunksBetweenPickedTraces)
{
    testing::internal::CaptureStdout();
    TorchTraining job;
    testing::internal::GetCapturedStdout();
    // Builds a span in which the listed traces have a pick of 3 ms, which counts as no pick.
    // Counter holds each trace's place in the span, so the ends of a chunk can be read back after
    // the cut.
    const auto span = [](int n, const std::vector<int>& unpicked) {
        auto g = gatherOfSamples(std::vector<std::vector<float>>(n, std::vector<float>(8, 0.0f)));
        std::vector<double> picks(static_cast<size_t>(n), 100.0);
        for (int i : unpicked) picks[i] = 3.0;
        setHeaderValues(*g, "Trace", "Pick_User", picks);
        setHeaderValues(*g, "Trace", "Counter", [&] {
            std::vector<double> v;
            for (int i = 0; i < n; ++i) v.push_back(i);
            return v;
        }());
        return g;
    };
    // 79 traces stay whole, 80 are cut. Traces 46 to 59 are left out between the pieces, and the
    // 20 traces left of 80 make no second chunk. In the last case 45, 46 and 60 have no pick, so
    // the first end moves on to 47 and the second start back to 59.
    const struct {
        int n;
        std::vector<int> unpicked;
        std::vector<std::pair<int, int>> chunks;  // first and last trace
    } cases[] = {
        {79, {}, {{0, 78}}},
        {80, {}, {{0, 45}}},
        {100, {}, {{0, 45}, {60, 99}}},
        {100, {45, 46, 60}, {{0, 47}, {59, 99}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<std::shared_ptr<Gather>> chunks;
        job.chunk_gather(span(c.n, c.unpicked), "Pick_User", chunks);
        ASSERT_EQ(chunks.size(), c.chunks.size());
        for (size_t k = 0; k < chunks.size(); ++k) {
            const auto ids = headerValues(*chunks[k], "Trace", "Counter");
            EXPECT_EQ(ids.front(), c.chunks[k].first);
            EXPECT_EQ(ids.back(), c.chunks[k].second);
        }
    }
    std::vector<std::shared_ptr<Gather>> none;
    job.chunk_gather(span(100, {}), "Pick_Other", none);
    EXPECT_TRUE(none.empty()) << "a long span without the pick column has no chunk";
}

// ---- sources and pairs ---------------------------------------------------------------------

TEST(TorchTrainingData, PickFoldsChooseTheGathersAndShortEntriesAreSkipped)
{
    // Shot 0: 20 picks; shot 1: 19 (one at exactly 2 ms); shot 2: killed.
    SyntheticMerge merge(3, 20, [](int shot, int trace, float p) {
        // A pick at 2 ms does not count, which leaves this shot with 19 of its 20 picks, one below
        // the minimum set further down.
        if (shot == 1 && trace == 0) return 2.0f;
        return p;
    });
    {
        // The merge is opened for editing in a block of its own, so this object is gone before the
        // lookup reads the same merge.
        Program_Merge m("Synth", VelmoraAppData::data_root(merge.root()), false, -9999);
        EXPECT_TRUE(m.geometry_kill_shot(1002, true));
    }
    testing::internal::CaptureStdout();
    TorchTraining_Base base;
    auto o = std::make_shared<DataStore>();
    // Of the three entries the first is whole, the second has four fields and the third names a
    // bad data root. The last two are passed over without ending the lookup, and only the second
    // is reported.
    o->stringList_set("Merges", {merge.entry(), merge.root() + ", Synth, Pick_User, 0", "bad/name, x, P, 0, 1"});
    // The minimum is inclusive: shot 1000 has exactly 20 picks and enters.
    o->value_set_int("le_min_pick_fold", 20);
    Reports reports;
    base.prep_shot_lookup(JobRecord(*o, TorchTrainingOptions::declared()));
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(base.m_sources.size(), 1u);
    const auto& source = *base.m_sources[0];
    EXPECT_EQ(source.m_weight, 100.0) << "five fields: weight 100";
    EXPECT_EQ(source.m_gatherTable, "Shot");
    EXPECT_EQ(source.m_shotPickFold.at(1000), 20);
    EXPECT_EQ(source.m_shotPickFold.at(1001), 19);
    EXPECT_EQ(source.m_stationPickFold.at(2000), 2);
    ASSERT_EQ(base.m_shotLookup.size(), 1u);
    // A lookup entry pairs the index of the source in m_sources with the shot number.
    EXPECT_EQ(base.m_shotLookup[0], (std::pair<int64_t, int64_t>{0, 1000}));
    EXPECT_TRUE(reports.any("fewer than five fields")) << printed;
    EXPECT_EQ(reports.messages().size(), 1u) << "the entry with a bad data root is a missing merge";
    EXPECT_NE(printed.find("TorchTraining::prep_shot_lookup() total_shots 1"), std::string::npos);

    // Without pick folds every live gather enters.
    TorchTraining_Base all;
    o->value_set_bool("chk_use_pick_fold", false);
    o->stringList_set("Merges", {merge.entry()});
    testing::internal::CaptureStdout();
    all.prep_shot_lookup(JobRecord(*o, TorchTrainingOptions::declared()));
    testing::internal::GetCapturedStdout();
    // Shot 1001 now enters in spite of its 19 picks, while the killed shot 1002 stays out.
    EXPECT_EQ(all.m_shotLookup.size(), 2u);
}

TEST(TorchTrainingData, EachUsableGatherGivesItsPairsOfPickedRows)
{
    // Shot 1 has too few picks on its line, so it is passed over.
    SyntheticMerge merge(3, 24, [](int shot, int trace, float p) { return shot == 1 && trace % 3 ? -1.0f : p; });
    testing::internal::CaptureStdout();
    TorchTraining job;
    job.record_replace(trainingOptions({merge.entry()}, merge.root()));
    // With the pick fold check on, shot 1 and its 8 picks could be dropped by the lookup already.
    // Off, it gets in, and passing it over is left to prepare_shot_data(). The change has to come
    // after record_replace(), which sets the record being changed.
    recordOf(job).value_set_bool("chk_use_pick_fold", false);
    job.read_data_options();
    job.prep_shot_lookup(job.record(TorchTrainingOptions::declared()));
    // Sorting puts the shots in number order, so index 1 is the sparse shot and the expected
    // indices are 0 and 2.
    std::sort(job.m_shotLookup.begin(), job.m_shotLookup.end());
    std::vector<int32_t> indices;
    // prepare_shot_data() moves m_currentShotIndex past gathers it cannot use and returns false
    // when none is left. It does not step past a gather it has delivered, so the loop does that
    // itself at its end.
    while (job.prepare_shot_data()) {
        indices.push_back(job.m_currentShotIndex);
        ASSERT_EQ(job.m_inputs.size(), 1u);
        ASSERT_EQ(job.m_targets.size(), 1u);
        EXPECT_EQ(job.m_inputs[0]->length1, 24);
        EXPECT_EQ(job.m_inputs[0]->length2, 100);
        EXPECT_EQ(job.m_targets[0]->length1, 24);
        // The target is a 0-to-1 segmentation of the window around the pick.
        float lo = 1e9f, hi = -1e9f;
        for (int r = 0; r < 24; ++r)
            for (int k = 0; k < 100; ++k) {
                lo = std::min(lo, job.m_targets[0]->get(r, k));
                hi = std::max(hi, job.m_targets[0]->get(r, k));
            }
        EXPECT_GE(lo, 0.0f);
        EXPECT_LE(hi, 1.0f);
        // The bounds alone would also hold for a target of zeros; this shows that the upper side
        // of the step is present.
        EXPECT_GT(hi, 0.5f);
        ++job.m_currentShotIndex;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 2}));
    // The last, failing call leaves no pair of the gather before it behind.
    EXPECT_TRUE(job.m_inputs.empty());
}

// ---- the job ---------------------------------------------------------------------------------

TEST(TorchTrainingJob, TrainsSavesReportsAndTheNetworkPicks)
{
    // Has to come before create() below, which finds the job by its class name.
    registerTorchClasses();
    SyntheticMerge merge(10, 16);
    QTemporaryDir out;
    const std::string root = out.path().toStdString();
    // A stop file left from before is removed and stops nothing.
    VELMORA_SETUP(fs().text_save(stop_file_path(), {"stop"}));
    auto job = JobClassTable::instance().create("TorchTraining");
    // The type is checked here, so the static_cast below is valid; ASSERT leaves the test if it
    // does not match.
    ASSERT_TRUE(dynamic_cast<TorchTraining*>(job.get()));
    EXPECT_EQ(job->title(), "Deep learning");
    auto& training = static_cast<TorchTraining&>(*job);
    const JobRun run = runJob(training, trainingOptions({merge.entry()}, root, "N"));
    EXPECT_EQ(run.result, "Success") << run.printed;
    EXPECT_EQ(run.info.at("JobName"), "Deep learning");
    EXPECT_FALSE(fs().file_exists(stop_file_path()));
    const std::string folder = root + "/Torch/Unet_Segmentation_3x3";
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/N.pt")));
    const auto lines = textLines(folder + "/N_options.txt");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("DataStore::printContents BEGIN"), std::string::npos) << lines.front();
    EXPECT_EQ(countContaining(lines, "Run time "), 1) << "10 pairs, one optimiser step";
    EXPECT_EQ(countContaining(lines, "Epoch 1 of 1, Shot "), 1);
    EXPECT_EQ(countContaining(lines, "secret"), 0) << "passwords are masked";
    EXPECT_EQ(countContaining(lines, "****"), 1);

    // The segmentation picker loads the trained network and picks a gather.
    auto o = std::make_shared<DataStore>();
    o->value_set("m_combo_velmora_data", root);
    o->value_set("m_combo_model_name", "N.pt");
    auto picker = StreamItemSequence::makeItem("Stream_TorchSegmentationPicker", std::make_shared<StreamSharedData>(), o);
    ASSERT_TRUE(picker);
    // The picker gets a copy, so the picks it sets do not land in the merge's own gather.
    auto g = merge.m_gathers[0]->copy();
    testing::internal::CaptureStdout();
    g = picker->process(g);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("bad file"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("error"), std::string::npos) << printed;
    int picked = 0;
    // getFlag() yields false for a trace without the flag, so the sum counts just the traces the
    // picker changed. All 16 must be among them.
    for (int i = 0; i < g->traceCount(); ++i) picked += g->getTrace(i, false)->getFlag("PickModified", false);
    EXPECT_EQ(picked, 16);
}

TEST(TorchTrainingJob, AStopFileEndsTheJobWithTheNetworkSaved)
{
    // Ten pairs make one report, so 20 would give two. The second half is the time in which the
    // stop file has to take effect.
    SyntheticMerge merge(20, 16);
    QTemporaryDir out;
    const std::string root = out.path().toStdString();
    const std::string options = root + "/Torch/Unet_Segmentation_3x3/S_options.txt";
    auto o = trainingOptions({merge.entry()}, root, "S");
    // Set by the test and read by the helper thread at the same time, hence atomic.
    std::atomic<bool> done{false};
    // The halt action: the stop file once the first report is in.
    std::thread halt([&] {
        // Ends in one of two ways: the first report is seen and the stop file written, or the job
        // is over without one.
        while (!done) {
            if (countContaining(textLines(options), "Run time ") > 0) {
                VELMORA_SETUP(fs().text_save(stop_file_path(), {"stop"}));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Nothing from here to join() may leave the test early, as an ASSERT would: destroying a
    // thread that is still joinable ends the whole program.
    TorchTraining job;
    const JobRun run = runJob(job, o);
    // Must be set before join(). If the job ended without a report, the helper would otherwise
    // poll forever and join() would never return.
    done = true;
    halt.join();
    EXPECT_EQ(run.result, "Success");
    EXPECT_NE(run.printed.find("TorchTraining::train_unet() FileName_Kill"), std::string::npos);
    // The job removes the stop file once it has obeyed it, so the next run is not stopped by it.
    EXPECT_FALSE(fs().file_exists(stop_file_path()));
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(root + "/Torch/Unet_Segmentation_3x3/S.pt")));
    EXPECT_LT(countContaining(textLines(options), "Run time "), 2) << "20 pairs would report twice";
}

TEST(TorchTrainingJob, RunsThatCannotTrainFailAndSayWhy)
{
    SyntheticMerge merge(2, 20);
    QTemporaryDir out;
    const std::string root = out.path().toStdString();
    const std::string folder = root + "/Torch/Unet_Segmentation_3x3";
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(root + "/Torch")));
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder)));
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(folder + "/junk.pt"), {"not a network"}));
    // Each case spoils one thing in otherwise valid options. optionsFile and network tell which
    // files the failed run still leaves: without training data both are written, with a prior that
    // does not fit only the options file.
    const struct {
        const char* what;
        std::function<void(DataStore&)> change;
        bool optionsFile;
        bool network;
        const char* printed;
    } cases[] = {
        {"other model type", [](DataStore& o) { o.value_set("ModelType", "Other"); }, false, false, "is not trained"},
        {"no training data", [](DataStore& o) { o.stringList_set("Merges", {}); }, true, true, "no training data"},
        {"prior that does not fit", [](DataStore& o) { o.value_set("leNameStart", "junk"); }, true, false,
         "TorchTraining::train_unet() "},
        {"bad name", [](DataStore& o) { o.value_set("leName", "../up"); }, false, false, "bad network"},
        {"no data root", [](DataStore& o) { o.value_set(Hdr::VelmoraPath, ""); }, false, false, "no data root"},
        // Last: the merge stays damaged.
        {"a damaged source",
         [&](DataStore&) {
             QFile column(QString::fromStdString(merge.root() + "/Merges/Synth/StationTable/Easting_column.bin"));
             // Half a column file no longer holds the records its table lists. The run has to name
             // the merge, table and column and must not train on what is left.
             VELMORA_SETUP(column.resize(column.size() / 2));
         },
         false, false,
         "training source merge \"Synth\": StationTable column Easting is damaged: it is no whole column record of "
         "its listed type; nothing trained"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = trainingOptions({merge.entry()}, root, "F");
        c.change(*o);
        Reports reports;
        TorchTraining job;
        const JobRun run = runJob(job, o);
        EXPECT_EQ(run.result, "Failed");
        EXPECT_NE(run.printed.find(c.printed), std::string::npos) << run.printed;
        EXPECT_EQ(countContaining({run.printed}, c.printed), 1);
        // Read from the changed options, since a case may have set another model type: "Other"
        // leads to the folder Other_Segmentation_3x3.
        const std::string type = o->value_get("ModelType", "");
        const std::string base = root + "/Torch/" + type + "_" +
                                 TorchTraining_Base::network_type_name(o->value_get_int("cmb_model", 0)) + "_3x3/F";
        EXPECT_EQ(fs().file_exists(VelmoraAppData::root_path_of(base + "_options.txt")), c.optionsFile);
        EXPECT_EQ(fs().file_exists(VelmoraAppData::root_path_of(base + ".pt")), c.network);
        // Most cases use the same network name F, so files left by one would be taken for files of
        // the next.
        fs().file_remove(VelmoraAppData::root_path_of(base + ".pt"));
        fs().file_remove(VelmoraAppData::root_path_of(base + "_options.txt"));
    }
    // From the network's folder "../up" leads to Torch/up.pt. Neither that place nor the one above
    // may have received a file.
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(root + "/up.pt")));
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(root + "/Torch/up.pt")));
}

TEST(TorchTrainingJob, ANetworkFileLinkedOutOfTheDataRootIsNotWrittenThrough)
{
    // The test home's data root holds the network's folder; the linked file
    // lies in the home folder, outside it.
    const RootPath dataRoot = VelmoraAppData::instance().velmoraPath().path();
    // Made beside the data root, not below it, so the link leads out of the root. Qt replaces the
    // XXXXXX with characters that make the name unique.
    QTemporaryDir elsewhere(QString::fromStdString(dataRoot.parent().text() + "/outside_XXXXXX"));
    const std::string root = dataRoot.text() + "/Training";
    const std::string outside = elsewhere.filePath("kept.pt").toStdString();
    const std::string folder = root + "/Torch/Unet_Segmentation_3x3";
    VELMORA_SETUP(elsewhere.isValid() && QDir().mkpath(QString::fromStdString(folder)));
    QFile kept(QString::fromStdString(outside));
    // The text has 15 characters, so a short write fails the setup.
    VELMORA_SETUP(kept.open(QIODevice::WriteOnly) && kept.write("not the network") == 15);
    kept.close();
    // The link has the name under which the job called L saves its network.
    VELMORA_SETUP(QFile::link(QString::fromStdString(outside), QString::fromStdString(folder + "/L.pt")));
    // No training data: the untrained network is saved all the same.
    TorchTraining job;
    Reports reports;
    const JobRun run = runJob(job, trainingOptions({}, root, "L"));
    // This result alone proves little, as a run without training data fails anyway. The message
    // about the network file is what shows the refused save.
    EXPECT_EQ(run.result, "Failed");
    EXPECT_EQ(countContaining({run.printed}, "cannot save the network file " + folder + "/L.pt"), 1) << run.printed;
    VELMORA_SETUP(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll() == "not the network") << "the file outside the data root was written";
    // The link must still be there: replacing it with a regular file would also leave the outside
    // file untouched.
    EXPECT_TRUE(QFileInfo(QString::fromStdString(folder + "/L.pt")).isSymLink());
    // This root lies in the program's shared data root, not in a QTemporaryDir, so the test has to
    // remove it itself.
    VELMORA_SETUP(QDir(QString::fromStdString(root)).removeRecursively());
}

TEST(TorchTrainingJob, TheFullyConnectedJobDoesNothingAndSaysSo)
{
    registerTorchClasses();
    testing::internal::CaptureStdout();
    // The constructors print, so the capture has to be running before the object is created.
    auto job = JobClassTable::instance().create("TorchTraining_FC");
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(dynamic_cast<TorchTraining_FC*>(job.get()));
    EXPECT_NE(printed.find("TorchTraining_FC::TorchTraining_FC() 1"), std::string::npos);
    EXPECT_NE(printed.find("Job_Launch::Job_Launch() TorchTraining_FC 2"), std::string::npos);
    EXPECT_EQ(job->title(), "Deep learning");
    testing::internal::CaptureStdout();
    // Empty options are enough: the job ends as Failed with a comment giving the reason, not as a
    // success that trained nothing.
    job->launch(std::make_shared<DataStore>());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(job->info_get("Result"), "Failed");
    EXPECT_EQ(job->comments(), std::vector<std::string>{"nothing to do: this job does no work"});
}

}  // namespace Tarnwick::Test
