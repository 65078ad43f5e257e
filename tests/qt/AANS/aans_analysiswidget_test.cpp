/*
 * Drives the analysis panel and its model update wizard through their slots and controls, then
 * compares what comes out: launch records, the worker file, the merge's description file and the
 * message boxes. Panel supplies a merge with model M1 and the widget on it; runWizard sets a hook,
 * calls the menu slot and returns once the wizard has closed. A single-machine job is read back
 * from LaunchRecorder, an MPI job from dovrik_mpi.data under the data root. Accepted options are
 * remembered by the merge, so runs that share a Panel depend on their order. Files whose absence
 * or rewriting is checked are removed beforehand.
 */
#include "qt/AANS/aans_analysiswidget.h"

#include "data/AANS/aans_model.h"
#include "data/Job/job_base.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Job/slurmjobprepwidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Database/modeldatabasebutton.h"
#include "qt/Database/staticsbutton.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Shared/tools_qt.h"
#include "tests/qt/AANS/merge_fixture.h"
#include "tests/qt/Shared/plot_size_testing.h"
#include "tests/qt/AANS/tomowizard_testing.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/option_sweep_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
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

// What a launch of this process writes as its launcher ("StartedBy").
std::string startedBy()
{
    // The mark is written into a scratch store by the same call whose result is expected in a
    // launch record, so the expected text follows the running process instead of being spelled out
    // here.
    DataStore mark;
    Tools_Qt::startedHere_mark(mark);
    return mark.value_get(JobInfo::StartedBy, "");
}

// The member order matters: the model comes out of the fixture's merge and the widget takes both,
// so `f` must be built first. Destruction runs the other way, and the widget goes before the merge
// it was given.
struct Panel {
    MergeFixture f;
    std::shared_ptr<AANS_Model> model = f.m_merge->aans_get("M1", false);
    std::unique_ptr<AANS_AnalysisWidget> w = std::make_unique<AANS_AnalysisWidget>(f.m_merge, model);
};

std::string root() { return VelmoraAppData::instance().velmoraPath().text(); }
// One fixed path under the data root, shared by the tests below. A file left by an earlier run
// would pass for a new one, so a test removes it before it checks that the file was or was not
// written.
std::string mpiFile() { return root() + "/dovrik_mpi.data"; }

// Finds a box by its whole visible text, at any depth below `w`; the first match wins. A miss is
// recorded as a failure that names the text, and null is returned.
QCheckBox* check(QWidget* w, const QString& text)
{
    for (QCheckBox* c : w->findChildren<QCheckBox*>())
        if (c->text() == text) return c;
    ADD_FAILURE() << "no box " << text.toStdString();
    return nullptr;
}

// Runs the update wizard: `fill` sees it opened, then it is finished (or
// cancelled when `finish` is false, or when a page does not let it go on).
void runWizard(AANS_AnalysisWidget& w, const std::function<void(QWizard*)>& fill, bool finish = true)
{
    bool ran = false;
    // The hook has to be set before the slot is called, because the wizard is opened, filled and
    // closed while that call is still running. `ran` stays false if no wizard came up, and the
    // check at the end then fails.
    onNextWizard(fill, finish, &ran);
    // googletest allows one stdout capture at a time and `fill` runs inside this one, so a `fill`
    // must not start a capture of its own.
    testing::internal::CaptureStdout();
    w.menu_Analysis_Default();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ran);
}

// With this choice Finish writes the job to the worker file and starts nothing, which lets a test
// read the whole job back from disk.
void chooseMpi(QWizard* wizard) { radio(wizard, "Distributed via MPI - standard approach")->setChecked(true); }

}  // namespace

TEST(AANSAnalysisWidget, RowOfSevenButtonsWithTheirMenus)
{
    Panel p;
    std::vector<std::string> texts;
    std::map<std::string, QPushButton*> byText;
    // Direct children only, so that buttons inside nested widgets stay out of the list. The texts
    // are kept in the order found, and the comparison below therefore fixes the order of the
    // buttons as well as their names.
    for (QPushButton* b : p.w->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        texts.push_back(b->text().toStdString());
        byText[b->text().toStdString()] = b;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Analysis", "Constraint", "Export", "Import", "Modifications",
                                                "Model Database", "Statics"}));
    QMenu* exportMenu = byText["Export"]->menu();
    ASSERT_NE(exportMenu, nullptr);
    int separators = 0, entries = 0;
    // The conditional yields one of the two counters itself, not a copy, so the increment lands on
    // the counter that fits the action.
    for (QAction* a : exportMenu->actions()) (a->isSeparator() ? separators : entries)++;
    EXPECT_EQ(separators, 2);
    EXPECT_EQ(entries, 6);
    EXPECT_EQ(byText["Analysis"]->menu()->actions().front()->text(), "Batch job: Launch model update");
    EXPECT_EQ(byText["Modifications"]->menu()->actions().size(), 6);
}

TEST(AANSAnalysisWidget, ModelForUpdateCopiesOnlyUnderAFreeValidName)
{
    Panel p;
    ScriptedAskScope scope;
    struct Case {
        bool create;
        QString name;
        std::string refusal;  // empty: accepted
    };
    // The order matters. "M1_ASCII" is first used with the box unticked, where no such model may
    // appear, and is created only by the last case; moved earlier, that case would make the name
    // taken.
    const std::vector<Case> cases = {
        {false, "M1_ASCII", ""},
        {true, "M1", "Cannot create new model / Model already exists"},
        {true, "../x", "Cannot create new model / Model name not valid: Names may not contain / \\ : or control characters"},
        {true, "", "Cannot create new model / Model name not valid: Names may not be empty"},
        {true, "M1_ASCII", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + (c.create ? " create" : " in place"));
        // The scripted answers outlive a single case, and the checks below compare the complete
        // list of boxes, so messages of the previous case must go first.
        scope.ask->said.clear();
        // The name field and the box that modelForUpdate() reads belong to this group, so it has
        // to stay alive until that call is done. It is destroyed at the end of each pass, which
        // sets up the last check of the test.
        std::unique_ptr<GridLayoutGroupBox> group(p.w->newModelOptionsBox("ASCII"));
        // The suggested name is the model's name, an underscore and the text passed in: "M1" and
        // "ASCII" give "M1_ASCII".
        EXPECT_EQ(p.w->m_leNewModelName->text(), "M1_ASCII");
        EXPECT_TRUE(p.w->m_chkCreateNewModel->isChecked());
        p.w->m_chkCreateNewModel->setChecked(c.create);
        p.w->m_leNewModelName->setText(c.name);
        testing::internal::CaptureStdout();
        std::shared_ptr<AANS_Model> target = p.w->modelForUpdate();
        testing::internal::GetCapturedStdout();
        if (!c.create) {
            EXPECT_EQ(target, p.model);
            EXPECT_FALSE(p.f.m_merge->aans_exists("M1_ASCII"));
        } else if (!c.refusal.empty()) {
            EXPECT_EQ(target, nullptr);
            EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{c.refusal});
            // Models live in the AANS folder of the merge, so "../x" would land one level up, at
            // `folder()/x`. A refusal has to come before any folder is made there.
            EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(p.f.folder() + "/x")));
        } else {
            ASSERT_TRUE(target);
            // A copy must be a model object of its own; handing back the panel's model would let
            // the update overwrite M1.
            EXPECT_NE(target, p.model);
            EXPECT_EQ(target->modelName(), "M1_ASCII");
            EXPECT_EQ(target->folder().text(), p.f.folder() + "/AANS/M1_ASCII");
            EXPECT_TRUE(scope.ask->boxes().empty());
        }
    }
    // The panel keeps its model and name.
    EXPECT_EQ(p.w->m_model, p.model);
    // The name is checked in the object and in its data store, since a copy made by renaming the
    // open model could leave either of them changed.
    EXPECT_EQ(p.model->modelName(), "M1");
    EXPECT_EQ(p.model->dataStore()->value_get("Name", ""), "M1");
    // The group has gone with its dialog: the panel's own model.
    EXPECT_EQ(p.w->modelForUpdate(), p.model);
}

TEST(AANSAnalysisWidget, WaterVelocityChangeSavesColumnsAndSaysSoOnce)
{
    Panel p;
    QSignalSpy modified(p.w.get(), &AANS_AnalysisWidget::dataModified);
    const RootPath file = p.model->folder().child("threed.data");
    // Removed first, so that finding the file again below proves the signal led to a save and not
    // that the fixture had written it.
    VelmoraFileSystem::instance().file_remove(file);
    testing::internal::CaptureStdout();
    // The signal is emitted on the button itself, so the panel's reaction is tested without
    // opening the button's own dialog.
    Q_EMIT p.w->m_databaseButton->waterVelModified();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(modified.count(), 1);
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(file));
    Q_EMIT p.w->m_staticsButton->modelModified();
    // The spy counts over the whole test: one from the water velocity and one from the statics
    // button make two.
    EXPECT_EQ(modified.count(), 2);
}

// The update wizards open with the machine's threads, never fewer than one
// nor more than 30.
TEST(AANSUpdateWizard, ThreadCountFollowsTheMachine)
{
    // Zero and -1 are raised to 1 and 64 is lowered to 30, while the limits 1 and 30 and the value
    // 15 between them pass unchanged.
    const std::pair<int, int> cases[] = {{0, 1}, {-1, 1}, {1, 1}, {15, 15}, {30, 30}, {64, 30}};
    for (const auto& [hardware, shown] : cases)
        EXPECT_EQ(TomoWizard::defaultThreadCount(hardware), shown) << hardware << " hardware threads";
}

TEST(AANSUpdateWizard, DefaultsThenCpuLaunchWithTheWholeRecord)
{
    Panel p;
    LaunchRecorder launches;
    // Cleared here so that the check near the end can show that a single-machine launch does not
    // write the worker file.
    VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(mpiFile()));
    // Filled while the wizard is open and compared after it has closed, when its controls can no
    // longer be read.
    RecordKeys opened;
    runWizard(*p.w, [&](QWizard* wizard) {
        EXPECT_EQ(wizard->windowTitle(), "Batch job: Launch model update");
        EXPECT_EQ(wizard->pageIds().size(), 9);
        std::vector<std::string> titles;
        for (int id : wizard->pageIds()) titles.push_back(wizard->page(id)->title().toStdString());
        EXPECT_EQ(titles, (std::vector<std::string>{"Options", "Project polygon usage", "Offset range exclusion",
                                                     "Velocity constraints", "Velocity smoothing",
                                                     "Inversion constraint", "Depth weighting scheme",
                                                     "Velocity interpolation options", "Computation method"}));
        // The object name of a control serves as its key; controls without one are skipped, as
        // they could not be told apart in the map.
        for (QLineEdit* e : wizard->findChildren<QLineEdit*>())
            if (!e->objectName().isEmpty()) opened[e->objectName().toStdString()] = e->text().toStdString();
        // Ticks are noted as "1" and "0", the form the job record uses too, so fields and boxes
        // fit into one map.
        for (QCheckBox* c : wizard->findChildren<QCheckBox*>())
            if (!c->objectName().isEmpty()) opened[c->objectName().toStdString()] = c->isChecked() ? "1" : "0";
        // No polygon in this merge: the note, and only "Do not use".
        bool note = false;
        // text() returns the label's source with its markup, hence the font tags in the
        // comparison. The equality is evaluated first and its result is then or-ed into `note`, so
        // one matching label is enough.
        for (QLabel* l : wizard->findChildren<QLabel*>())
            note |= l->text() == "<font color=red>NOTE - the project polygon is not defined!</font>";
        EXPECT_TRUE(note);
        EXPECT_FALSE(radio(wizard, "After each iteration extrapolate outside the polygon")->isEnabled());
        EXPECT_FALSE(check(wizard, "Apply constraining blending function")->isEnabled());
    });
    // Compared as a whole map: a field that is added, dropped or renamed fails here just as a
    // changed default does. The thread count is worked out with the same limits as the wizard's,
    // so a machine with 64 threads expects "30".
    const RecordKeys defaults = {{"leName", "M1_update"},       {"leMinOff", "200"},          {"leMaxOff", "10000"},
                           {"leDecimation", "2"},         {"lePickShift", "0"},         {"leIterations", "15"},
                           {"le_shallow_max_offset", "2000"}, {"chkShallowModel", "0"},  {"chkInnerZoom", "0"},
                           {"chkExperiment", "1"},        {"chkExcludeOffset", "0"},    {"leExcludeMinOff", "4000"},
                           {"leExcludeMaxOff", "7000"},   {"chkForceIncrease", "1"},    {"leIncreaseFactor", "1.00"},
                           {"leMinVel", "800"},           {"leMaxVel", "20000"},        {"chkSmooth", "1"},
                           {"leSmoothRadTop", "1"},       {"leSmoothRadBottom", "1"},   {"chkSmoothV", "0"},
                           {"leSmoothVRad", "1"},         {"leSmoothVStrength", "0.1"}, {"UseBlendFunction", "0"},
                           {"chkInterpRayMin", "1"},      {"leInterpRayMin", "2000"},   {"chkInterpRayMax", "0"},
                           {"leInterpRayMax", "20000"},   {"chkInterpLowFold", "0"},    {"leInterpLowFold", "10"},
                           {"leMaxThreads", std::to_string(std::clamp(QThread::idealThreadCount(), 1, 30))}};
    EXPECT_EQ(opened, defaults);

    const std::vector<Launch> started = launches.take();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].arguments, std::vector<std::string>{"SingleCPU"});
    EXPECT_NE(started[0].recordName, "execution.data");
    const RecordKeys job = keysOf(started[0].record);
    EXPECT_EQ(job.size(), 45u);  // the 42 of the set-up, "ClassName", "User" and "StartedBy"
    // A selection of the record's keys; the exact count above catches a key too many or too few
    // among the rest.
    const RecordKeys expected = {{"JustComputeError", "0"}, {"leName", "M1_update"},
                           {"Pick_Name", ""},         {"chkEdgeStabilization", "0"}, {"radWeightDepthSq", "1"},
                           {"radWeightDepth", "0"},   {"radWeightVelSq", "0"},   {"rad_outside_polygon", "0"},
                           {"ForceIncrease", "1"},    {"chkInnerZoom", "0"},     {"Merge_Name", "M"},
                           {"VelmoraPath", p.f.m_root}, {"ModelName_AANS", "M1"}, {"ClassName", "AANS_Job_CPU"}};
    for (const auto& [k, v] : expected) EXPECT_EQ(job.count(k) ? job.at(k) : "<none>", v) << k;
    // The box is called chkForceIncrease in the wizard but reaches the job as ForceIncrease, so
    // the control's own name must not turn up in the record as well.
    EXPECT_EQ(job.count("chkForceIncrease"), 0u);
    EXPECT_EQ(job.count("TestHTI"), 0u);
    EXPECT_TRUE(job.count("User"));
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(mpiFile())));

    // The accepted options are in the merge's description file.
    auto saved =
        VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(p.f.folder() + "/Description.file"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->tree_get("TOMO_JOB")->value_get("leMinOff", ""), "200");
    // The fallback differs from the expected empty text on purpose: with "" as fallback, a
    // PickVersion that was never saved would pass too.
    EXPECT_EQ(saved->tree_get("TOMO_JOB")->value_get("PickVersion", "<none>"), "");
}

// Every page of the update wizard fits a large and a small screen with its
// labels whole.
TEST(AANSUpdateWizard, EveryPageReadableOnLargeAndSmallScreens)
{
    Panel p;
    LaunchRecorder launches;
    std::vector<std::string> unreadable;
    int pages = 0;
    runWizard(
        *p.w,
        [&](QWizard* wizard) {
            // Starts at -1, the id QWizard uses for no page. Each pass notes the current id and
            // then calls next(); when next() cannot move on, the id is unchanged and the loop
            // ends. That happens on the last page, but also on a page that refuses its input, so
            // the page count below must be checked.
            for (int id = -1; id != wizard->currentId(); wizard->next()) {
                id = wizard->currentId();
                ++pages;
                for (const QSize& screen : {kLargeScreen, kSmallScreen})
                    for (const std::string& part : unreadableParts(*wizard, screen))
                        unreadable.push_back(wizard->currentPage()->title().toStdString() + " " +
                                             std::to_string(screen.width()) + ": " + part);
            }
        },
        false);
    EXPECT_EQ(pages, 9);
    // Compared with an empty list instead of asking empty(), so that a failure prints the page,
    // screen width and part of each entry.
    EXPECT_EQ(unreadable, std::vector<std::string>());
    EXPECT_TRUE(launches.none());
}

TEST(AANSUpdateWizard, MpiChoicesWriteOnlyTheWorkerFile)
{
    Panel p;
    LaunchRecorder launches;
    VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(mpiFile()));
    runWizard(*p.w, chooseMpi);
    EXPECT_TRUE(launches.none());
    const RecordKeys job =
        keysOf(VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(mpiFile())));
    // As many keys as the single-machine record, yet ClassName and User are absent, so at least
    // two keys here are not in that record.
    EXPECT_EQ(job.size(), 45u);
    EXPECT_EQ(job.at("TomoType"), "AANS");
    EXPECT_EQ(job.at("ProcessMPI"), "ProcessMPI_AANS");
    // The time of the run cannot be known beforehand, so just the shape is checked: a capitalised
    // word, then groups of two, four, two, two and two digits, joined by underscores. The anchors
    // rule out anything before or after.
    EXPECT_TRUE(QRegularExpression("^[A-Z][a-z]+_\\d\\d_\\d{4}_\\d\\d_\\d\\d_\\d\\d$")
                    .match(QString::fromStdString(job.at("JobCreationDate")))
                    .hasMatch())
        << job.at("JobCreationDate");
    EXPECT_EQ(job.count("ClassName"), 0u);
    EXPECT_EQ(job.count("User"), 0u);

    // Slurm: the options for "M_AANS_M1"; cancelled, the worker file stays.
    VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(mpiFile()));
    std::string jobName;
    runWizard(*p.w, [&](QWizard* wizard) {
        radio(wizard, "Distributed via MPI - Slurm")->setChecked(true);
        // The Slurm dialog opens while the wizard is being finished, inside the menu call, so its
        // handling must be queued now. The zero timer fires when the event loop next runs, with
        // that dialog as the active modal widget. `jobName` belongs to the test body and is still
        // alive then.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<WidgetDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), "Slurm options");
            if (auto* slurm = d->findChild<SlurmJobPrepWidget*>()) jobName = slurm->m_le_job_name->text().toStdString();
            // The dialog has to be closed here, otherwise the menu call would go on waiting for it
            // and the test would never continue.
            d->handleCancel();
        });
    });
    // Merge name, "AANS" and model name, joined by underscores. If the options widget was not
    // found, the name is still empty and this check fails.
    EXPECT_EQ(jobName, "M_AANS_M1");
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(mpiFile())));
    EXPECT_TRUE(launches.none());
}

TEST(AANSUpdateWizard, ControlsMapOntoTheJobKeys)
{
    Panel p;
    // `set` works the controls and `keys` lists what the job must then hold; other keys of the job
    // are not compared.
    struct Case {
        const char* what;
        std::function<void(QWizard*)> set;
        RecordKeys keys;
    };
    // All cases use the same panel, and the options accepted in one open the wizard of the next,
    // so they cannot be reordered freely. Weighting by offset shows as "0" in all three weight
    // keys listed, whereas weighting by velocity sets radWeightVelSq to "1".
    const std::vector<Case> cases = {
        {"inner zoom needs force increase",
         [](QWizard* w) {
             // Ticked while the force box still has its default tick, which is then taken away.
             // The job must get "0" for both and not the tick made earlier.
             check(w, "Inner offset enhancement")->setChecked(true);
             check(w, "Force velocity to increase with depth")->setChecked(false);
         },
         {{"chkInnerZoom", "0"}, {"ForceIncrease", "0"}}},
        {"inner zoom with force increase",
         [](QWizard* w) {
             // The first case left the force box unticked in the remembered options.
             EXPECT_FALSE(check(w, "Force velocity to increase with depth")->isChecked());
             check(w, "Force velocity to increase with depth")->setChecked(true);
             check(w, "Inner offset enhancement")->setChecked(true);
         },
         {{"chkInnerZoom", "1"}, {"ForceIncrease", "1"}}},
        {"weight by offset",
         [](QWizard* w) { radio(w, "Weight using trace offset")->setChecked(true); },
         {{"radWeightDepth", "0"}, {"radWeightDepthSq", "0"}, {"radWeightVelSq", "0"}}},
        {"weight by velocity",
         [](QWizard* w) { radio(w, "Weight using 1 / (NodeVelocity * NodeVelocity)")->setChecked(true); },
         {{"radWeightDepthSq", "0"}, {"radWeightVelSq", "1"}}},
        {"numbers as typed; an unticked option's fields are not asked",
         [](QWizard* w) {
             // Equal to 250, but the record has to carry the text as typed and not a rewritten
             // number.
             w->findChild<QLineEdit*>("leMinOff")->setText("2.5e2");
             w->findChild<QLineEdit*>("leName")->setText("M1_new");
             // Not a number, yet accepted because the exclusion box is unticked. With that box
             // ticked the same text is refused, as the test of refused numbers below shows.
             w->findChild<QLineEdit*>("leExcludeMinOff")->setText("abc");
         },
         {{"leMinOff", "2.5e2"}, {"leName", "M1_new"}, {"chkExcludeOffset", "0"}, {"leExcludeMinOff", "abc"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed for every case; otherwise a wizard that wrote nothing would be judged by the
        // file of the case before.
        VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(mpiFile()));
        runWizard(*p.w, [&](QWizard* w) {
            c.set(w);
            chooseMpi(w);
        });
        const RecordKeys job =
            keysOf(VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(mpiFile())));
        for (const auto& [k, v] : c.keys) EXPECT_EQ(job.count(k) ? job.at(k) : "<none>", v) << k;
    }
    // What was accepted opens the next wizard; the unbound boxes open unticked.
    runWizard(
        *p.w,
        [](QWizard* w) {
            EXPECT_EQ(w->findChild<QLineEdit*>("leMinOff")->text(), "2.5e2");
            // The last case typed "M1_new", but the name is not carried over like the other
            // fields: it is suggested afresh from the model's name.
            EXPECT_EQ(w->findChild<QLineEdit*>("leName")->text(), "M1_update");
            EXPECT_FALSE(check(w, "Inner offset enhancement")->isChecked());
        },
        false);
}

TEST(AANSUpdateWizard, CancelOrRefusedNameChangesNothing)
{
    Panel p;
    ScriptedAskScope scope;
    LaunchRecorder launches;
    VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(mpiFile()));
    const std::string description = p.f.folder() + "/Description.file";
    // With the file gone, its absence at the end shows that neither run saved the options.
    VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(description));
    // Two ways of not going through: this run is cancelled, the next one is finished with a name
    // that is refused. The single box expected below belongs to the second; cancelling says
    // nothing.
    runWizard(
        *p.w, [](QWizard* w) { w->findChild<QLineEdit*>("leMinOff")->setText("999"); }, false);
    runWizard(*p.w, [](QWizard* w) {
        w->findChild<QLineEdit*>("leName")->setText("../../x");
        w->findChild<QLineEdit*>("leMinOff")->setText("999");
    });
    EXPECT_EQ(scope.ask->boxes(),
              std::vector<std::string>{"New model name / \"New model name\": \"../../x\" does not fit: it takes a name "
                                       "for a file or folder: Names may not contain / \\ : or control characters."});
    EXPECT_TRUE(launches.none());
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(mpiFile())));
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(description)));
    // Looks at the merge in memory, since a value kept there would open the next wizard even
    // though nothing reached the disk.
    EXPECT_NE(p.f.m_merge->dataStore()->tree_get("TOMO_JOB")->value_get("leMinOff", ""), "999");
}

// A refused "New model name" loses nothing typed on any page: Next on the
// options page stays there and says why; a name refused only at Finish
// (changed after that page was left) is said and the wizard opens again on
// that page. Once the name is fixed, the job gets every typed value.
TEST(AANSUpdateWizard, RefusedNameKeepsEverythingTyped)
{
    // Refused as the job's declaration refuses the name, with the name check's reason.
    const auto refused = [](const std::string& name, const std::string& why) {
        return "New model name / \"New model name\": \"" + name +
               "\" does not fit: it takes a name for a file or folder: " + why + ".";
    };
    const std::string slash = "Names may not contain / \\ : or control characters";
    const std::string hidden = "Names may not start with a dot";
    const RecordKeys typed = {{"leMinOff", "321"}, {"leMaxVel", "12345"}, {"leInterpLowFold", "7"}};
    // Kept in a variable because the case below takes a pointer into it, which must stay valid for
    // the whole loop. Its 300 characters exceed the limit of 200 bytes named in the message.
    const std::string longName(300, 'm');
    const std::string empty = "New model name / \"New model name\" is empty: it takes a name for a file or folder.";
    // "a/b" runs both ways: refused on Next at the options page, and, with the flag set, refused
    // only at Finish.
    for (const RefusedModelName& c :
         {RefusedModelName{"", false, empty}, RefusedModelName{".", false, refused(".", hidden)},
          RefusedModelName{"..", false, refused("..", hidden)}, RefusedModelName{"a/b", false, refused("a/b", slash)},
          RefusedModelName{"a/b", true, refused("a/b", slash)},
          RefusedModelName{longName.c_str(), false,
                           refused(longName, "Names may be at most 200 bytes long (this one has 300)")}}) {
        // A new panel for each name, because the values accepted in one pass are remembered and
        // would already stand in the next wizard, hiding a loss.
        Panel p;
        const RecordKeys job = runWithRefusedModelName([&] { p.w->menu_Analysis_Default(); }, c, "M1_fixed", typed);
        EXPECT_EQ(job.count("leName") ? job.at("leName") : "<none>", "M1_fixed") << c.name;
        for (const auto& [key, text] : typed) EXPECT_EQ(job.count(key) ? job.at(key) : "<none>", text) << key;
    }
}

// A number the job would replace by a default or a bound is refused under
// its label on its page (at Finish too), keeps what was typed and starts
// nothing; an option's fields are asked while it is ticked.
TEST(AANSUpdateWizard, NumbersTheJobCannotUseAreRefusedOnTheirField)
{
    // Each entry gives the field, the text and the label, then if needed the box to tick and
    // whether the refusal comes at Finish. The exclusion, vertical smoothing and low fold boxes
    // open unticked, so their cases name the box; chkInterpRayMin opens ticked and needs no
    // mention. The texts cover what is not a number, a fraction for a count, an empty field and
    // numbers out of range.
    const RefusedNumber cases[] = {
        {"leMinOff", "abc", "Minimum offset"},
        {"leMaxOff", "200001", "Maximum offset"},
        {"leDecimation", "2.5", "Pick decimation"},
        {"lePickShift", "201", "Pick shift (ms)"},
        {"leIterations", "5", "Number of iterations"},
        {"le_shallow_max_offset", "", "Direct arrival max offset"},
        {"leExcludeMinOff", "abc", "Exclusion minimum offset", "chkExcludeOffset"},
        {"leIncreaseFactor", "2", "Layer to layer increase ratio"},
        {"leMaxVel", "30000", "Maximum allowed velocity"},
        {"leSmoothRadTop", "abc", "Horizontal smoothing radius, top layer (nodes)"},
        {"leSmoothVStrength", "0.01", "Vertical smoothing strength (e.g. 0.2 weak, 2.0 strong)", "chkSmoothV"},
        {"leInterpRayMin", "abc", "Maximum allowed RayPath_MinOffset"},
        {"leInterpLowFold", "0", "Minimum allowed fold", "chkInterpLowFold"},
        {"leMaxThreads", "abc", "Maximum threads (if running on single machine)"},
        {"leMaxThreads", "300", "Maximum threads (if running on single machine)"},
        {"leMinOff", "abc", "Minimum offset", nullptr, true},
    };
    for (const RefusedNumber& c : cases) {
        Panel p;
        const std::string description = p.f.folder() + "/Description.file";
        VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(description));
        expectNumberRefused([&] { p.w->menu_Analysis_Default(); }, c);
        // Accepted options are saved to this file, so its absence shows that the refusal came
        // before anything was stored.
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(description)));
    }
}

// Every field of the wizard bound to the AANS job's declaration is swept
// with texts the job cannot take, each refused on its page.
TEST(AANSUpdateWizard, EveryFieldThatFeedsTheJobTakesItsRange)
{
    Panel p;
    sweepDialogs({{"model update", [&] { p.w->menu_Analysis_Default(); }, nullptr}});
}

TEST(AANSUpdateWizard, SyntheticPicksStartWithFourKeys)
{
    Panel p;
    LaunchRecorder launches;
    // No runWizard here: this entry asks nothing and launches straight from the call.
    p.w->menu_Analysis_SynPicks();
    const std::vector<Launch> started = launches.take();
    ASSERT_EQ(started.size(), 1u);
    // The whole record is compared. Four keys describe the job; User and StartedBy are the two
    // that the launch adds, and both are taken from the running process instead of being fixed
    // texts.
    EXPECT_EQ(keysOf(started[0].record),
              (RecordKeys{{"Merge_Name", "M"}, {"VelmoraPath", p.f.m_root}, {"ModelName_AANS", "M1"},
                    {"ClassName", "AANS_Job_SyntheticPick"}, {"User", qEnvironmentVariable("USER").toStdString()},
                    {JobInfo::StartedBy, startedBy()}}));
}
