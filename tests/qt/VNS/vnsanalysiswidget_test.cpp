/*
 * Checks the analysis side of the VNS widget: its menus, the copy made for an update, and the
 * wizards and dialogs that set up a job. The windows are modal, so a test first leaves a script
 * with onNextWizard or a zero timer and then makes the menu call, during which the script runs.
 * LaunchRecorder keeps the launches, whose records are then compared key by key. In these tests
 * menu_Analysis_Default returns true just for a local start, and lastSetupOutcome tells a
 * cancelled set-up from one that ended in cluster files.
 */
#include "qt/VNS/vnsanalysiswidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "qt/AANS/aans_analysiswidget.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/qt/AANS/merge_fixture.h"
#include "tests/qt/AANS/tomowizard_testing.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/option_sweep_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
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

struct Panel {
    // Declared first because the two members below are built from its merge; they are also
    // destroyed before it.
    MergeFixture f;
    std::shared_ptr<TomoVNS> model = f.m_merge->vns_get("V1", false);
    std::unique_ptr<VNSAnalysisWidget> w = std::make_unique<VNSAnalysisWidget>(f.m_merge, model);
};

// The file an MPI set-up writes. Its place comes from the application's path and not from a Panel,
// so one from an earlier run can still be there when a test starts.
std::string mpiFile() { return VelmoraAppData::instance().velmoraPath().text() + "/dovrik_mpi.data"; }

// Goes through the page ids and not through the pages shown so far, so the full list is there as
// soon as the wizard opens.
std::vector<std::string> titles(QWizard* wizard)
{
    std::vector<std::string> t;
    for (int id : wizard->pageIds()) t.push_back(wizard->page(id)->title().toStdString());
    return t;
}

}  // namespace

TEST(VNSAnalysisWidget, MenusHoldTheirEntriesAndSeparators)
{
    Panel p;
    std::map<std::string, QPushButton*> byText;
    std::vector<std::string> texts;
    // Push buttons deeper in the widget tree are left out, as they are no menu buttons.
    // findChildren follows the order of the child list, so the comparison below fixes the order of
    // the buttons as well as their texts.
    for (QPushButton* b : p.w->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        texts.push_back(b->text().toStdString());
        byText[b->text().toStdString()] = b;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Analysis", "Constraint", "Anisotropy", "Modifications", "Export",
                                                "Model Database", "Statics"}));
    struct Case {
        const char* button;
        int entries, separators;
    };
    for (const Case& c : std::vector<Case>{{"Analysis", 4, 2}, {"Modifications", 20, 4}, {"Export", 6, 2}}) {
        int entries = 0, separators = 0;
        // The conditional picks one of the two counters and the increment applies to that one.
        // Separators are actions too, so the Analysis menu with 4 entries and 2 separators has 6
        // actions.
        for (QAction* a : byText[c.button]->menu()->actions()) (a->isSeparator() ? separators : entries)++;
        EXPECT_EQ(entries, c.entries) << c.button;
        EXPECT_EQ(separators, c.separators) << c.button;
    }
}

TEST(VNSAnalysisWidget, ModelForUpdateWritesTheCopyIntoTheVNSFolder)
{
    Panel p;
    ScriptedAskScope scope;
    // The box comes first, because modelForUpdate takes the new name from the field
    // m_leNewModelName that belongs to it. The test owns the box and keeps it to the end, so the
    // field stays valid for both calls.
    std::unique_ptr<GridLayoutGroupBox> group(p.w->newModelOptionsBox("ASCII"));
    p.w->m_leNewModelName->setText("V1");
    // A name that is taken shows in three ways: no model is returned, a box gives the reason, and
    // the outcome is Cancelled.
    EXPECT_EQ(p.w->modelForUpdate(), nullptr);
    EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Cannot create new model / Model already exists"});
    EXPECT_EQ(VNSAnalysisWidget::lastSetupOutcome(), VNSAnalysisWidget::SetupOutcome::Cancelled);
    p.w->m_leNewModelName->setText("V1_ASCII");
    testing::internal::CaptureStdout();
    std::shared_ptr<TomoVNS> copy = p.w->modelForUpdate();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->modelName(), "V1_ASCII");
    EXPECT_TRUE(p.f.m_merge->vns_exists("V1_ASCII"));
    // The copy is only handed to the caller; the widget itself stays on V1.
    EXPECT_EQ(p.w->m_model->modelName(), "V1");
}

TEST(VNSUpdateWizard, CpuRecordHoldsTheKeysOfTheSetUp)
{
    Panel p;
    LaunchRecorder launches;
    std::vector<std::string> pages;
    std::string windowTitle;
    std::string threads;
    // The script runs later, inside the menu call, and fills locals of the test that are read
    // after that call. It changes no field, so the record below shows what the wizard offers by
    // itself.
    onNextWizard([&](QWizard* w) {
        pages = titles(w);
        windowTitle = w->windowTitle().toStdString();
        threads = w->findChild<QLineEdit*>("leMaxThreads")->text().toStdString();
    });
    testing::internal::CaptureStdout();
    // The three flags stand for the sibling project, a joint inversion and Gauss-Seidel, in this
    // order. The last two arguments are an extra record and the name of the branch it is stored
    // under, both empty here.
    const bool started = VNSAnalysisWidget::menu_Analysis_Default(false, false, false, p.f.m_merge, p.model, nullptr, "");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(started);
    EXPECT_EQ(VNSAnalysisWidget::lastSetupOutcome(), VNSAnalysisWidget::SetupOutcome::StartedLocally);
    EXPECT_NE(out.find("VNSAnalysisWidget::menu_Analysis_Default() accepted"), std::string::npos);
    EXPECT_EQ(pages, (std::vector<std::string>{"Options", "Travel time pick options", "Taper zone mitgation options",
                                                "Offset range exclusion", "Velocity constraints",
                                                "Inversion constraint", "Depth weighting scheme",
                                                "Additional velocity constraints", "Velocity interpolation options",
                                                "Computation method"}));
    EXPECT_EQ(windowTitle, "Model update");
    // The offered number follows the machine but stays within 1 to 30: 8 threads give 8, and 64
    // give 30.
    EXPECT_EQ(threads, std::to_string(std::clamp(QThread::idealThreadCount(), 1, 30))) << "the machine's threads";
    const std::vector<Launch> run = launches.take();
    // Fatal, because the lines below index the first launch.
    ASSERT_EQ(run.size(), 1u);
    ASSERT_TRUE(run[0].record);
    const RecordKeys job = keysOf(run[0].record);
    // The 50 values of the set-up's table without the two Gauss-Seidel rows,
    // then "ClassName", "User" and "StartedBy".
    EXPECT_EQ(job.size(), 53u);
    // The new name is made from the model's name with "_update" added. "ModelName_VNS" keeps the
    // source model, so the job can tell the two apart.
    const RecordKeys expected = {{"joint_inversion", "0"}, {"is_cardovane", "0"},           {"ClassName", "TomoVNSJob_CPU"},
                           {"leName", "V1_update"}, {"comboIncreaseLayer", "1"},       {"combo_taper_top", "0"},
                           {"combo_taper_bottom", "5"}, {"chk_taper_mitigation", "0"}, {"leSmoothRadTop", "0"},
                           {"leSmoothRadBottom", "2"}, {"UseBlendFunction", "0"},
                           {"GaussSeidel", "0"},     {"ModelName_VNS", "V1"}};
    for (const auto& [k, v] : expected) EXPECT_EQ(job.count(k) ? job.at(k) : "<none>", v) << k;
    EXPECT_EQ(job.count("le_gauss_num_outer_loops"), 0u);
    // Fixed values no job reads are not written.
    for (const char* k : {"radCompEikonal3D", "radCompVNS", "arrivalCombo", "leCell_Size", "chkHiFreq"})
        EXPECT_EQ(job.count(k), 0u) << k;
    // The flag stands at the top level of the record, where its value 0 was checked above, and
    // must not appear a second time in this branch.
    EXPECT_FALSE(run[0].record->tree_get("residual_options")->value_exists("joint_inversion"));
}

TEST(VNSUpdateWizard, SiblingProjectGaussSeidelAndMpiVariants)
{
    Panel p;
    LaunchRecorder launches;
    // The sibling project: no name row, no constraint page, "Output"; MPI.
    VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(mpiFile()));
    auto extra = std::make_shared<DataStore>();
    extra->value_set("Project", "P");
    std::vector<std::string> pages;
    onNextWizard([&](QWizard* w) {
        pages = titles(w);
        EXPECT_EQ(w->findChild<QLineEdit*>("leName"), nullptr);
        radio(w, "Distributed via MPI - standard approach")->setChecked(true);
        EXPECT_FALSE(radio(w, "Distributed via MPI - Slurm")->isEnabled());
    });
    testing::internal::CaptureStdout();
    // An MPI set-up starts no process here but leaves a file for the cluster, so the result is
    // false although the wizard was accepted. The outcome below is what tells this from a cancel.
    EXPECT_FALSE(VNSAnalysisWidget::menu_Analysis_Default(true, false, false, p.f.m_merge, p.model, extra, "cardovane"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(VNSAnalysisWidget::lastSetupOutcome(), VNSAnalysisWidget::SetupOutcome::ClusterFilesWritten);
    EXPECT_EQ(std::count(pages.begin(), pages.end(), "Inversion constraint"), 0);
    auto saved = VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(mpiFile()));
    ASSERT_TRUE(saved);
    const RecordKeys job = keysOf(saved);
    EXPECT_EQ(job.at("leName"), "Output");
    EXPECT_EQ(job.at("is_cardovane"), "1");
    EXPECT_EQ(job.at("TomoType"), "VNS");
    EXPECT_EQ(job.at("ProcessMPI"), "ProcessMPI_VNS");
    // The ordinary update writes this key as "0"; for the sibling project it is left out
    // altogether.
    EXPECT_EQ(job.count("UseBlendFunction"), 0u);
    // The extra record is stored as a branch of its own under the name passed as the last
    // argument, so its keys do not mix with those of the job.
    EXPECT_EQ(saved->tree_get("cardovane")->value_get("Project", ""), "P");

    // Gauss-Seidel: its page with "6" and "4", both loop keys written.
    onNextWizard([&](QWizard* w) {
        pages = titles(w);
        EXPECT_EQ(w->findChild<QLineEdit*>("le_gauss_num_outer_loops")->text(), "6");
        EXPECT_EQ(w->findChild<QLineEdit*>("le_gauss_num_iterations")->text(), "4");
    });
    testing::internal::CaptureStdout();
    EXPECT_TRUE(VNSAnalysisWidget::menu_Analysis_Default(false, false, true, p.f.m_merge, p.model, nullptr, ""));
    testing::internal::GetCapturedStdout();
    // Index 1 is the second page, where the plain update has its travel time pick options.
    EXPECT_EQ(pages.at(1), "Gauss-Seidel velocity/residual inversion loop");
    // take() also empties the recorder, which the check at the end of this test relies on: there,
    // a launch from the cancelled joint inversion would be the only one left. The size of 1 shows
    // in turn that the MPI run added none.
    const std::vector<Launch> run = launches.take();
    ASSERT_EQ(run.size(), 1u);
    const RecordKeys gs = keysOf(run[0].record);
    EXPECT_EQ(gs.at("GaussSeidel"), "1");
    EXPECT_EQ(gs.at("le_gauss_num_outer_loops"), "6");
    EXPECT_EQ(gs.at("le_gauss_num_iterations"), "4");

    // A joint inversion whose dialog is cancelled opens no wizard.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<WidgetDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Residual statics");
        d->handleCancel();
    });
    EXPECT_FALSE(VNSAnalysisWidget::menu_Analysis_Default(false, true, false, p.f.m_merge, p.model, nullptr, ""));
    EXPECT_EQ(VNSAnalysisWidget::lastSetupOutcome(), VNSAnalysisWidget::SetupOutcome::Cancelled);
    EXPECT_TRUE(launches.none());
}

TEST(VNSUpdateWizard, AnAansAcceptedValueOpensTheVnsWizardAndRefusedNamesStartNothing)
{
    Panel p;
    ScriptedAskScope scope;
    LaunchRecorder launches;
    // Puts a value where the wizard looks for its starting texts, so that the field shows 321
    // without anything being typed.
    p.f.m_merge->dataStore()->tree_get("TOMO_JOB")->value_set("leMinOff", "321");
    onNextWizard([](QWizard* w) {
        EXPECT_EQ(w->findChild<QLineEdit*>("leMinOff")->text(), "321");
        w->findChild<QLineEdit*>("leName")->setText("V1");
    });
    testing::internal::CaptureStdout();
    EXPECT_FALSE(VNSAnalysisWidget::menu_Analysis_Default(false, false, false, p.f.m_merge, p.model, nullptr, ""));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Cannot create new model / Model already exists"});
    // A name refused at the end has the same outcome as a window that was cancelled; the box above
    // is what tells the user the reason.
    EXPECT_EQ(VNSAnalysisWidget::lastSetupOutcome(), VNSAnalysisWidget::SetupOutcome::Cancelled);
    EXPECT_TRUE(launches.none());
}

// A refused "New model name" (not one folder name, or a VNS model of the
// merge) loses nothing typed on any page: Next on the options page stays
// there and says why; a name refused only at Finish is said and the wizard
// opens again on that page. Once the name is fixed, the job gets every
// typed value.
TEST(VNSUpdateWizard, RefusedNameKeepsEverythingTyped)
{
    // A name the job's declaration refuses is said with the name check's
    // reason; one the merge holds already, by the merge.
    const auto refused = [](const std::string& name, const std::string& why) {
        return "New model name / \"New model name\": \"" + name +
               "\" does not fit: it takes a name for a file or folder: " + why + ".";
    };
    const std::string hidden = "Names may not start with a dot";
    const std::string exists = "Cannot create new model / Model already exists";
    // Entered together with the refused name and not typed again after it, so finding them in the
    // job shows that they were kept.
    const RecordKeys typed = {{"leMinOff", "321"}, {"leMaxVel", "12345"}, {"leInterpLowFold", "7"}};
    // V1 stands in the list with both values of the flag, as a name the merge already holds can be
    // met by Next as well as by Finish.
    for (const RefusedModelName& c :
         {RefusedModelName{"", false, "New model name / \"New model name\" is empty: it takes a name for a file or folder."},
          RefusedModelName{".", false, refused(".", hidden)}, RefusedModelName{"..", false, refused("..", hidden)},
          RefusedModelName{"a/b", false, refused("a/b", "Names may not contain / \\ : or control characters")},
          RefusedModelName{"V1", false, exists}, RefusedModelName{"V1", true, exists}}) {
        // A new merge for each name. Values accepted in one round could otherwise be offered by
        // the next wizard and would be in the job without having been kept.
        Panel p;
        const RecordKeys job = runWithRefusedModelName(
            [&] {
                // The helper ends the run as a cluster set-up, as the outcome below shows, so
                // false is right here even though the corrected name was accepted.
                EXPECT_FALSE(VNSAnalysisWidget::menu_Analysis_Default(false, false, false, p.f.m_merge, p.model,
                                                                       nullptr, ""));
            },
            c, "V1_fixed", typed);
        EXPECT_EQ(VNSAnalysisWidget::lastSetupOutcome(), VNSAnalysisWidget::SetupOutcome::ClusterFilesWritten);
        EXPECT_EQ(job.count("leName") ? job.at("leName") : "<none>", "V1_fixed") << c.name;
        for (const auto& [key, text] : typed) EXPECT_EQ(job.count(key) ? job.at(key) : "<none>", text) << key;
    }
}

// The numbers of the shared rows carry the VNS job's ranges (its pick shift
// reaches 1000 ms); the VNS rows of their own too, the Gauss-Seidel ones
// when offered. A refused one starts nothing and writes no worker file.
TEST(VNSUpdateWizard, NumbersTheJobCannotUseAreRefusedOnTheirField)
{
    // Each text is either not a number or lies outside the field's range; 1001, for instance, is
    // just above the 1000 that the pick shift may reach. The two VTI rows also name the box that
    // their numbers depend on.
    const RefusedNumber cases[] = {
        {"lePickShift", "1001", "Pick shift (ms)"},
        {"leDecimation", "abc", "Pick decimation"},
        {"le_constant_vti_delta", "0.3", "Constant VTI - delta", "chk_apply_constant_vti"},
        {"le_constant_vti_eps", "abc", "Constant VTI - epsilon", "chk_apply_constant_vti"},
        {"leSmoothRadBottom", "21", "Horizontal smoothing radius at bottom (nodes)"},
        {"le_gauss_num_outer_loops", "1", "Number of outer loops"},
        {"le_gauss_num_iterations", "abc", "Internal interation count"},
        {"leMaxVel", "abc", "Maximum allowed velocity", nullptr, true},
    };
    for (const RefusedNumber& c : cases) {
        Panel p;
        expectNumberRefused(
            [&] {
                // Gauss-Seidel is on in every case, because the wizard has the two loop fields
                // only then; the other fields are there either way.
                EXPECT_FALSE(VNSAnalysisWidget::menu_Analysis_Default(false, false, true, p.f.m_merge, p.model,
                                                                       nullptr, ""));
            },
            c);
        EXPECT_EQ(VNSAnalysisWidget::lastSetupOutcome(), VNSAnalysisWidget::SetupOutcome::Cancelled);
    }
    // A shift the AANS job would refuse is one the VNS job takes, as typed.
    Panel p;
    LaunchRecorder launches;
    onNextWizard([](QWizard* w) { w->findChild<QLineEdit*>("lePickShift")->setText("500"); });
    testing::internal::CaptureStdout();
    EXPECT_TRUE(VNSAnalysisWidget::menu_Analysis_Default(false, false, false, p.f.m_merge, p.model, nullptr, ""));
    testing::internal::GetCapturedStdout();
    const std::vector<Launch> run = launches.take();
    ASSERT_EQ(run.size(), 1u);
    EXPECT_EQ(keysOf(run[0].record)["lePickShift"], "500");
}

// Every field of the VNS wizards and the HTI dialog bound to the VNS job's
// declaration is swept with texts the job cannot take.
TEST(VNSJobs, EveryFieldThatFeedsTheJobTakesItsRange)
{
    Panel p;
    const auto update = [&p](bool gaussSeidel) {
        // Returns a function to be called later and opens nothing yet, since the sweep has to open
        // the window itself. The flag is copied because the parameter is gone by then, while p
        // lives to the end of the test.
        return [&p, gaussSeidel] {
            VNSAnalysisWidget::menu_Analysis_Default(false, false, gaussSeidel, p.f.m_merge, p.model, nullptr, "");
        };
    };
    // The update wizard is swept in both forms, because the Gauss-Seidel page adds fields that the
    // plain form does not have.
    sweepDialogs({
        {"model update", update(false), nullptr},
        {"model update, Gauss-Seidel", update(true), nullptr},
        {"compute errors", [&] { p.w->menu_Analysis_ComputeError(); }, nullptr},
        {"HTI test", [&] { p.w->menu_Analysis_TestHTI(); }, nullptr},
    });
}

// The error and HTI runs refuse an offset or decimation the job would
// replace, under its label, with what was typed kept and nothing started.
TEST(VNSJobs, ComputeErrorsAndHtiTestRefuseNumbersOnTheirField)
{
    struct Case {
        bool hti;
        const char* key;
        const char* text;
        const char* label;
    };
    // The rows mix the ways a number can fail: letters, an empty text, a value below the range and
    // values above it.
    const Case cases[] = {{false, "leMinOff", "abc", "Minimum offset"},
                          {false, "leMaxOff", "-1", "Maximum offset"},
                          {false, "leDecimation", "101", "Pick decimation"},
                          {true, "leMinOff", "20001", "Minimum offset"},
                          {true, "leMaxOff", "", "Maximum offset"},
                          {true, "leDecimation", "abc", "Pick decimation"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hti ? "HTI " : "errors ") + c.key + " \"" + c.text + "\"");
        Panel p;
        ScriptedAskScope scope;
        LaunchRecorder launches;
        std::string kept;
        // The two runs open different windows: the HTI test a dialog, reached by a timer, and the
        // error run a wizard, reached by onNextWizard.
        if (c.hti) {
            QTimer::singleShot(0, [&] {
                auto* d = qobject_cast<WidgetDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(d, nullptr);
                auto* edit = d->findChild<QLineEdit*>(c.key);
                edit->setText(c.text);
                d->handleAccept();
                // handleAccept returns normally when it refuses, so this flag is what shows the
                // refusal. The text is read next, before the cancel that lets the menu call
                // return.
                EXPECT_FALSE(d->m_accepted);
                kept = edit->text().toStdString();
                d->handleCancel();
            });
            p.w->menu_Analysis_TestHTI();
        } else {
            onNextWizard(
                [&](QWizard* w) {
                    auto* edit = w->findChild<QLineEdit*>(c.key);
                    edit->setText(c.text);
                    // The script tries to go through the pages itself and expects to be held up.
                    // The title checked next shows that this happened on the page of the refused
                    // field.
                    EXPECT_FALSE(nextToFinish(w));
                    EXPECT_EQ(w->currentPage()->title(), "Options");
                    kept = edit->text().toStdString();
                },
                false);
            p.w->menu_Analysis_ComputeError();
        }
        EXPECT_EQ(kept, c.text);
        // One message and no more, titled with the label the user sees, not with the key of the
        // field.
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.label);
        EXPECT_TRUE(launches.none());
    }
}

TEST(VNSJobs, ComputeErrorsAndHtiTestSendTheirKeys)
{
    Panel p;
    LaunchRecorder launches;
    onNextWizard([](QWizard* w) {
        EXPECT_EQ(w->windowTitle(), "Batch job: Compute errors and residuals");
        // The GPU choices are present but cannot be picked for this job; its record below names
        // the CPU class.
        EXPECT_FALSE(radio(w, "Run on single machine - GPU")->isEnabled());
        EXPECT_FALSE(radio(w, "Distributed via MPI - GPU")->isEnabled());
    });
    p.w->menu_Analysis_ComputeError();
    // Set only after the first menu call has returned. An earlier timer would fire while the
    // wizard is open and find that in place of the HTI dialog.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<WidgetDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Compute HTI");
        d->handleAccept();
    });
    p.w->menu_Analysis_TestHTI();
    const std::vector<Launch> run = launches.take(2);
    ASSERT_EQ(run.size(), 2u);
    std::map<std::string, RecordKeys> byMode;
    for (const Launch& l : run) {
        const RecordKeys k = keysOf(l.record);
        // The two launches are told apart by a key in their records, so the test does not depend
        // on the order in which they arrive.
        byMode[k.at("JustComputeError") == "1" ? "error" : "hti"] = k;
    }
    const RecordKeys error = {{"JustComputeError", "1"}, {"leMinOff", "0"}, {"leMaxOff", "8000"}, {"leDecimation", "6"},
                        {"radCompVNS", "0"}, {"radCompEikonal", "1"}, {"ClassName", "TomoVNSJob_CPU"}};
    for (const auto& [k, v] : error) EXPECT_EQ(byMode["error"].count(k) ? byMode["error"].at(k) : "<none>", v) << k;
    // The run is marked by "TestHTI" while "UseHTI" stays "0", and its output name is the model's
    // name with "_HTITEST" added, so it differs from V1.
    const RecordKeys hti = {{"TestHTI", "1"}, {"UseHTI", "0"}, {"leName", "V1_HTITEST"}, {"leIterations", "1"},
                      {"ClassName", "TomoVNSJob_CPU"}};
    for (const auto& [k, v] : hti) EXPECT_EQ(byMode["hti"].count(k) ? byMode["hti"].at(k) : "<none>", v) << k;
}
