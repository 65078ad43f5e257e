#include "qt/Refraction/shotreceiverstackwidget.h"

#include "qt/Refraction/geometrystackwidget.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/Shared/datastore.h"
#include "data/Shared/htmlpage.h"
#include "data/VNS/tomovns.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/keymanagerwidgets.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitem_ui.h"
#include "qt/Stream/streamitemsequence_ui.h"
#include "data/DelayTime/branch.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/line.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Stack/shotstationstackmanager.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/askuser.h"
#include "tests/data/Stack/geometrystack_testing.h"
#include "tests/qt/Refraction/shotreceiverstackwidget_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/plot_size_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/finishedrun_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/merge_flags_testing.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Names = std::vector<std::string>;

Names items(QComboBox* combo)
{
    Names names;
    for (int i = 0; i < combo->count(); ++i) names.push_back(combo->itemText(i).toStdString());
    return names;
}

Names groupBoxTitles(QWidget* w)
{
    Names titles;
    for (QGroupBox* box : w->findChildren<QGroupBox*>()) titles.push_back(box->title().toStdString());
    return titles;
}

bool has(const Names& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::shared_ptr<Table> points(const char* name)
{
    return squarePoints(name, std::string(name) == "Shot" ? 1000 : 2000, {{0, 0}, {10, 10}});
}

std::shared_ptr<Model_DT> dtModel()
{
    return std::make_shared<Model_DT>(points("Shot"), points("Station"), nullptr, nullptr);
}

template <class M>
std::shared_ptr<M> tomoModel(const std::string& name)
{
    testing::internal::CaptureStdout();
    auto m = std::make_shared<M>(VelmoraAppData::root_path_of("/nonexistent/tomo"), nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    m->m_name = name;
    return m;
}

void save(QWidget& w, const std::string& name)
{
    w.resize(1600, 900);
    w.show();
    QApplication::processEvents();
    const QImage image = w.grab().toImage();
    EXPECT_FALSE(image.isNull());
    if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR")) image.save(QString(dir) + "/" + name.c_str() + ".png");
}

// A gather of one trace per value with the header (table, column).
std::shared_ptr<Gather> gatherOf(const std::string& table, const std::string& column, const std::vector<double>& v)
{
    auto g = std::make_shared<Gather>();
    const int32_t slot = g->headerIndexAdd(table, column, 6);
    for (double value : v) {
        g->newTrace()->setHeader(slot, value);
    }
    return g;
}

}  // namespace

TEST(ShotReceiverStackWidget, ModelUpdatePanelFollowsTheModels)
{
    struct Case {
        const char* merge;
        const char* units;  // empty: none stored (a new merge stores "Meters")
        bool dt, aans, vns;
        const char* newName;
        const char* depth;
    };
    const std::vector<Case> cases = {
        {"StackDT", "Meters", true, false, false, "", ""},
        {"StackVNSMeters", "Meters", false, false, true, "A_StackUpdate", "200"},
        {"StackVNSFeet", "Feet", false, false, true, "A_StackUpdate", "600"},
        {"StackVNSNoUnits", "", false, false, true, "A_StackUpdate", "600"},
        // The AANS model names the new model when both are given.
        {"StackBoth", "Meters", false, true, true, "B_StackUpdate", "200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.merge);
        auto merge = squareMerge(c.merge);
        if (*c.units) merge->dataStore()->value_set("Units", c.units);
        else merge->m_description = std::make_shared<DataStore>();
        auto dt = c.dt ? dtModel() : nullptr;
        auto aans = c.aans ? tomoModel<AANS_Model>("B") : nullptr;
        auto vns = c.vns ? tomoModel<TomoVNS>("A") : nullptr;
        ShotReceiverStackWidget w(merge, dt, aans, vns);
        const Names titles = groupBoxTitles(&w);
        EXPECT_EQ(has(titles, "Model delay time update"), c.dt);
        EXPECT_EQ(has(titles, "Tomography velocity update"), c.aans || c.vns);
        EXPECT_EQ(w.m_geometryModel.get(),
                  c.vns ? static_cast<Model_Base*>(vns.get()) : static_cast<Model_Base*>(dt.get()));
        EXPECT_EQ(w.m_helpBrowser->toPlainText().isEmpty(), !c.dt);
        if (c.dt) {
            EXPECT_EQ(w.m_leUpdatePercentDT->text(), "50");
            EXPECT_EQ(w.m_comboPickVersionDT->currentText(), "Pick_Stack");
            bool note = false;
            for (QLabel* l : w.findChildren<QLabel*>())
                note |= l->text().contains("NOTE - Model delay times are NOT updated automatically!");
            EXPECT_TRUE(note);
            EXPECT_EQ(w.m_leNewModelName, nullptr);
            continue;
        }
        EXPECT_EQ(w.m_leUpdatePercentDT, nullptr);
        EXPECT_TRUE(w.m_chkCreateNewModel->isChecked());
        EXPECT_FALSE(w.m_chkCreateNewModel->isEnabled());
        EXPECT_FALSE(w.m_chkDeviationsFromMean->isChecked());
        EXPECT_EQ(w.m_leNewModelName->text(), c.newName);
        EXPECT_EQ(w.m_leMaxUpdateDepthVNS->text(), c.depth);
        EXPECT_EQ(w.m_leUpdatePercentVNS->text(), "25");
        EXPECT_EQ(w.m_leUpdateBinSmoothVNS->text(), "2");
        EXPECT_EQ(w.m_leMinVelUpdateTomo->text(), "800");
        EXPECT_EQ(w.m_leMaxVelUpdateTomo->text(), "21000");
        // The empty record now exists in the merge's description.
        EXPECT_TRUE(merge->dataStore()->tree_exists("ShotRecStackUpdateVNS"));
    }
}

TEST(ShotReceiverStackWidget, SavedTomographyOptionsWinOverTheDefaults)
{
    auto merge = squareMerge("StackSaved");
    merge->dataStore()->value_set("Units", "Meters");
    auto saved = merge->dataStore()->tree_get("ShotRecStackUpdateVNS");
    saved->value_set("m_leMaxUpdateDepthVNS", "75");
    saved->value_set("m_leMaxVelUpdateTomo", "9000");
    ShotReceiverStackWidget w(merge, nullptr, nullptr, tomoModel<TomoVNS>("V"));
    EXPECT_EQ(w.m_leMaxUpdateDepthVNS->text(), "75");
    EXPECT_EQ(w.m_leMaxVelUpdateTomo->text(), "9000");
    EXPECT_EQ(w.m_leUpdatePercentVNS->text(), "25");
    w.m_tabs->setCurrentIndex(1);
    save(w, "stack_window_vns_update");
}

TEST(ShotReceiverStackWidget, ControlsStartAtTheirDefaults)
{
    auto merge = squareMerge("StackControls");
    ShotReceiverStackWidget w(merge, dtModel(), nullptr, nullptr);
    EXPECT_EQ(w.objectName(), "ShotReceiverStackWidget");
    const Names versions = {"Pick_Stack", "Pick_CrossCorr", "Pick_Threshhold", "Pick_NearestTime",
                            "Pick_AmplitudeOnset"};
    EXPECT_EQ(w.m_pickVersions, versions);

    // Tabs: icons only, tool tips where given.
    ASSERT_EQ(w.m_tabs->count(), 7);
    const Names tips = {"Select plane, branch, visible picks", "Update model with picks", "Batch picking",
                        "Processing flow", "", "", ""};
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(w.m_tabs->tabText(i).isEmpty());
        EXPECT_FALSE(w.m_tabs->tabIcon(i).isNull()) << i;
        EXPECT_EQ(w.m_tabs->tabToolTip(i).toStdString(), tips[size_t(i)]);
    }
    EXPECT_EQ(w.m_tabs->widget(3), w.m_streamEditor);
    EXPECT_TRUE(w.m_tabs->widget(4)->isAncestorOf(w.m_hotKeys));

    // Selection panel.
    EXPECT_EQ(items(w.m_comboGroupMethod), (Names{"Group by column", "Group by count", "Use guide line"}));
    EXPECT_EQ(w.m_comboGroupMethod->currentIndex(), 0);
    EXPECT_EQ(w.m_leGroupCount->text(), "100");
    EXPECT_EQ(w.m_leGuideLineRadius->text(), "500");
    for (size_t i = 0; i < versions.size(); ++i)
        EXPECT_EQ(w.m_pickDisplay->m_visible[i]->isChecked(), i == 0) << versions[i];

    // Pick versions of the selectors, and the first choices.
    struct Selector {
        ComboStringList* combo;
        const char* current;
    };
    for (const Selector& s : {Selector{w.m_comboPickThisVersion, "Pick_Stack"},
                              Selector{w.m_comboPickVersionInterpolate, "Pick_Stack"},
                              Selector{w.m_comboPickVersionOutlier, "Pick_CrossCorr"},
                              Selector{w.m_comboPickVersionClip, "Pick_Stack"}}) {
        EXPECT_EQ(items(s.combo), versions);
        EXPECT_EQ(s.combo->currentText(), s.current);
    }
    const Names events = {"Peak", "Trough", "PlusToMinus", "MinusToPlus"};
    EXPECT_EQ(items(w.m_comboThresholdEvent), events);
    EXPECT_EQ(items(w.m_comboNearestEvent), events);

    // Batch picking fields.
    struct Field {
        QLineEdit* edit;
        const char* text;
    };
    for (const Field& f : {Field{w.m_leThreshold, "0.8"}, Field{w.m_leNearestTime, "0.0"},
                           Field{w.m_leOnsetPercent, "50.0"}, Field{w.m_leCorner, "5"},
                           Field{w.m_leStackFoldCutoff, "20"}, Field{w.m_leInterpolationGrid, "200"},
                           Field{w.m_leOutlierRadius, "1000"}, Field{w.m_leOutlierTime, "30"},
                           Field{w.m_leSmoothRadius, "300"}, Field{w.m_leMinPickCount, "10"},
                           Field{w.m_leMinPick, "-50"}, Field{w.m_leMaxPick, "50"},
                           Field{w.m_leMinStackFold, "1"}, Field{w.m_leDotSize, "3"}})
        EXPECT_EQ(f.edit->text(), f.text);
    EXPECT_FALSE(w.m_chkInterpolateShots->isChecked());
    EXPECT_FALSE(w.m_chkInterpolateStations->isChecked());
    ASSERT_EQ(w.m_editTabs->count(), 3);
    EXPECT_EQ(w.m_editTabs->tabText(1), "Smooth/Outlier");

    // Display tab, stream and top bar.
    EXPECT_EQ(w.m_displayWidget->m_wiggleOverlap->text(), "2");
    EXPECT_EQ(w.m_displayWidget->m_colorPos->m_color, QColor(0, 0, 0, 255));
    EXPECT_TRUE(w.m_displayWidget->m_disableSort);
    EXPECT_EQ(w.m_streamEditor->m_path.text(), merge->path_streamFile("ShotStationStackPicker").text());
    EXPECT_NE(w.m_streamEditor->m_path.text().find("/Streams/ShotStationStackPicker.stream"), std::string::npos);
    EXPECT_TRUE(w.m_rbShots->isChecked());
    EXPECT_TRUE(w.shotPlane());
    EXPECT_EQ(w.planeTable(), "Shot");
    EXPECT_TRUE(w.m_chkShowOverlay->isChecked());
    Names actions;
    for (QAction* a : w.m_btnKillStatus->menu()->actions()) actions.push_back(a->text().toStdString());
    EXPECT_EQ(actions, (Names{"Unkill shots/stations on current gather", "Unkill all shots", "Unkill all stations"}));

    // Header strips over the gather plot: two curves, then three texts.
    ASSERT_EQ(w.m_headerPlots.size(), 2u);
    ASSERT_EQ(w.m_headerTexts.size(), 3u);
    EXPECT_EQ(w.m_plot->m_headerWidgets.size(), 5u);
    EXPECT_EQ(w.m_plot->m_headerWidgets[2], w.m_headerTexts[0]);
    EXPECT_EQ(w.m_headerTexts[0]->m_colorTop, QColor(200, 255, 255));
    EXPECT_EQ(w.m_headerTexts[1]->m_colorTop, QColor(200, 255, 200));
    EXPECT_EQ(w.m_headerTexts[2]->m_colorTop, QColor(200, 255, 255));
    EXPECT_EQ(w.m_headerTexts[1]->m_colorBottom, QColor(255, 255, 255));

    // State at rest: no store, the branch guard up, the save timer running.
    EXPECT_FALSE(w.m_busy);
    EXPECT_TRUE(w.m_branchFillGuard);
    EXPECT_EQ(w.m_stackStore, nullptr);
    EXPECT_TRUE(w.m_timer->isActive());
    EXPECT_EQ(w.m_timer->interval(), 5000);
    EXPECT_EQ(w.m_mapPlot->m_plot->m_histogramBox, w.m_histogram);
    // Choosing a branch before a stack is open does nothing, not even a line.
    w.m_comboBranch->setStrings({"Branch 1", "Branch 2"});
    testing::internal::CaptureStdout();
    w.m_comboBranch->setCurrentIndex(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(w.branchNumber(), 2);
    save(w, "stack_window_dt");
    for (int tab : {1, 2, 5, 6}) {
        w.m_tabs->setCurrentIndex(tab);
        save(w, "stack_window_tab" + std::to_string(tab));
    }
}

TEST(ShotReceiverStackWidget, EveryReactionIsConnectedOnce)
{
    auto merge = squareMerge("StackConnections");
    using W = ShotReceiverStackWidget;
    W w(merge, nullptr, nullptr, nullptr);
    Program_Merge* m = merge.get();
    const std::vector<std::function<bool()>> disconnects = {
        [&] { return QObject::disconnect(m, &Program_Merge::signal_shot_killed, &w, &W::handle_shot_killed); },
        [&] { return QObject::disconnect(m, &Program_Merge::signal_station_killed, &w, &W::handle_station_killed); },
        [&] { return QObject::disconnect(m, &Program_Merge::signal_shots_killed, &w, &W::handle_shots_killed); },
        [&] {
            return QObject::disconnect(m, &Program_Merge::signal_stations_killed, &w, &W::handle_stations_killed);
        },
        [&] {
            return QObject::disconnect(m, &Program_Merge::signal_database_modified, &w, &W::handle_database_modified);
        },
        [&] {
            return QObject::disconnect(IPC_Receiver::instance(), &IPC_Receiver::ipc_jobfinished, &w,
                                       &W::handle_job_finished);
        },
        [&] {
            return QObject::disconnect(m, &Program_Merge::signal_station_polarity_flipped, &w,
                                       &W::handle_station_polarity_flipped);
        },
        [&] {
            return QObject::disconnect(m, &Program_Merge::signal_shot_polarity_flipped, &w,
                                       &W::handle_shot_polarity_flipped);
        },
        [&] { return QObject::disconnect(w.m_timer, &QTimer::timeout, &w, &W::handleTimer); },
    };
    for (size_t i = 0; i < disconnects.size(); ++i) {
        EXPECT_TRUE(disconnects[i]()) << i;
        EXPECT_FALSE(disconnects[i]()) << i;
    }
}

TEST(ShotReceiverStackWidget, KillsAndFlipsOfThePlaneShownKeepTheView)
{
    struct Case {
        const char* name;
        bool stationPlane;
        std::function<void(Program_Merge&)> signal;
        bool reprocessed;
    };
    const std::vector<Case> cases = {
        {"shot kill, shots", false, [](Program_Merge& m) { Q_EMIT m.signal_shot_killed(5, true); }, true},
        {"shot flip, shots", false, [](Program_Merge& m) { Q_EMIT m.signal_shot_polarity_flipped(5); }, true},
        {"shot kill, stations", true, [](Program_Merge& m) { Q_EMIT m.signal_shot_killed(5, true); }, false},
        {"station kill, stations", true, [](Program_Merge& m) { Q_EMIT m.signal_station_killed(7, false); }, true},
        {"station flip, stations", true, [](Program_Merge& m) { Q_EMIT m.signal_station_polarity_flipped(7); },
         true},
        {"station flip, shots", false, [](Program_Merge& m) { Q_EMIT m.signal_station_polarity_flipped(7); },
         false},
    };
    auto merge = squareMerge("StackKills");
    ShotReceiverStackWidget w(merge, nullptr, nullptr, nullptr);
    Viewport2D& view = *w.m_plot->m_viewport2D;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (c.stationPlane ? w.m_rbStations : w.m_rbShots)->setChecked(true);
        w.m_processedGather = std::make_shared<Gather>();
        // A zoomed view whose x window is a single value and whose y runs
        // downward.
        view.m_zoomed = true;
        view.m_viewX0 = view.m_viewX1 = 40.0;
        view.m_viewY0 = 900.0;
        view.m_viewY1 = 100.0;
        view.m_xLockMin = view.m_xLockMax = view.m_yLockMin = view.m_yLockMax = -1.0;
        c.signal(*merge);
        EXPECT_FALSE(view.m_xLocked);
        EXPECT_FALSE(view.m_yLocked);
        EXPECT_EQ(view.m_zoomed, !c.reprocessed);
        if (c.reprocessed) {
            EXPECT_DOUBLE_EQ(view.m_xLockMin, 40.0);
            EXPECT_DOUBLE_EQ(view.m_xLockMax, 40.0001);
            EXPECT_DOUBLE_EQ(view.m_yLockMin, 100.0);
            EXPECT_DOUBLE_EQ(view.m_yLockMax, 900.0);
        } else {
            EXPECT_EQ(view.m_xLockMin, -1.0);
        }
    }
    // Without a processed gather nothing is touched.
    w.m_rbShots->setChecked(true);
    w.m_processedGather.reset();
    view.m_zoomed = true;
    Q_EMIT merge->signal_shot_killed(5, true);
    EXPECT_TRUE(view.m_zoomed);
}

TEST(ShotReceiverStackWidget, UnkillMenuUnkillsEveryShotOrStation)
{
    auto merge = squareMerge("StackUnkill");
    for (const auto& t : {merge->shot_table(), merge->station_table()}) ASSERT_TRUE(Tarnwick::Test::flagsSet(*merge, t, Hdr::Killed, 1));
    ShotReceiverStackWidget w(merge, nullptr, nullptr, nullptr);
    const QList<QAction*> actions = w.m_btnKillStatus->menu()->actions();
    auto killedCount = [](const std::shared_ptr<const Table>& t) {
        int n = 0;
        const int32_t k = t->column_index("Killed", -1);
        for (int64_t r = 0; r < t->row_count(); ++r) n += t->getInt32(uint64_t(r), k);
        return n;
    };
    // The merge manager's unkill: asked first, the result said.
    Tarnwick::Test::ScriptedAskScope ask;
    ask.ask->yesNo = {true, true};
    actions[1]->trigger();
    EXPECT_EQ(killedCount(merge->shot_table()), 0);
    EXPECT_EQ(killedCount(merge->station_table()), 4);
    actions[2]->trigger();
    EXPECT_EQ(killedCount(merge->station_table()), 0);
    EXPECT_EQ(ask.ask->of("question").size(), 2u);
    EXPECT_EQ(ask.ask->boxes(), (std::vector<std::string>{"Unkill all shots / 4 shots unkilled.",
                                                          "Unkill all stations / 4 stations unkilled."}));

    // Without a merge the window still builds and its menu says so.
    ShotReceiverStackWidget bare(nullptr, nullptr, nullptr, tomoModel<TomoVNS>("A"));
    EXPECT_EQ(bare.m_leMaxUpdateDepthVNS->text(), "600");
    ask.ask->said.clear();
    for (QAction* a : bare.m_btnKillStatus->menu()->actions()) a->trigger();
    EXPECT_EQ(ask.ask->boxes(), (std::vector<std::string>{"Unkill all shots / No merge is open: nothing was done.",
                                                          "Unkill all stations / No merge is open: nothing was done."}));
}

TEST(ShotReceiverStackWidget, ClipStackPickHeadersZeroesPicksBeyondOneSecond)
{
    struct Case {
        const char* table;
        const char* column;
        std::vector<double> in, out;
    };
    const std::vector<Case> cases = {
        {"Shot", "Pick_CrossCorr", {-1200, 40, 1000}, {0, 40, 1000}},
        {"Station", "Pick_AmplitudeOnset", {-1000, 1000.5, -3}, {-1000, 0, -3}},
        {"Station", "Pick_Stack", {5000, -9999}, {0, 0}},
        // Columns that are not stack picks stay as they are.
        {"Shot", "Pick_User", {-1200}, {-1200}},
        {"Trace", "Pick_Stack", {2000}, {2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        auto g = gatherOf(c.table, c.column, c.in);
        EXPECT_FALSE(ShotReceiverStackWidget::clipStackPickHeaders(g));
        for (size_t i = 0; i < c.out.size(); ++i)
            EXPECT_DOUBLE_EQ(g->getHeader(int32_t(i), c.table, c.column), c.out[i]) << i;
    }
    EXPECT_FALSE(ShotReceiverStackWidget::clipStackPickHeaders(nullptr));
    EXPECT_FALSE(ShotReceiverStackWidget::clipStackPickHeaders(std::make_shared<Gather>()));
}

// ============================================================================
// Stack list, loading, grouping and hand picking over real stores
// ============================================================================

namespace {

Names listRows(QListWidget* list)
{
    Names rows;
    for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
    return rows;
}

std::vector<int64_t> shotIDs(const std::shared_ptr<Gather>& g)
{
    std::vector<int64_t> ids;
    for (int32_t i = 0; g && i < g->traceCount(); ++i) ids.push_back(int64_t(g->getHeader(i, "Shot", "ShotID")));
    return ids;
}

// The traces as a draw leaves them: shown, trace i at display position i.
void drawn(const std::shared_ptr<Gather>& g)
{
    for (int32_t i = 0; g && i < g->traceCount(); ++i) {
        g->getTrace(i, false)->m_displayed = true;
        g->getTrace(i, false)->m_displayPosition = i;
    }
}


}  // namespace

// Only folders with a description are listed; an old store is refused; the
// branches of a readable one fill the branch selector.
// The shot/station and the geometry stack windows, with every page of their
// option tabs and of the batch picking tabs, are readable on a large and on
// a small screen.
TEST(ShotReceiverStackWidget, ReadableOnLargeAndSmallScreens)
{
    StackWorld world("StackScreens", 6, 3);
    world.store("A", 2);
    std::vector<std::unique_ptr<ShotReceiverStackWidget>> windows;
    windows.push_back(openWindow(world));
    testing::internal::CaptureStdout();
    windows.push_back(std::make_unique<GeometryStackWidget>(world.merge, world.dt, nullptr, nullptr));
    testing::internal::GetCapturedStdout();
    for (auto& w : windows) {
        SCOPED_TRACE(w->objectName().toStdString());
        const auto check = [&](const std::string& page) {
            SCOPED_TRACE(page);
            for (const QSize& screen : {kLargeScreen, kSmallScreen}) {
                SCOPED_TRACE(screen.width());
                EXPECT_EQ(unreadableParts(*w, screen), std::vector<std::string>());
            }
            screenshot(*w, (w->objectName().toStdString() + "_" + page).c_str(), kSmallScreen.width(),
                       kSmallScreen.height());
        };
        for (int tab = 0; tab < w->m_tabs->count(); ++tab) {
            w->m_tabs->setCurrentIndex(tab);
            check(std::to_string(tab));
            if (!w->m_editTabs->isVisibleTo(w.get())) continue;
            for (int edit = 1; edit < w->m_editTabs->count(); ++edit) {
                w->m_editTabs->setCurrentIndex(edit);
                check(std::to_string(tab) + "_" + std::to_string(edit));
            }
            w->m_editTabs->setCurrentIndex(0);
        }
    }
}

TEST(ShotReceiverStackWidget, ListsAndOpensStores)
{
    StackWorld world("StackList", 6, 3);
    world.store("A", 2);
    world.store("b", 1);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(world.folder("C"))));
    auto d = fs.dataStore_read(VelmoraAppData::root_path_of(world.folder("b") + "/description"));
    d->value_set("Version", "999");
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(world.folder("b") + "/description"), d));

    ModalAnswers answers;
    auto w = openWindow(world);
    EXPECT_EQ(items(w->m_comboStack), (Names{"A", "b"}));
    ASSERT_NE(w->m_stackStore, nullptr);
    EXPECT_EQ(items(w->m_comboBranch), (Names{"Branch #1", "Branch #2"}));
    EXPECT_FALSE(w->m_branchFillGuard);
    EXPECT_EQ(w->m_comboGroupColumn->currentText(), "LineNumber");
    EXPECT_EQ(w->m_comboGroupSort->currentText(), "PointNumber");
    EXPECT_EQ(listRows(w->m_listWidget), (Names{"1", "2"}));
    EXPECT_EQ(shotIDs(w->m_processedGather), (std::vector<int64_t>{1, 2, 3}));

    // Finished jobs that arrive while the box is up reopen the store but add
    // no box.
    answers.then([&](QWidget* box) {
        auto record = std::make_shared<DataStore>();
        record->value_set("ClassName", "CreateShotStationStack");
        record->value_set("Merge_Name", world.merge->mergeName());
        record->value_set("VelmoraPath", world.merge->projectPath());
        writeRunSummary(*record);
        for (int i = 0; i < 5; ++i) w->handle_job_finished(record);
        ModalAnswers::accept()(box);
    });
    w->m_comboStack->setCurrentIndex(1);
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Cannot open stack");
    EXPECT_EQ(answers.m_seen[0].text, "Old version - no longer readable");
    EXPECT_EQ(w->m_stackStore, nullptr);
    EXPECT_TRUE(w->m_branchFillGuard);
    EXPECT_EQ(w->m_comboBranch->count(), 0);

    // Back to the readable store: reopened on its first branch.
    w->m_comboStack->setCurrentIndex(0);
    ASSERT_NE(w->m_stackStore, nullptr);
    EXPECT_EQ(w->branchNumber(), 1);
}

// A delay-time model lends its delay times and velocities to the branches
// that lack them, once; the second opening finds them stored.
TEST(ShotReceiverStackWidget, OpeningAddsTheModelsDelayTimesOnce)
{
    StackWorld world("StackDelayTimes", 6, 3);
    for (const auto& t : {world.dt->table_shot(), world.dt->table_station()}) {
        t->column_set_double("DelayTime_1", 12.0);
        t->column_set_double("Velocity_1", 2500.0);
        t->column_set_double("DelayTime_2", 20.0);  // no Velocity_2
    }
    world.store("A", 2);
    {
        auto w = openWindow(world);
        ASSERT_NE(w->m_stackStore, nullptr);
        for (bool station : {false, true}) {
            EXPECT_DOUBLE_EQ(cell(w->m_stackStore->storedTable(station, 1), 0, "DelayTime_1"), 12.0);
            EXPECT_DOUBLE_EQ(cell(w->m_stackStore->storedTable(station, 1), 0, "Velocity_1"), 2500.0);
            EXPECT_DOUBLE_EQ(cell(w->m_stackStore->storedTable(station, 2), 0, "DelayTime_2"), 20.0);
            EXPECT_FALSE(w->m_stackStore->storedTable(station, 2)->column_exists("DelayTime_1"));
            EXPECT_FALSE(w->m_stackStore->storedTable(station, 2)->column_exists("Velocity_2"));
        }
        // The joined table carries them into the loaded stacks.
        EXPECT_DOUBLE_EQ(w->m_processedGather->getHeader(0, "Shot", "DelayTime_1"), 12.0);
    }
    // New model values: the stored columns are not replaced again.
    world.dt->table_shot()->column_set_double("DelayTime_1", 99.0);
    auto again = openWindow(world);
    testing::internal::CaptureStdout();
    ShotStationStackManagerV2 reread(VelmoraAppData::root_path_of(world.folder("A")), world.merge);
    testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(cell(reread.shot_table(1), 0, "DelayTime_1"), 12.0);
    EXPECT_DOUBLE_EQ(cell(reread.station_table(2), 0, "DelayTime_2"), 20.0);
}

// Writes into the joined tables reach the branch table; the merge's tables
// stay as they were.
TEST(ShotReceiverStackWidget, JoinedTablesWriteThroughToTheBranch)
{
    StackWorld world("StackJoined", 6, 3);
    world.store("A", 1);
    auto w = openWindow(world);
    const std::shared_ptr<Table> joined = w->m_stackStore->branchTable(false, 1);
    const int32_t before = world.merge->shot_table()->column_count();
    joined->putDouble(2, joined->column_index("Pick_Stack", -1), 33.0);
    EXPECT_DOUBLE_EQ(cell(w->m_stackStore->storedTable(false, 1), 2, "Pick_Stack"), 33.0);
    EXPECT_TRUE(joined->column_exists("Easting"));
    EXPECT_FALSE(world.merge->shot_table()->column_exists("Pick_Stack"));
    EXPECT_EQ(world.merge->shot_table()->column_count(), before);
}

// "Min StackFold" is read clamped and written back; the fold is rounded;
// loaded picks beyond one second show as 0.
TEST(ShotReceiverStackWidget, MinimumFoldAndPickClipOfLoadedStacks)
{
    StackWorld world("StackFold", 6, 3);
    world.store("A", 1);
    auto w = openWindow(world);
    const std::shared_ptr<Table> shots = w->m_stackStore->storedTable(false, 1);
    const int32_t fold = shots->column_index("StackFold", -1);
    const int32_t pick = shots->column_index("Pick_Stack", -1);
    const std::vector<double> folds = {19.4, 19.6, 0.0};
    const std::vector<double> picks = {1200.0, -1001.0, 1000.0};
    for (int r = 0; r < 3; ++r) {
        shots->putDouble(uint64_t(r), fold, folds[size_t(r)]);
        shots->putDouble(uint64_t(r), pick, picks[size_t(r)]);
    }
    struct Case {
        const char* typed;
        const char* shown;
        std::vector<int64_t> kept;
    };
    for (const Case& c : {Case{"abc", "1", {1, 2}}, Case{"-5", "0", {1, 2, 3}}, Case{"20", "20", {2}},
                          Case{"20000000", "10000000", {}}}) {
        SCOPED_TRACE(c.typed);
        w->m_leMinStackFold->setText(c.typed);
        w->loadGather();
        EXPECT_EQ(w->m_leMinStackFold->text(), c.shown);
        EXPECT_EQ(shotIDs(w->m_processedGather), c.kept);
    }
    w->m_leMinStackFold->setText("0");
    w->loadGather();
    ASSERT_EQ(w->m_processedGather->traceCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(w->m_processedGather->getHeader(i, "Shot", "Pick_Stack"), i == 2 ? 1000.0 : 0.0) << i;
    // The stack gather itself is never changed by the processing.
    EXPECT_EQ(w->m_stackGather->traceCount(), 3);
    // A store's tables keep picks within 800 ms when reset.
    ShotReceiverStackWidget::resetPicks_table(shots);
    EXPECT_DOUBLE_EQ(cell(shots, 2, "Pick_Stack"), 0.0);
    shots->putDouble(0, pick, -800.0);
    ShotReceiverStackWidget::resetPicks_table(shots);
    EXPECT_DOUBLE_EQ(cell(shots, 0, "Pick_Stack"), -800.0);
    ShotReceiverStackWidget::resetPicks_table(nullptr);
    save(*w, "stack_window_loaded");
}

// The three grouping methods build their lists; a missing group column
// gives an empty list without a report; "Counts?" comes once per build.
TEST(ShotReceiverStackWidget, GroupListsOfTheThreeMethods)
{
    StackWorld world("StackGroups", 250, 100);
    world.store("A", 1);
    ModalAnswers answers;
    auto w = openWindow(world);
    ASSERT_NE(w->m_stackStore, nullptr);

    // By count: G read clamped, the last row may pass the row count.
    w->m_leGroupCount->setText("100");
    w->m_comboGroupMethod->setCurrentIndex(1);
    EXPECT_EQ(listRows(w->m_listWidget), (Names{"1 - 100", "101 - 200", "201 - 300"}));
    EXPECT_EQ(w->m_listWidget->currentRow(), 0);
    EXPECT_EQ(w->m_processedGather->traceCount(), 100);
    EXPECT_TRUE(w->m_leGroupCount->isEnabled());
    EXPECT_FALSE(w->m_leGuideLineRadius->isEnabled());
    // The list limits G to 2000000; loading the group then to 200000.
    // The count is read as its check reads it (100 for a text that does not
    // read, at least 10) and the field keeps what was typed, for the pickers
    // to refuse.
    struct Count {
        const char* typed;
        int rows;
    };
    for (const Count& c : {Count{"abc", 3}, Count{"5", 25}, Count{"3000000", 1}}) {
        SCOPED_TRACE(c.typed);
        w->m_leGroupCount->setText(c.typed);
        w->m_busy = true;  // as while the list is built
        w->m_listWidget->clear();
        w->listCountGroups();
        w->m_busy = false;
        EXPECT_EQ(w->m_leGroupCount->text(), c.typed);
        EXPECT_EQ(w->m_listWidget->count(), c.rows);
        w->handleGroupMethod();
        EXPECT_EQ(w->m_leGroupCount->text(), c.typed);
        EXPECT_EQ(w->m_listWidget->count(), c.rows);
    }

    // By column: the distinct values, ascending.
    ASSERT_TRUE(world.merge->columns_write(world.merge->shot_table(), {"LineNumber"}, [](Table& shots) {
        const int32_t line = shots.column_index("LineNumber", -1);
        for (int64_t r = 0; r < shots.row_count(); ++r) shots.putInt32(uint64_t(r), line, r % 3 == 1 ? 10 : 12);
    }));
    w->m_comboGroupMethod->setCurrentIndex(0);
    EXPECT_EQ(listRows(w->m_listWidget), (Names{"10", "12"}));
    EXPECT_FALSE(w->m_leGroupCount->isEnabled());
    {
        Reports reports;
        w->m_comboGroupColumn->setStrings({"NoSuchColumn"});
        w->handleGroupMethod();
        EXPECT_EQ(w->m_listWidget->count(), 0);
        EXPECT_TRUE(reports.messages().empty());
    }
    {
        // A list out of step with its keys: one "Counts?" per build, the
        // group still loads; a row past the keys is a "Bad row" per action.
        w->m_comboGroupColumn->setStrings({"LineNumber"});
        w->handleGroupMethod();
        Reports reports;
        w->m_listWidget->addItem("stray");
        w->loadGather();
        w->loadGather();
        EXPECT_EQ(reports.messages(), (Names{"Counts?"}));
        EXPECT_EQ(reports.lines().size(), 1u);
        EXPECT_NE(reports.lines()[0].find("qt/Refraction/shotreceiverstackwidget"), std::string::npos);
        w->m_listWidget->setCurrentRow(2);
        w->loadGather();
        EXPECT_EQ(reports.messages(), (Names{"Counts?", "Bad row", "Bad row"}));
    }

    // Guide line without a line: the instructions.
    answers.m_seen.clear();
    w->m_comboGroupMethod->setCurrentIndex(2);
    QApplication::processEvents();
    EXPECT_EQ(listRows(w->m_listWidget), (Names{"Guide line instructions"}));
    ASSERT_FALSE(answers.m_seen.empty());
    EXPECT_EQ(answers.m_seen.back().title, "Guide line picking");
    EXPECT_EQ(answers.m_seen.back().text, "Define a guide line by left-clicking and dragging\non the map at right");
    EXPECT_TRUE(w->m_leGuideLineRadius->isEnabled());
}

// A map drag sets the guide line whatever the method; the arrow keys then
// shift it sideways by half the clamped radius, the row unchanged.
TEST(ShotReceiverStackWidget, GuideLineFromTheMapAndItsKeys)
{
    StackWorld world("StackGuide", 20, 5);
    world.store("A", 1);
    ModalAnswers answers;
    auto w = openWindow(world);
    LineDragUIH& drag = *w->m_mapLineDrag;
    auto dragTo = [&](int pixels, double x2) {
        drag.Dragging = false;
        drag.m_startScreenX = 0;
        drag.m_endScreenX = pixels;
        drag.Click = pixels < 12;
        drag.m_startWorldX = 0.0;
        drag.m_startWorldY = 0.0;
        drag.m_endWorldX = x2;
        drag.m_endWorldY = 0.0;
        w->handleLineDrag_Map(&drag);
    };
    dragTo(11, 500.0);
    EXPECT_EQ(w->m_guideLine, nullptr);
    dragTo(12, 1900.0);
    ASSERT_NE(w->m_guideLine, nullptr);
    QApplication::processEvents();
    ASSERT_FALSE(answers.m_seen.empty());
    EXPECT_EQ(answers.m_seen.back().text,
              "Move the line using the left/right arrow keys,\nin addition to the standard group/gather navigation keys");

    w->m_comboGroupMethod->setCurrentIndex(2);
    ASSERT_NE(w->m_processedGather, nullptr);
    w->m_leGuideLineRadius->setText("abc");
    struct Step {
        int key;
        double y;  // the line's y after the key (positive s moves it left of its direction)
    };
    for (const Step& s : {Step{Qt::Key_Right, -100.0}, Step{Qt::Key_Left, 0.0}, Step{Qt::Key_Space, -100.0}}) {
        w->m_keyClick->Key = s.key;
        w->handleKeyClick(w->m_keyClick.get());
        EXPECT_EQ(w->m_leGuideLineRadius->text(), "200");
        EXPECT_NEAR(w->m_guideLine->y1, s.y, 1e-9) << s.key;
        EXPECT_NEAR(w->m_guideLine->y2, s.y, 1e-9) << s.key;
        EXPECT_EQ(w->m_listWidget->currentRow(), -1);
    }
}

// Navigation keys, Escape, kills and the drag dialog act on the trace under
// the cursor of the plane shown; map clicks choose the clicked shot's group.
TEST(ShotReceiverStackWidget, KeysAndMapClicksOnTheStackGather)
{
    StackWorld world("StackKeys", 250, 20);
    world.store("A", 1);
    ModalAnswers answers;
    auto w = openWindow(world);
    ASSERT_EQ(w->m_listWidget->count(), 13);
    // Next and prior group, stopping at the ends.
    struct Nav {
        int key;
        int row;
    };
    for (const Nav& n : {Nav{Qt::Key_Left, 0}, Nav{Qt::Key_Right, 1}, Nav{Qt::Key_Space, 2}, Nav{Qt::Key_Down, 1}}) {
        w->m_keyClick->Key = n.key;
        w->handleKeyClick(w->m_keyClick.get());
        EXPECT_EQ(w->m_listWidget->currentRow(), n.row) << n.key;
    }
    EXPECT_EQ(shotIDs(w->m_processedGather).front(), 21);
    w->m_listWidget->setCurrentRow(12);
    w->m_keyClick->Key = Qt::Key_Right;
    w->handleKeyClick(w->m_keyClick.get());
    EXPECT_EQ(w->m_listWidget->currentRow(), 12);

    // The trace of shot 17 (group row 0, position 16).
    w->m_listWidget->setCurrentRow(0);
    const int32_t at17 = 16;
    ASSERT_EQ(shotIDs(w->m_processedGather)[at17], 17);
    drawn(w->m_processedGather);
    const double x17 = at17;
    std::vector<std::pair<std::string, int64_t>> selected;
    QObject::connect(world.merge.get(), &Program_Merge::ipc_selectShot,
                     [&](std::string merge, int64_t id) { selected.emplace_back(merge, id); });
    w->m_keyClick->Key = Qt::Key_Escape;
    w->m_keyClick->WorldX = x17;
    w->handleKeyClick(w->m_keyClick.get());
    EXPECT_EQ(selected, (std::vector<std::pair<std::string, int64_t>>{{"StackKeys", 17}}));
    EXPECT_EQ(w->m_processedGather->m_currentTrace, at17);

    // The cursor broadcast sends shot 17's position.
    QSignalSpy moved(&Messenger::instance(), &Messenger::ipc_mouseMove_XY);
    w->m_mouseMove->WorldX = x17;
    w->handleMouseMove(w->m_mouseMove.get());
    ASSERT_EQ(moved.count(), 1);
    EXPECT_DOUBLE_EQ(moved[0][0].toDouble(), 1600.0);
    EXPECT_DOUBLE_EQ(moved[0][1].toDouble(), 80.0);

    // The drag dialog needs a gather of four traces; the merge has none.
    w->m_hotKeys->m_keyCombos[Qt::Key_D - Qt::Key_A]->selectText("Open dragger dialog");
    w->m_keyClick->Key = Qt::Key_D;
    w->handleKeyClick(w->m_keyClick.get());
    QApplication::processEvents();
    ASSERT_FALSE(answers.m_seen.empty());
    EXPECT_EQ(answers.m_seen.back().title, "Cannot open drag dialog");
    EXPECT_EQ(answers.m_seen.back().text, "Failed to load gather");

    // Map click: the group holding the clicked shot.
    w->m_leGroupCount->setText("100");
    w->m_comboGroupMethod->setCurrentIndex(1);
    const std::shared_ptr<const Table> shots = world.merge->shot_table();
    w->m_mapClick->WorldX = 100.0 * 215;
    w->m_mapClick->WorldY = 5.0 * 215;
    w->handleMouseClick_Map(w->m_mapClick.get());
    EXPECT_EQ(w->m_listWidget->currentRow(), 2);
    w->m_comboGroupMethod->setCurrentIndex(0);
    w->handleMouseClick_Map(w->m_mapClick.get());
    EXPECT_EQ(w->m_listWidget->item(w->m_listWidget->currentRow())->text(), "11");

    // "Kill shot/station" on the station plane kills the station.
    w->m_rbStations->setChecked(true);
    w->handlePlane();
    ASSERT_NE(w->m_processedGather, nullptr);
    w->m_hotKeys->m_keyCombos[Qt::Key_K - Qt::Key_A]->selectText("Kill shot/station");
    w->m_keyClick->Key = Qt::Key_K;
    drawn(w->m_processedGather);
    w->m_keyClick->WorldX = 1;
    const int64_t station = int64_t(w->m_processedGather->getHeader(1, "Station", "StationID"));
    w->handleKeyClick(w->m_keyClick.get());
    const std::shared_ptr<const Table> stations = world.merge->station_table();
    EXPECT_EQ(stations->getInt32(uint64_t(stations->getRow(station)), stations->column_index("Killed", -1)), 1);
    EXPECT_EQ(shots->column_index("Killed", -1) < 0 ? 0 : shots->getInt32(1, shots->column_index("Killed", -1)), 0);
}

// A hand pick reaches the branch table at the trace's shot, clipped, and
// marks the picks modified.
TEST(ShotReceiverStackWidget, HandPicksReachTheBranchTable)
{
    StackWorld world("StackPicks", 20, 20);
    world.store("A", 1);
    auto w = openWindow(world);
    ASSERT_NE(w->m_processedGather, nullptr);
    for (double picked : {35.0, 1500.0}) {
        SCOPED_TRACE(picked);
        w->m_picksModified = false;
        w->m_processedGather->getTrace(4, false)->setHeader(w->m_processedGather->headerIndex("Shot", "Pick_Stack"), picked);
        w->handleMouseClick(w->m_mouseClick.get());
        EXPECT_TRUE(w->m_picksModified);
        const double stored = picked > 1000 ? 0.0 : picked;
        EXPECT_DOUBLE_EQ(cell(w->m_stackStore->storedTable(false, 1), 4, "Pick_Stack"), stored);
        EXPECT_DOUBLE_EQ(w->m_processedGather->getHeader(4, "Shot", "Pick_Stack"), stored);
        EXPECT_DOUBLE_EQ(w->m_stackGather->getHeader(4, "Shot", "Pick_Stack"), stored);
    }
}

// ============================================================================
// New stacks
// ============================================================================

namespace {

// A VNS model "V" in a folder of its own under the merge.
std::shared_ptr<TomoVNS> vnsModelIn(const StackWorld& world)
{
    const RootPath folder = world.merge->path_delayTime("V_vns");
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(folder));
    testing::internal::CaptureStdout();
    auto m = std::make_shared<TomoVNS>(folder, world.merge->shot_table(), world.merge->station_table());
    testing::internal::GetCapturedStdout();
    m->m_name = "V";
    return m;
}

// Refractor 1 in use in the model's branch set.
void useRefractorOne(Model_DT& model)
{
    auto branch = std::make_shared<Branch>();
    auto location = std::make_shared<BranchLocation>(0.0, 0.0);
    location->m_flags->set(1, true);
    branch->m_list.push_back(location);
    testing::internal::CaptureStdout();
    model.branch_set(branch);
    testing::internal::GetCapturedStdout();
}

}  // namespace

// The dialog offers the stored values and defaults; OK stores them in the
// merge description and launches that record as the stack job.
TEST(ShotReceiverStackWidget, NewStackDialogStoresAndLaunchesTheJob)
{
    StackWorld world("StackNew", 6, 3);
    auto vns = vnsModelIn(world);
    testing::internal::CaptureStdout();
    ShotReceiverStackWidget w(world.merge, nullptr, nullptr, vns);
    testing::internal::GetCapturedStdout();
    LaunchRecorder launches;
    ModalAnswers answers;
    std::map<std::string, QString> shown;
    bool sampleEnabled = true, note = false;
    int streamItems = -1;
    answers.then(ModalAnswers::accept([&](WidgetDialog* d) {
        for (const char* label : {"Stack version name", "Minimum time", "Maximum time", "Sample interval",
                                  "Thread count", "Trace decimation", "Minimum offset", "Maximum offset"})
            if (auto* e = labeledControl<QLineEdit>(d, label)) shown[label] = e->text();
        sampleEnabled = labeledControl<QLineEdit>(d, "Sample interval")->isEnabled();
        for (QLabel* l : d->findChildren<QLabel*>())
            note |= l->text().contains("NOTE - the program will apply the model solution!") &&
                    l->text().contains("red");
        if (auto* editor = d->findChild<StreamEditorWidget*>()) streamItems = editor->m_sequence->count();
        setLabeledText(d, "Stack version name", "S1");
        setLabeledText(d, "Thread count", "3");
        d->grab().save(QString::fromStdString(std::string(std::getenv("VELMORA_SCREENSHOT_DIR")
                                                               ? std::getenv("VELMORA_SCREENSHOT_DIR")
                                                               : "/tmp") +
                                              "/stack_new_dialog.png"));
    }));
    testing::internal::CaptureStdout();
    w.generateNewStacks();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Create new stack") << "titled as the button that opens it";
    const std::map<std::string, QString> expected = {
        {"Stack version name", ""}, {"Minimum time", "-300"},   {"Maximum time", "300"},  {"Sample interval", "4"},
        {"Thread count", "8"},      {"Trace decimation", "1"}, {"Minimum offset", "1000"}, {"Maximum offset", "6000"}};
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(sampleEnabled);
    EXPECT_TRUE(note);
    EXPECT_EQ(streamItems, 1);
    EXPECT_NE(out.find("ShotReceiverStackWidget::generateNewStacks() fullpath " +
                       vns->folder().child("ShotStationStacks", "S1").text()),
              std::string::npos);

    // Stored in the description file, without the job's class name.
    auto description =
        VelmoraFileSystem::instance().dataStore_read(world.merge->path_description());
    ASSERT_TRUE(description->tree_exists("ShotSttionStackOptions"));
    auto stored = description->tree_get("ShotSttionStackOptions");
    EXPECT_EQ(stored->value_get("leName", ""), "S1");
    EXPECT_EQ(stored->value_get("leThreads", ""), "3");
    EXPECT_EQ(stored->value_get("leMaxOff", ""), "6000");
    EXPECT_EQ(stored->value_get("ModelType", ""), "VNS");
    EXPECT_FALSE(stored->value_exists("ClassName"));

    const std::vector<Launch> started = launches.take(1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].argument(), "SingleCPU");
    ASSERT_NE(started[0].record, nullptr);
    const std::shared_ptr<DataStore>& job = started[0].record;
    EXPECT_EQ(job->value_get("ClassName", ""), "CreateShotStationStack");
    EXPECT_EQ(job->value_get("ModelType", ""), "VNS");
    EXPECT_EQ(job->value_get("ModelName", ""), "V");
    EXPECT_EQ(job->value_get("Merge_Name", ""), "StackNew");
    EXPECT_EQ(job->value_get("leMinTime", ""), "-300");
    EXPECT_TRUE(job->value_exists("User"));
    EXPECT_TRUE(job->buffer_exists("Stream"));

    // The next dialog shows the values of that run, the name empty again.
    QString threads, name = "x";
    answers.then([&](QWidget* d) {
        threads = labeledControl<QLineEdit>(d, "Thread count")->text();
        name = labeledControl<QLineEdit>(d, "Stack version name")->text();
        ModalAnswers::reject()(d);
    });
    w.generateNewStacks();
    EXPECT_EQ(threads, "3");
    EXPECT_EQ(name, "");
}

// A number refused on a panel of the dialog's stream keeps the dialog (the
// box titled with the field) and writes and starts nothing.
TEST(ShotReceiverStackWidget, NewStackRefusesANumberOfItsStream)
{
    StackWorld world("StackStreamRefused", 6, 3);
    auto vns = vnsModelIn(world);
    testing::internal::CaptureStdout();
    ShotReceiverStackWidget w(world.merge, nullptr, nullptr, vns);
    testing::internal::GetCapturedStdout();
    world.merge->dataStore()->tree_get("ShotSttionStackOptions")->value_set("leName", "before");
    LaunchRecorder launches;
    ModalAnswers answers;
    bool stayed = false;
    answers.then([&](QWidget* dialog) {
        auto* d = qobject_cast<WidgetDialog*>(dialog);
        ASSERT_TRUE(d);
        setLabeledText(d, "Stack version name", "S2");
        auto* editor = d->findChild<StreamEditorWidget*>();
        ASSERT_TRUE(editor);
        ASSERT_TRUE(editor->addItemByClassName("StreamItem_UI_AGC", false));
        QWidget* panel = editor->m_sequence->m_items.back()->editorWidget();
        ASSERT_TRUE(panel);
        labeledControl<QLineEdit>(panel, "Window (ms)")->setText("abc");
        d->handleAccept();
        stayed = !d->m_accepted;
        d->handleCancel();
    });
    testing::internal::CaptureStdout();
    w.generateNewStacks();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(stayed);
    ASSERT_EQ(answers.m_seen.size(), 2u);
    EXPECT_EQ(answers.m_seen[1].title, "Window (ms)");
    EXPECT_EQ(world.merge->dataStore()->tree_get("ShotSttionStackOptions")->value_get("leName", ""), "before");
    EXPECT_TRUE(launches.take(1, 300).empty());
    EXPECT_FALSE(
        VelmoraFileSystem::instance().dir_exists(vns->path_ShotStationStacks().child("S2")));
}

// A number of the dialog that the stack job cannot take is refused under
// its field with the job's range, and the dialog stays: nothing is stored
// or started.
TEST(ShotReceiverStackWidget, NewStackRefusesANumberTheJobCannotTake)
{
    StackWorld world("StackFieldRefused", 6, 3);
    auto vns = vnsModelIn(world);
    testing::internal::CaptureStdout();
    ShotReceiverStackWidget w(world.merge, nullptr, nullptr, vns);
    testing::internal::GetCapturedStdout();
    world.merge->dataStore()->tree_get("ShotSttionStackOptions")->value_set("leName", "before");
    const struct {
        const char* field;
        const char* typed;
        const char* said;
    } cases[] = {
        {"Thread count", "1", "\"Thread count\" takes a whole number from 2 to 32."},
        {"Minimum time", "abc", "\"Minimum time\": \"abc\" does not fit: it takes a number from -4000 to 0."},
        {"Maximum time", "5000", "\"Maximum time\" takes a number from 0 to 4000."},
        {"Trace decimation", "0x10", "\"Trace decimation\": \"0x10\" does not fit: it takes a whole number from 1 to 100."},
        {"Maximum offset", "", "\"Maximum offset\" is empty: it takes a number from 0 to 1000000."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        LaunchRecorder launches;
        ModalAnswers answers;
        bool stayed = false;
        answers.then([&](QWidget* dialog) {
            auto* d = qobject_cast<WidgetDialog*>(dialog);
            ASSERT_TRUE(d);
            setLabeledText(d, "Stack version name", "S3");
            setLabeledText(d, c.field, c.typed);
            d->handleAccept();
            stayed = !d->m_accepted;
            d->handleCancel();
        });
        testing::internal::CaptureStdout();
        w.generateNewStacks();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(stayed);
        ASSERT_EQ(answers.m_seen.size(), 2u);
        EXPECT_EQ(answers.m_seen[1].title, c.field);
        EXPECT_EQ(answers.m_seen[1].text.toStdString(), c.said);
        EXPECT_EQ(world.merge->dataStore()->tree_get("ShotSttionStackOptions")->value_get("leName", ""), "before");
        EXPECT_TRUE(launches.take(1, 300).empty());
    }
}

// Every refusal shows one box and writes and starts nothing.
TEST(ShotReceiverStackWidget, NewStackRefusals)
{
    StackWorld world("StackRefused", 6, 3);
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ShotReceiverStackWidget>()> window;
        const char* typed;  // null: no dialog
        const char* title;
        const char* text;
    };
    auto dtWindow = [&](bool refractor, bool columns) {
        testing::internal::CaptureStdout();
        auto dt = std::make_shared<Model_DT>(world.merge->shot_table(), world.merge->station_table(),
                                             world.merge->model_grid(), std::make_shared<Branch>());
        testing::internal::GetCapturedStdout();
        if (refractor) useRefractorOne(*dt);
        if (columns)
            for (const auto& t : {dt->table_shot(), dt->table_station()})
                for (const char* c : {"DelayTime_1", "Velocity_1"}) t->column_set_double(c, 1.0);
        testing::internal::CaptureStdout();
        auto w = std::make_shared<ShotReceiverStackWidget>(world.merge, dt, nullptr, nullptr);
        testing::internal::GetCapturedStdout();
        return w;
    };
    auto vnsWindow = [&] {
        auto vns = vnsModelIn(world);
        testing::internal::CaptureStdout();
        auto w = std::make_shared<ShotReceiverStackWidget>(world.merge, nullptr, nullptr, vns);
        testing::internal::GetCapturedStdout();
        return w;
    };
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(
        vnsModelIn(world)->path_ShotStationStacks().child("Taken")));
    const std::vector<Case> cases = {
        {"no refractor", [&] { return dtWindow(false, false); }, nullptr, "Cannot stack", "Branch not valid"},
        {"no delay times", [&] { return dtWindow(true, false); }, nullptr, "Cannot stack",
         "Velocity and/or delay times not set"},
        {"no model",
         [&] {
             testing::internal::CaptureStdout();
             auto w = std::make_shared<ShotReceiverStackWidget>(world.merge, nullptr, nullptr, nullptr);
             testing::internal::GetCapturedStdout();
             return w;
         },
         nullptr, "Cannot create stack", "Stacking requires a valid model (DT,VNS,AANS)"},
        {"taken", vnsWindow, "Taken", "Cannot create stack", "Stack with that name already exists"},
        {"empty", vnsWindow, "", "Cannot create stack", "Stack with that name already exists"},
        {"slash", vnsWindow, "a/b", "Cannot create stack", "Stack name not valid: Names may not contain / \\ : or control characters"},
        {"dot dot", vnsWindow, "..", "Cannot create stack", "Stack name not valid: Names may not start with a dot"},
        {"control", vnsWindow, "S\t1", "Cannot create stack", "Stack name not valid: Names may not contain / \\ : or control characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.merge->dataStore()->tree_get("ShotSttionStackOptions")->value_set("leName", "before");
        std::shared_ptr<ShotReceiverStackWidget> w = c.window();
        LaunchRecorder launches;
        ModalAnswers answers;
        if (c.typed) {
            const QString typed = QString::fromUtf8(c.typed);
            answers.ok([typed](QWidget* d) { setLabeledText(d, "Stack version name", typed); });
        }
        answers.ok();
        testing::internal::CaptureStdout();
        w->generateNewStacks();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(answers.m_seen.size(), c.typed ? 2u : 1u);
        EXPECT_EQ(answers.m_seen.back().title.toStdString(), c.title);
        EXPECT_EQ(answers.m_seen.back().text.toStdString(), c.text);
        EXPECT_EQ(world.merge->dataStore()->tree_get("ShotSttionStackOptions")->value_get("leName", ""), "before");
        EXPECT_TRUE(launches.take(1, 300).empty());
    }
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(
        vnsModelIn(world)->path_ShotStationStacks().child("a")));
}
