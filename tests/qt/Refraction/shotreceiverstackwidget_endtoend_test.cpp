// End to end: "Create new stack" starts the real stack job as a child of the
// program on a line whose traces hold one wavelet exactly at the first break
// the delay-time model predicts; the job's finished message comes back over
// loopback UDP, the window lists the new stack, opens it and its shot stacks
// peak at time 0.
#include "qt/Refraction/shotreceiverstackwidget.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "tests/data/DelayTime/dt_testing.h"
#include "tests/data/Job/Stack/sortjob_testing.h"
#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QListWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

// Everything the job needs is on disk before it starts: the dataset, the merge built from it and
// the model in the merge's "dt" folder. The window begins with an empty stack list, so the entry
// found later can only come from this run.
TEST(ShotReceiverStackWidgetEndToEnd, NewStackIsMadeByTheJobListedAndOpened)
{
    constexpr float kDigi = 4.0f;
    constexpr int32_t kSamples = 60;
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    SyntheticLine line;
    line.stations = 12;
    line.shots = 3;
    line.shotStep = 4;
    line.samples = kSamples;
    line.sampleInterval = kDigi;
    // First break in ms: 20 plus the offset at a velocity of 2000. An offset of 100 gives 20 + 100
    // * 1000 / 2000 = 70. The formula has to agree with the model saved below, or the shifted
    // wavelets would not line up at time 0.
    const auto predicted = [&line](int32_t shot, int32_t station) {
        return 20.0 + std::fabs(line.easting(station) - line.easting(shot)) * 1000.0 / 2000.0;
    };

    testing::internal::CaptureStdout();
    const std::string dataset = root + "/Datasets/E2EStack";
    SeismicDatasetBuilder builder(Hdr::DatasetMethod_Seismic, VelmoraAppData::root_path_of(dataset), "Shot", "Meters", true, 25.0);
    builder.Digi = kDigi;
    builder.MaxTime = kSamples * kDigi;
    for (int32_t k = 0; k < line.shots; ++k) {
        auto g = line.shotGather(k);
        for (int32_t s = 0; s < line.stations; ++s) {
            std::vector<float> w(kSamples);
            for (int32_t i = 0; i < kSamples; ++i) {
                // Distance in ms of sample i from the break. A break at 70 falls between the
                // samples at 68 and 72, which then both get exp(-4/64), about 0.94; this is why
                // the final check allows one sample.
                const double ms = i * kDigi - predicted(line.shotPoint(k), line.stationPoint(s));
                w[size_t(i)] = float(std::exp(-(ms * ms) / 64.0));
            }
            // Replaces the samples that came with the gather and leaves its headers, which the
            // geometry of the merge is made from.
            g->getTrace(s, false)->setSamples(kSamples, w.data(), true);
        }
        builder.add_gather(g);
    }
    // The dataset is finished before the merge opens it.
    const bool datasetMade = builder.finish();
    MergeBuilder_SeismicDataset merging;
    merging.m_binaryDatasets = {VelmoraAppData::root_path_of(dataset)};
    const bool built = merging.build("E2EStack", VelmoraAppData::data_root(root), line.spacing, "Meters");
    testing::internal::GetCapturedStdout();
    // Checked once the capture has ended, so that a failure message reaches the test log.
    ASSERT_TRUE(datasetMade && built && merging.m_merge);

    auto merge = std::make_shared<Program_Merge>("E2EStack", VelmoraAppData::data_root(root), false, -9999);
    const RootPath folder = merge->path_delayTime("dt");
    // The folder must be there before the model is saved into it; Model_DT then reads the model
    // back from the same place.
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(folder));
    testing::internal::CaptureStdout();
    Tarnwick::Test::saveOneRefractorModel(folder, *merge, line.easting(106), 5000.0);
    auto dt = std::make_shared<Model_DT>(folder, merge->shot_table(), merge->station_table());
    ShotReceiverStackWidget w(merge, dt, nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(w.m_comboStack->count(), 0);

    ModalAnswers answers;
    // The answers are set up before generateNewStacks, because a modal dialog holds the caller
    // until it is closed. The window of -20 to 80 ms has time 0 well inside it.
    answers.ok([](QWidget* d) {
        setLabeledText(d, "Stack version name", "S1");
        setLabeledText(d, "Minimum time", "-20");
        setLabeledText(d, "Maximum time", "80");
        setLabeledText(d, "Thread count", "2");
    });
    // The running process is the test program, so the job's executable has to be named. The
    // setting covers just the one launch and is put back straight after it.
    Tools_Qt::launchProgram_set(QStringLiteral(VELMORA_EXECUTABLE));
    testing::internal::CaptureStdout();
    w.generateNewStacks();
    Tools_Qt::launchProgram_set(QString());
    // findText gives -1 for a missing entry, so index 0 already counts as listed. The job has
    // 180000 ms, and its output goes into the message if the time runs out.
    const bool listed = waitUntil([&] { return w.m_comboStack->findText("S1") >= 0; }, 180000);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(listed) << "no stack within three minutes: " << out;

    testing::internal::CaptureStdout();
    // Choosing the entry opens the stack; the store, the branch list and the gather checked below
    // are filled from it.
    w.m_comboStack->setCurrentIndex(w.m_comboStack->findText("S1"));
    w.m_leMinStackFold->setText("1");
    w.m_comboGroupMethod->setCurrentIndex(1);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(w.m_stackStore, nullptr);
    EXPECT_EQ(w.m_comboBranch->currentText(), "Branch #1");
    ASSERT_NE(w.m_processedGather, nullptr);
    const std::shared_ptr<Gather>& g = w.m_processedGather;
    // One stacked trace for each of the three shots of the line.
    ASSERT_EQ(g->traceCount(), 3);
    for (int32_t i = 0; i < g->traceCount(); ++i) {
        const std::shared_ptr<Array_Float_1D> s = g->getTrace(i, false)->getSamples();
        int32_t peak = 0;
        // The strict comparison keeps the first of equal maxima.
        for (int32_t j = 1; j < g->m_samplesPerTrace; ++j)
            if (s->m_data[j] > s->m_data[peak]) peak = j;
        // Time of the peak sample: with a start of -20 and an interval of 4, sample 5 lies at 0,
        // and samples 4 to 6 pass.
        EXPECT_LE(std::fabs(g->m_startTime + peak * g->m_sampleInterval), g->m_sampleInterval) << i;
    }
    w.resize(1600, 900);
    w.show();
    QApplication::processEvents();
    if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR"))
        w.grab().toImage().save(QString(dir) + "/stack_window_end_to_end.png");
}
