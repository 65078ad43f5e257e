#include "qt/Refraction/shotreceiverstackwidget.h"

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
#include "tests/qt/MergeManager/merge_window_testing.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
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
    auto m = std::make_shared<M>("/nonexistent/tomo", nullptr, nullptr);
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
    EXPECT_EQ(w.m_tabs->widget(4), w.m_hotKeys);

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
    EXPECT_EQ(w.m_streamEditor->m_path, merge->path_streamFile("ShotStationStackPicker"));
    EXPECT_NE(w.m_streamEditor->m_path.find("/Streams/ShotStationStackPicker.stream"), std::string::npos);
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
    for (const auto& t : {merge->shot_table(), merge->station_table()})
        t->column_set_int32("Killed", 1);
    ShotReceiverStackWidget w(merge, nullptr, nullptr, nullptr);
    const QList<QAction*> actions = w.m_btnKillStatus->menu()->actions();
    auto killedCount = [](const std::shared_ptr<Table>& t) {
        int n = 0;
        const int32_t k = t->column_index("Killed", -1);
        for (int64_t r = 0; r < t->row_count(); ++r) n += t->getInt32(uint64_t(r), k);
        return n;
    };
    actions[1]->trigger();
    EXPECT_EQ(killedCount(merge->shot_table()), 0);
    EXPECT_EQ(killedCount(merge->station_table()), 4);
    actions[2]->trigger();
    EXPECT_EQ(killedCount(merge->station_table()), 0);

    // Without a merge the window still builds and its menu does nothing.
    ShotReceiverStackWidget bare(nullptr, nullptr, nullptr, tomoModel<TomoVNS>("A"));
    EXPECT_EQ(bare.m_leMaxUpdateDepthVNS->text(), "600");
    for (QAction* a : bare.m_btnKillStatus->menu()->actions()) a->trigger();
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
