/*
 * Runs the UNet training wizard without a user and checks the job record that it launches. A
 * queued answer receives the wizard while train_unet_wizard is still inside its modal call, fills
 * fields found by label, title or object name, and pages on to the finish; a LaunchRecorder then
 * yields the argument and record of the job. The application's path list is shared by the tests,
 * so it is saved before a change and set again after use. The last test saves such records and
 * runs the program on them, up to a picking flow that uses a trained network.
 */
#include "qt/PyTorch/trainunetwizard.h"

#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Cardovane/cardovanemultiprojectselectionwidget.h"
#include "qt/Refraction/velmoraoxlarkmergeselectionwidget.h"
#include "qt/Shared/askuser.h"
#include "tests/app/programhome.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/data/PyTorch/training_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/wizard_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/siblingproject.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWizard>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// A merge with a one-location moveout trend in its own data root, the only
// root of the application while the test runs.
struct MergeRoot {
    MergeRoot()
    {
        root = dir.path().toStdString();
        const std::string folder = root + "/Merges/M";
        QDir().mkpath(QString::fromStdString(folder));
        auto d = std::make_shared<DataStore>();
        d->value_set("TraceCount", "100");
        VELMORA_SETUP(VelmoraFileSystem::instance().dataStore_save(
            VelmoraAppData::root_path_of(folder + "/Description.file"), d));
        MoveoutTrendData trend;
        trend.add(100, 100, 1.0, false)->pick_add(1000.0, 300.0, 1.0);
        auto buffer = std::make_shared<Buffer>(100);
        trend.serialize(buffer);
        VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(
            VelmoraAppData::root_path_of(folder + "/MoveoutTrend"), buffer, true));
        saved = VelmoraAppData::instance().pathList_get();
        // The old list is kept before it is replaced, and both files are written by then. EXPECT
        // is used since ASSERT returns from its function and does not compile in a constructor.
        EXPECT_TRUE(VelmoraAppData::instance().pathList_set({root, VelmoraAppData::instance().velmoraPath().text()}));
    }
    // Runs also when an ASSERT leaves the test early, so later tests get their path list back. The
    // body comes before the members are destroyed, thus the list stops naming the folder before
    // QTemporaryDir removes it.
    ~MergeRoot() { EXPECT_TRUE(VelmoraAppData::instance().pathList_set(saved)); }
    QTemporaryDir dir;
    std::string root;
    std::vector<std::string> saved;
};

// Runs the wizard: `fill` sees it, then it is finished page by page (or
// cancelled, also when a page does not let it go on); every message box
// after it is closed. What the run printed and every modal seen.
struct WizardRun {
    std::string printed;
    std::vector<SeenModal> seen;
};

WizardRun runWizard(const std::string& source, const std::function<void(QWizard*)>& fill, bool finish = true)
{
    WizardRun run;
    ModalAnswers answers;
    // Must be queued before the wizard opens, because train_unet_wizard returns when the wizard is
    // closed. An ASSERT that fails inside fill leaves just fill, and the wizard is still finished
    // or rejected below.
    answers.then([&](QWidget* w) {
        auto* wizard = qobject_cast<QWizard*>(w);
        ASSERT_NE(wizard, nullptr);
        fill(wizard);
        // nextToFinish gives false when a page refuses to go on; rejecting then closes the wizard,
        // as the modal call would otherwise not return.
        if (!finish || !nextToFinish(wizard)) wizard->reject();
    });
    testing::internal::CaptureStdout();
    train_unet_wizard(source);
    run.printed = testing::internal::GetCapturedStdout();
    // The wizard is itself among the modals seen, so a run without a message box has a count of 1.
    run.seen = answers.m_seen;
    return run;
}

QWizardPage* pageTitled(QWizard* wizard, const QString& title)
{
    for (int id : wizard->pageIds())
        if (wizard->page(id)->title() == title) return wizard->page(id);
    return nullptr;
}

void tickFirstRow(QWizard* wizard)
{
    // The source decides which of the two selection widgets is found. Merges are picked by the
    // label M, since the table may list others; the Cardovane table uses its first row. Ticking
    // again leaves a ticked row as it is, so the helper may be called twice.
    if (auto* m = wizard->findChild<VelmoraOxlarkMergeSelectionWidget*>()) {
        for (int r = 0; r < m->m_selected.size(); ++r)
            if (m->m_mergeLabel[r]->text() == "M") m->m_selected[r]->setChecked(true);
    }
    if (auto* c = wizard->findChild<CardovaneMultiProjectSelectionWidget*>()) c->m_check[0]->setChecked(true);
}

}  // namespace

TEST(TrainUnetWizard, VelmoraMergeStartsTheTrainingJob)
{
    MergeRoot merges;
    LaunchRecorder launches;
    QStringList titles;
    const WizardRun run = runWizard("Velmora", [&](QWizard* wizard) {
        for (int id : wizard->pageIds()) titles << wizard->page(id)->title();
        tickFirstRow(wizard);
        QWizardPage* model = pageTitled(wizard, "Model description");
        ASSERT_NE(model, nullptr);
        labeledControl<QLineEdit>(model, "Model Name")->setText("m1");
        chooseLabeled(model, "Loss function", "Huber (Libtorch function huber_loss)");
        chooseLabeled(model, "VelmoraData path", QString::fromStdString(merges.root));
        EXPECT_FALSE(labeledControl<QComboBox>(model, "Model")->isEnabled());
        EXPECT_FALSE(labeledControl<QComboBox>(model, "Filter patch size")->isEnabled());
        screenshot(*wizard, "train_wizard_selection", 1100, 600);
        // Name and tick are set before this, as the first page wants a dataset and the second a
        // model name. The two calls leave the wizard on the third page, and runWizard goes on from
        // there.
        wizard->next();
        screenshot(*wizard, "train_wizard_model", 900, 600);
        wizard->next();
        screenshot(*wizard, "train_wizard_window", 900, 700);
    });
    EXPECT_EQ(titles, (QStringList{"Training data selection", "Model description",
                                   "Training data options - time window and noise limits",
                                   "Training data options - epochs, learning rates",
                                   "Training data options - pick fold computation",
                                   "Training data options - noise contamination",
                                   "Training data options - input data processing"}));
    // The expectations below belong to a machine on which the wizard counts 0 devices: the job is
    // launched as SingleCPU and the record holds -1 for cmb_card.
    EXPECT_NE(run.printed.find("train_unet_wizard devCount 0"), std::string::npos);
    const auto started = launches.take(1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].argument(), "SingleCPU");
    auto r = started[0].record;
    ASSERT_TRUE(r);
    // Choices are stored as numbers, with 2 for the Huber loss chosen above; the two disabled
    // combo boxes are still written, as 0.
    const std::map<std::string, std::string> expected = {
        {Hdr::ClassName, "TorchTraining"}, {"DataSource", "Velmora"}, {"BrellinHome", ""}, {"cmb_card", "-1"},
        {"ModelType", "Unet"}, {"cmb_loss", "2"}, {"cmb_model", "0"}, {"cmb_patch", "0"}, {"leNumEpoch", "5"},
        {"leMinTime", "-400"}, {"leNumSample", "200"}, {"leWobble", "100"}, {"leName", "m1"},
        {"chk_use_pick_fold", "0"}, {"chkBandpass", "0"}, {"leFreq3", "25"}, {"leNoiseCutoff", "0.999"},
        {"leStartLR", "2000"}, {"VelmoraPath", merges.root}};
    // The default "<absent>" tells a missing key from an empty value: BrellinHome has to be there
    // and be empty, which a default of "" could not show.
    for (const auto& [key, value] : expected) EXPECT_EQ(r->value_get(key, "<absent>"), value) << key;
    EXPECT_EQ(r->stringList_get("Merges"), std::vector<std::string>{merges.root + ",M,Pick_User,0,20000,100"});
}

// A page that holds what cannot be used does not let the wizard go on and
// says why; everything typed stays, and once mended the training starts
// with it. Cancelled, nothing starts.
TEST(TrainUnetWizard, RefusalsKeepEverythingTyped)
{
    MergeRoot merges;
    struct Case {
        bool tick;
        QString name;
        std::string said;
        QString stuckOn;
        const char* option;  // an option typed badly, by its key
        QString typed;
    };
    // Each row spoils one thing and leaves the others valid, so the page where the wizard stops is
    // the one that holds it.
    const Case cases[] = {
        {false, "m1", "Cannot train model / Must select at least one dataset", "Training data selection", nullptr, ""},
        {true, "", "Cannot train model / Must enter model name", "Model description", nullptr, ""},
        {true, "a/b", "Model Name / Names may not contain / \\ : or control characters", "Model description", nullptr,
         ""},
        {true, "m1",
         "Sinusoidal noise, minimum frequency / \"Sinusoidal noise, minimum frequency\" takes a number of at least 0.",
         "Training data options - noise contamination", "leNoiseSine_MinFreq", "-40"},
        {true, "m1",
         "Minimum required pick fold / \"Minimum required pick fold\" takes a whole number from 1 to 100000000.",
         "Training data options - pick fold computation", "le_min_pick_fold", "-1"},
        {true, "m1", "Window minimum time / \"Window minimum time\" is empty: it takes a number from -5000 to 2000.",
         "Training data options - time window and noise limits", "leMinTime", ""},
        // The training's own range, not one it would clamp into.
        {true, "m1",
         "Start time randomizer (ms) / \"Start time randomizer (ms)\" takes a whole number from 0 to 100.",
         "Training data options - time window and noise limits", "leWobble", "130"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        // Made anew for each case, so its list of boxes starts empty and the later count of 1
        // means that the mended wizard raised no second box.
        ScriptedAskScope scope;
        LaunchRecorder launches;
        runWizard("Velmora", [&](QWizard* wizard) {
            QLineEdit* name = labeledControl<QLineEdit>(pageTitled(wizard, "Model description"), "Model Name");
            QLineEdit* epochs = wizard->findChild<QLineEdit*>("leNumEpoch");
            ASSERT_TRUE(name && epochs);
            if (c.tick) tickFirstRow(wizard);
            name->setText(c.name);
            // The wizard starts with 5 epochs, so a 9 in the field and in the record shows what
            // was typed and not the default.
            epochs->setText("9");
            QLineEdit* option = c.option ? wizard->findChild<QLineEdit*>(c.option) : nullptr;
            // Read before it is overwritten, to have a valid value to put back: leWobble goes from
            // 100 to 130, is refused as the range ends at 100, and returns to 100.
            const QString kept = option ? option->text() : QString();
            if (option) option->setText(c.typed);
            // Stops at the refusal and leaves the wizard open on that page. After the repairs
            // below, runWizard calls nextToFinish again and goes on from the same page.
            EXPECT_FALSE(nextToFinish(wizard));
            EXPECT_EQ(wizard->currentPage()->title(), c.stuckOn);
            EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{c.said});
            EXPECT_EQ(epochs->text(), "9");
            if (option) {
                EXPECT_EQ(option->text(), c.typed);
            }
            tickFirstRow(wizard);
            name->setText("m1");
            if (option) option->setText(kept);
        });
        EXPECT_EQ(scope.ask->boxes().size(), 1u);
        const auto started = launches.take(1);
        ASSERT_EQ(started.size(), 1u);
        ASSERT_TRUE(started[0].record);
        EXPECT_EQ(started[0].record->value_get("leNumEpoch", ""), "9");
        EXPECT_EQ(started[0].record->value_get("leName", ""), "m1");
    }
    LaunchRecorder launches;
    const WizardRun run = runWizard("Velmora", [&](QWizard* wizard) {
        tickFirstRow(wizard);
        labeledControl<QLineEdit>(pageTitled(wizard, "Model description"), "Model Name")->setText("m1");
    }, false);
    EXPECT_EQ(run.seen.size(), 1u);
    EXPECT_TRUE(launches.take(1, 300).empty());
}

TEST(TrainUnetWizard, CardovaneProjectsCarryTheirHome)
{
    QTemporaryDir home;
    SiblingProject(home.path().toStdString(), "Dune.west", "V1").write();
    // The home reaches the wizard through the application's defaults, so it has to be set before
    // the wizard opens.
    VelmoraAppData::instance().defaults_get()->value_set("BrellinHome", home.path().toStdString());
    LaunchRecorder launches;
    runWizard("Cardovane", [&](QWizard* wizard) {
        tickFirstRow(wizard);
        labeledControl<QLineEdit>(pageTitled(wizard, "Model description"), "Model Name")->setText("m2");
        screenshot(*wizard, "train_wizard_cardovane", 1300, 600);
    });
    const auto started = launches.take(1);
    ASSERT_EQ(started.size(), 1u);
    auto r = started[0].record;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value_get("DataSource", ""), "Cardovane");
    EXPECT_EQ(r->value_get("BrellinHome", ""), home.path().toStdString());
    // A Cardovane entry names project and version without a path, as the home is kept in
    // BrellinHome; a Velmora entry starts with its root and leaves BrellinHome empty.
    EXPECT_EQ(r->stringList_get("Merges"), std::vector<std::string>{"Dune.west,V1,Pick_User,0,20000,100"});
}

// The wizard's record run by the program itself: a real training job on a
// small merge of synthetic training gathers; the program's segmentation
// picker then picks a shot flow with the network it made.
TEST(TrainUnetWizardEndToEnd, TheRecordTrainsAModel)
{
    ProgramHome home;
    SyntheticMerge synth(12, 16, nullptr, home.root());
    {
        // A moveout trend (2000 m/s) makes the merge a training candidate.
        MoveoutTrendData trend;
        auto location = trend.add(100, 100, 1.0, false);
        // Both picks lie on one line through zero: 100 m at 50 ms and 1000 m at 500 ms are 2 m per
        // ms, the 2000 m/s named above.
        location->pick_add(100.0, 50.0, 1.0);
        location->pick_add(1000.0, 500.0, 1.0);
        auto buffer = std::make_shared<Buffer>(100);
        trend.serialize(buffer);
        VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(
            VelmoraAppData::root_path_of(home.root() + "/Merges/Synth/MoveoutTrend"), buffer, true));
    }
    VelmoraAppData& app = VelmoraAppData::instance();
    const std::vector<std::string> saved = app.pathList_get();
    EXPECT_TRUE(app.pathList_set({home.root(), app.velmoraPath().text()}));
    // Each loss the wizard offers is the one the training steps with.
    struct Loss {
        QString offered;
        std::string name;
        std::string function;
    };
    const Loss losses[] = {{"L1 norm (Libtorch function l1_loss)", "m2", "l1_loss"},
                           {"Huber (Libtorch function huber_loss)", "m3", "huber_loss"},
                           {"Mean squared error (Libtorch function mse_loss)", "m1", "mse_loss"}};
    std::vector<std::shared_ptr<DataStore>> records;
    for (const Loss& loss : losses) {
        LaunchRecorder launches;
        const WizardRun run = runWizard("Velmora", [&](QWizard* wizard) {
            auto* m = wizard->findChild<VelmoraOxlarkMergeSelectionWidget*>();
            ASSERT_NE(m, nullptr);
            // Name and root must both match, because the path list has a second entry whose merges
            // may appear in the same table.
            for (int r = 0; r < m->m_selected.size(); ++r)
                if (m->m_mergeLabel[r]->text() == "Synth" && m->m_pathLabel[r]->text() == QString::fromStdString(home.root()))
                    m->m_selected[r]->setChecked(true);
            setLabeledText(wizard, "Model Name", QString::fromStdString(loss.name));
            chooseLabeled(wizard, "VelmoraData path", QString::fromStdString(home.root()));
            chooseLabeled(wizard, "Loss function", loss.offered);
            // The values from here on keep the job small: one epoch and a window of 100 samples
            // from time 0, in place of the wizard's 5 epochs, 200 samples and start at -400.
            setLabeledText(wizard, "Training epochs", "1");
            setLabeledText(wizard, "Window minimum time", "0");
            setLabeledText(wizard, "Window sample count", "100");
            // Every gather: 12 pairs, one optimiser step of 10 reported.
            setLabeledText(wizard, "Gather decimation, first epoch", "1");
        });
        const auto started = launches.take(1);
        ASSERT_EQ(run.seen.size(), 1u) << run.seen.back().text.toStdString();
        ASSERT_EQ(started.size(), 1u);
        ASSERT_TRUE(started[0].record);
        records.push_back(started[0].record);
    }
    EXPECT_TRUE(app.pathList_set(saved));
    // The trend served the merge table; the job trains on the gathers as
    // they are.
    VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(home.root() + "/Merges/Synth/MoveoutTrend"));
    const std::string folder = home.root() + "/Torch/Unet_Segmentation_3x3/";
    for (size_t i = 0; i < records.size(); ++i) {
        const Loss& loss = losses[i];
        SCOPED_TRACE(loss.function);
        // The command line carries just SingleCPU; model name, loss and window reach the program
        // through the saved record, so each one is saved right before its run.
        home.record_save(records[i]);
        std::string output;
        ASSERT_EQ(home.run({"SingleCPU"}, output), 0) << output;
        ASSERT_TRUE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(folder + loss.name + ".pt")))
            << output;
        std::vector<std::string> lines;
        VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(folder + loss.name + "_options.txt"),
                                                lines, false);
        // Whole lines are compared and must occur once, for example "Loss function = huber_loss"
        // for m3, which ties the text offered in the wizard to the function trained with.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Loss function = " + loss.function), 1) << output;
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.rfind("Run time ", 0) == 0; }),
                  lines.end())
            << "a step was trained\n" << output;
    }

    SyntheticLine line;
    line.stations = 12;
    line.shots = 1;
    ASSERT_TRUE(buildLineMerge(home.root(), "Line1", line));
    auto picker = std::make_shared<DataStore>();
    picker->value_set("m_combo_velmora_data", home.root());
    // The network of the third run, trained with mse_loss; the picker is given the file name with
    // its .pt ending, while the wizard took m1 alone.
    picker->value_set("m_combo_model_name", "m1.pt");
    home.record_save(shotFlowRecord(home.root(), "Line1", {{"Stream_TorchSegmentationPicker", picker}}));
    std::string flowOutput;
    ASSERT_EQ(home.run({"SingleCPU"}, flowOutput), 0) << flowOutput;
    for (const char* failure : {"error loading unet", "(m_standard.get() == nullptr)", "skipped item"})
        EXPECT_EQ(flowOutput.find(failure), std::string::npos) << failure << "\n" << flowOutput;
    // The picks the network made were stored with the merge.
    Program_Merge merge("Line1", VelmoraAppData::data_root(home.root()), false, -9999);
    ASSERT_TRUE(merge.valid());
    auto g = std::make_shared<Gather>();
    std::vector<std::string> names;
    // The line has one shot, so the first ID in the shot table is that shot, and its gather holds
    // one trace for each of the 12 stations.
    merge.gather(g, tableIDs(*merge.shot_table()).front(), Hdr::Shot, true, names, true);
    EXPECT_EQ(g->traceCount(), line.stations);
    EXPECT_TRUE(g->headerExists(Hdr::Trace, Hdr::Pick_AmplitudeOnset)) << flowOutput;
}
