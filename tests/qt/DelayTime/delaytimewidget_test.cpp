#include "qt/DelayTime/delaytimewidget.h"

#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Database/histogram_boxwidget.h"
#include "qt/Database/staticsbutton.h"
#include "qt/Database/staticscomputationwidget.h"
#include "qt/DelayTime/delaytimeanalysiswidgets.h"
#include "qt/DelayTime/delaytimeattmodwidget.h"
#include "qt/DelayTime/delaytimemapwidget.h"
#include "qt/DelayTime/newdtmodelwidget.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/qt/DelayTime/delaytime_window_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/plot_size_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/finishedrun_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/testsupport.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::unique_ptr<DelayTimeWidget> windowOf(const std::shared_ptr<Program_Merge>& merge, const std::string& name)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<DelayTimeWidget>(merge, name);
    testing::internal::GetCapturedStdout();
    return w;
}

std::vector<std::string> tabTexts(QTabWidget* tabs)
{
    std::vector<std::string> texts;
    for (int i = 0; i < tabs->count(); ++i) texts.push_back(tabs->tabText(i).toStdString());
    return texts;
}

}  // namespace

TEST(DelayTimeWidget, TabsPanelAndCaptureName)
{
    auto merge = squareMerge("DTWindowTabs");
    squareModel(*merge, "M1", 3);
    auto w = windowOf(merge, "M1");
    EXPECT_EQ(w->objectName(), "DelayTimeWidget");
    ASSERT_TRUE(w->model());
    EXPECT_EQ(tabTexts(w->m_tabs), (std::vector<std::string>{"Map view", "Pick QC", "Profiles", "Column difference",
                                                             "Crossplots", "Database profiles", "Error histogram"}));
    EXPECT_TRUE(w->m_analysis->m_status->text().contains("3 refractors defined"));
    EXPECT_TRUE(w->m_cloneButton->font().bold());
    EXPECT_EQ(w->m_capper->ImageName, "Mapview");
    w->m_tabs->setCurrentIndex(6);
    EXPECT_EQ(w->m_capper->ImageName, "Errorhistogram");
    grabWindow(*w, "delaytime_window");
}

// Every tab of the window and every page of the tabs within it, with its
// plots and labels, is readable on a large and on a small screen.
TEST(DelayTimeWidget, TabsReadableOnLargeAndSmallScreens)
{
    auto merge = squareMerge("DTWindowScreens");
    squareModel(*merge, "M1", 3);
    auto w = windowOf(merge, "M1");
    const auto check = [&] {
        for (const QSize& screen : {kLargeScreen, kSmallScreen}) {
            SCOPED_TRACE(screen.width());
            EXPECT_EQ(unreadableParts(*w, screen), std::vector<std::string>());
        }
    };
    for (int tab = 0; tab < w->m_tabs->count(); ++tab) {
        w->m_tabs->setCurrentIndex(tab);
        SCOPED_TRACE(w->m_tabs->tabText(tab).toStdString());
        check();
        screenshot(*w, ("delaytime_window_" + std::to_string(tab)).c_str(), kSmallScreen.width(),
                   kSmallScreen.height());
        for (QTabWidget* inner : w->m_tabs->widget(tab)->findChildren<QTabWidget*>()) {
            if (!inner->isVisibleTo(w.get())) continue;
            for (int page = 1; page < inner->count(); ++page) {
                inner->setCurrentIndex(page);
                SCOPED_TRACE(inner->tabText(page).toStdString());
                check();
            }
            inner->setCurrentIndex(0);
        }
    }
}

// The forms the window and the merge manager show in dialogs, a new model's
// and an attribute change's, are readable on a large and on a small screen.
TEST(DelayTimeWidget, DialogsReadableOnLargeAndSmallScreens)
{
    auto merge = squareMerge("DTDialogScreens");
    auto model = squareModel(*merge, "M1", 3);
    testing::internal::CaptureStdout();
    WidgetDialog newModel(nullptr, "Create new delay time model", new NewDTModelWidget(merge));
    WidgetDialog modify(nullptr, "Modify attribute", new DelayTimeAttModWidget(merge, model));
    testing::internal::GetCapturedStdout();
    for (WidgetDialog* dialog : {&newModel, &modify}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        for (const QSize& screen : {kLargeScreen, kSmallScreen}) {
            SCOPED_TRACE(screen.width());
            EXPECT_EQ(unreadableParts(*dialog, screen), std::vector<std::string>());
        }
    }
}

TEST(DelayTimeWidget, FinishedJobsAndMessagesReloadOnlyThisModel)
{
    auto merge = squareMerge("DTWindowJobs");
    squareModel(*merge, "M1", 1);
    auto w = windowOf(merge, "M1");
    struct Case {
        const char* merge;
        const char* model;  // null: key absent
        std::string root;
        bool reloads;
        bool summary = true;  // the run's summary is in the data root
    };
    const std::string root = merge->projectPath();
    QTemporaryDir otherRoot;
    int count = 0;
    for (const Case& c : {Case{"DTWindowJobs", "M1", root, true}, Case{"DTWindowJobs", "m1", root, false},
                          Case{"DTWindowJobs", nullptr, root, false}, Case{"Other", "M1", root, false},
                          Case{"DTWindowJobs", "M1", otherRoot.path().toStdString(), false},
                          Case{"DTWindowJobs", "M1", root, false, false}}) {
        SCOPED_TRACE(std::string(c.model ? c.model : "none") + " " + c.root + (c.summary ? "" : " without summary"));
        auto record = std::make_shared<DataStore>();
        record->value_set("ClassName", "DelayTimeJob_Grid");
        record->value_set("Merge_Name", c.merge);
        record->value_set("VelmoraPath", c.root);
        // Another host's job in a shared data root wrote the files as well.
        record->value_set("HostName", "elsewhere");
        if (c.model) record->value_set("ModelName_DelayTime", c.model);
        if (c.summary) writeRunSummary(*record);
        // The history is reread from the folder on every reload.
        w->m_model->history_add("note " + std::to_string(++count), false, false, true);
        w->m_map->m_history->clear();
        testing::internal::CaptureStdout();
        w->ipc_jobfinished(record);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w->m_map->m_history->count() > 0, c.reloads);
    }
    w->ipc_jobfinished(nullptr);

    // Case is ignored by the finished-analysis slot only.
    w->m_map->m_history->clear();
    testing::internal::CaptureStdout();
    w->iam_delayTimeModified("dtwindowjobs", "m1");
    EXPECT_EQ(w->m_map->m_history->count(), 0);
    w->handleDTFinished("dtwindowjobs", "m1");
    testing::internal::GetCapturedStdout();
    EXPECT_GT(w->m_map->m_history->count(), 0);
}

TEST(DelayTimeWidget, CloneCopiesUnderTheCleanedName)
{
    auto merge = squareMerge("DTWindowClone");
    squareModel(*merge, "M1", 1);
    squareModel(*merge, "Taken", 1);
    auto w = windowOf(merge, "M1");
    QSignalSpy cloned(w.get(), SIGNAL(cloned()));
    QSignalSpy created(w.get(), SIGNAL(new_model_created(std::string)));
    ScriptedAskScope scope;
    scope.ask->texts = {"new - model 2"};
    w->clone();
    ASSERT_EQ(scope.ask->said.size(), 1u);
    EXPECT_EQ(scope.ask->said[0].title, "Clone delay time model");
    EXPECT_EQ(scope.ask->said[0].text, "Name of new model");
    ASSERT_EQ(created.count(), 1);
    EXPECT_EQ(cloned.count(), 1);
    EXPECT_EQ(created.at(0).at(0).value<std::string>(), "newmodel2");
    const std::string folder = merge->path_delayTime("newmodel2").text();
    auto description =
        VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(folder + "/Description.file"));
    ASSERT_TRUE(description);
    EXPECT_EQ(description->value_get("Name", ""), "newmodel2");
    EXPECT_EQ(description->value_get("ModelName_DelayTime", ""), "newmodel2");
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(folder + "/Branch.csv")));
    EXPECT_EQ(w->m_model->modelName(), "M1");

    // Cancel, an existing model and a name that cannot be a folder make nothing.
    scope.ask->texts = {};
    w->clone();
    scope.ask->texts = {"Taken"};
    w->clone();
    EXPECT_EQ(scope.ask->of("critical"), (std::vector<std::string>{"Cannot clone model / Model already exists"}));
    scope.ask->texts = {"a/b"};
    testing::internal::CaptureStdout();
    w->clone();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(cloned.count(), 1);
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(merge->path_delayTime("a")));
}

// A clone the disk does not take whole (here: no file may grow) is removed
// and told once; nothing opens it.
TEST(DelayTimeWidget, CloneThatDoesNotLandIsRemovedAndTold)
{
    auto merge = squareMerge("DTWindowCloneFull");
    squareModel(*merge, "M1", 1);
    auto w = windowOf(merge, "M1");
    QSignalSpy cloned(w.get(), SIGNAL(cloned()));
    QSignalSpy created(w.get(), SIGNAL(new_model_created(std::string)));
    ScriptedAskScope scope;
    scope.ask->texts = {"copy"};
    {
        FullDisk full;
        testing::internal::CaptureStdout();
        w->clone();
        testing::internal::GetCapturedStdout();
    }
    const std::vector<std::string> told = scope.ask->of("critical");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("Model not cloned / The cloned model could not be saved: cannot write " +
                                merge->path_delayTime("copy").text(),
                            0),
              0u)
        << told[0];
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(merge->path_delayTime("copy")));
    EXPECT_EQ(created.count(), 0);
    EXPECT_EQ(cloned.count(), 0);
}

namespace {

// The value the read-out lists for a column of the selected row.
std::string readOut(const TableSelectionWidget* selection, const std::string& column)
{
    const std::shared_ptr<Table> shown = selection->m_tableWidget->m_table;
    if (!shown) return {};
    for (int64_t r = 0; r < shown->row_count(); ++r)
        if (shown->getString(uint64_t(r), 0) == column) return shown->getString(uint64_t(r), 1);
    return {};
}

// What a solve leaves on disk: the stations' refractor velocity and the
// error histogram, written by a model object of its own.
void solve(Program_Merge& merge, const RootPath& folder, double velocity, int64_t errors)
{
    testing::internal::CaptureStdout();
    Model_DT solver(folder, merge.shot_table(), merge.station_table());
    const std::shared_ptr<Table> stations = solver.table_station();
    const int32_t c = stations->column_add("Velocity_1", 6);
    for (int64_t r = 0; r < stations->row_count(); ++r) stations->putDouble(uint64_t(r), c, velocity);
    ASSERT_TRUE(solver.geom_saveColumn("Velocity_1"));
    solver.histogram()->m_data[3] = errors;
    ASSERT_TRUE(solver.histogram_save());
    testing::internal::GetCapturedStdout();
}

}  // namespace

// After a solve of this model, the station read-out and the error histogram
// show what the solve wrote, as the map does; a job of the merge of the same
// name in another data root changes nothing. The histogram is read when its
// tab is first shown.
TEST(DelayTimeWidget, ReadOutAndErrorHistogramFollowTheSolvedModel)
{
    auto merge = squareMerge("DTWindowReadOut");
    const RootPath folder = squareModel(*merge, "M1", 1)->folder();
    solve(*merge, folder, 2000.0, 7);
    testing::internal::CaptureStdout();
    merge->delayTime_get("M1", true);
    testing::internal::GetCapturedStdout();
    auto w = windowOf(merge, "M1");
    DelayTimeMapWidget& map = *w->m_map;
    map.m_mouseClickUIH->LeftButton = true;
    map.m_mouseClickUIH->WorldX = 250.0;
    map.m_mouseClickUIH->WorldY = 250.0;
    map.handleUIH_MouseClick(map.m_mouseClickUIH.get());
    EXPECT_EQ(readOut(map.m_stationSelection, "StationID"), "2000");
    EXPECT_EQ(readOut(map.m_stationSelection, "Velocity_1"), "2000.000000");
    EXPECT_FALSE(w->m_histogram->m_plot->m_counts);
    w->m_tabs->setCurrentWidget(w->m_histogram);
    ASSERT_TRUE(w->m_histogram->m_plot->m_counts);
    EXPECT_EQ(w->m_histogram->m_plot->m_counts->m_data[3], 7);

    solve(*merge, folder, 2500.0, 9);
    QTemporaryDir otherRoot;
    struct Case {
        std::string root;
        const char* velocity;
        int64_t errors;
    };
    for (const Case& c : {Case{otherRoot.path().toStdString(), "2000.000000", 7},
                          Case{merge->projectPath(), "2500.000000", 9}}) {
        SCOPED_TRACE(c.root);
        auto record = std::make_shared<DataStore>();
        record->value_set("ClassName", "DelayTimeJob_Grid");
        record->value_set("Merge_Name", "DTWindowReadOut");
        record->value_set("VelmoraPath", c.root);
        record->value_set("ModelName_DelayTime", "M1");
        writeRunSummary(*record);
        testing::internal::CaptureStdout();
        w->ipc_jobfinished(record);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(readOut(map.m_stationSelection, "Velocity_1"), c.velocity);
        EXPECT_EQ(w->m_histogram->m_plot->m_counts->m_data[3], c.errors);
    }
    // "Refresh model data" after a solve shows it as well.
    solve(*merge, folder, 3000.0, 11);
    testing::internal::CaptureStdout();
    map.reload_model();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readOut(map.m_stationSelection, "Velocity_1"), "3000.000000");
    EXPECT_EQ(w->m_histogram->m_plot->m_counts->m_data[3], 11);
}

// A model edit whose save fails on a full disk is told once: the window's
// reload after it saves the model's grids again, and that failure of the
// same model is not a second box.
TEST(DelayTimeWidget, AFailedModelSaveIsToldOnce)
{
    auto merge = squareMerge("DTWindowToldOnce");
    auto model = squareModel(*merge, "M1", 1);
    layeredColumns(*model);
    for (const auto& t : {model->table_shot(), model->table_station()}) t->column_set_double("DelayTime_1", 40.0);
    for (const char* column : {"Elevation", "Elevation_1", "Velocity_0", "Velocity_1", "DelayTime_1"})
        ASSERT_TRUE(model->geom_saveColumn(column)) << column;
    auto w = windowOf(merge, "M1");
    ASSERT_TRUE(w->model());
    ScriptedAskScope scope;
    ModalAnswers answers;
    answers.ok();
    {
        FullDisk full;
        testing::internal::CaptureStdout();
        w->m_analysis->menu_Model_AssignV0();
        full.restore();
        testing::internal::GetCapturedStdout();
    }
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Set weathering velocity");
    const std::vector<std::string> boxes = scope.ask->boxes();
    ASSERT_EQ(boxes.size(), 1u) << (boxes.size() > 1 ? boxes[1] : std::string());
    EXPECT_EQ(boxes[0].rfind("Model not saved / The model could not be saved: cannot write ", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("Velocity_0"), std::string::npos) << boxes[0];
}

// A statics computation that lands, followed by the window's reload whose
// save of the model's grids fails: the one box says the statics are stored
// and the grids are not, and the statics are on disk.
TEST(DelayTimeWidget, StaticsStoredBeforeAGridFailureAreNamed)
{
    auto merge = squareMerge("DTWindowStaticsGrids");
    auto model = squareModel(*merge, "M1", 1);
    layeredColumns(*model);
    for (const auto& t : {model->table_shot(), model->table_station()}) t->column_set_double("DelayTime_1", 40.0);
    for (const char* column : {"Elevation", "Elevation_1", "Velocity_0", "Velocity_1", "DelayTime_1"})
        ASSERT_TRUE(model->geom_saveColumn(column)) << column;
    auto w = windowOf(merge, "M1");
    ASSERT_TRUE(w->model());
    const std::string grids = w->model()->path_of("grids.data").text();
    ScriptedAskScope scope;
    ModalAnswers answers;
    answers.ok([](QWidget* dialog) {
        auto* panel = dialog->findChild<StaticsComputationWidget*>();
        ASSERT_NE(panel, nullptr);
        panel->m_leName->setText("KA");
        panel->m_cmbTie->setCurrentIndex(3);
    });
    {
        FileInTheWay blocked(grids, true);
        testing::internal::CaptureStdout();
        w->m_analysis->m_staticsButton->statics_do_all();
        testing::internal::GetCapturedStdout();
    }
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Compute statics");
    const std::vector<std::string> boxes = scope.ask->boxes();
    ASSERT_EQ(boxes.size(), 1u) << (boxes.size() > 1 ? boxes[1] : std::string());
    EXPECT_EQ(boxes[0].rfind("Model not saved / The model's grids could not be saved: cannot write " + grids, 0), 0u)
        << boxes[0];
    EXPECT_NE(boxes[0].find("\nSaved before the failure: the statics options, "), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("the statics column \"Statics_KA\""), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("\nNot saved: the model's grids"), std::string::npos) << boxes[0];
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(
        w->model()->path_of("ShotTable").child("Statics_KA_column.bin")));
}

// The histogram's "Reload" opens the model again (a job may have stored a
// new histogram): the stored one is shown, and a part found damaged by that
// opening is told once, however often the user presses it again.
TEST(DelayTimeWidget, TheHistogramReloadOpensTheModelAgainAndTellsADamagedPartOnce)
{
    auto merge = squareMerge("DTWindowHistogramReload");
    squareModel(*merge, "M1", 1);
    auto w = windowOf(merge, "M1");
    ASSERT_TRUE(w->model());
    // A job stores a histogram meanwhile: 2 errors in bin 3.
    std::vector<std::string> bins;
    for (int k = 0; k < Model_Base::kHistogramBins; ++k) bins.push_back(std::to_string(k) + (k == 3 ? ",2" : ",0"));
    ASSERT_TRUE(VelmoraFileSystem::instance().text_save(w->model()->path_of("error_histogram.csv"), bins));
    EXPECT_EQ(w->model()->histogram()->get(3), 0);
    ScriptedAskScope scope;
    testing::internal::CaptureStdout();
    w->handle_error_histogram_request();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(w->model()->histogram()->get(3), 2);
    EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>());

    const std::string history = w->model()->path_of("History.txt").text();
    const uint8_t garbled[] = {'a', 0, 'b', '\n'};
    ASSERT_TRUE(VelmoraFileSystem::instance().buffer_save_file(VelmoraAppData::root_path_of(history),
                                                               std::make_shared<Buffer>(garbled, 4), false));
    testing::internal::CaptureStdout();
    for (int press = 0; press < 3; ++press) w->handle_error_histogram_request();
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> boxes = scope.ask->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Model damaged / ", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("History.txt holds a NUL byte"), std::string::npos) << boxes[0];
}
