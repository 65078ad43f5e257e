#include "qt/Refraction/shotreceiverstackwidget.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Refraction/shotreceiverstackwidget_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

struct AskScope {
    AskScope() : ask(std::make_shared<ScriptedAsk>()) { AskUser::install(ask); }
    ~AskScope() { AskUser::install(nullptr); }
    std::shared_ptr<ScriptedAsk> ask;
};

// A stack table of the rows (id, stack delay time, pick).
std::shared_ptr<Table> stackRows(const char* name, const std::vector<std::tuple<int64_t, double, double>>& rows)
{
    auto t = std::make_shared<Table>(name, int64_t(rows.size()));
    const int32_t id = t->column_add(t->id_column_name(), ColumnType::Int32);
    const int32_t dt = t->column_add("DelayTime_1", ColumnType::Double);
    const int32_t pick = t->column_add("Pick_Stack", ColumnType::Double);
    for (size_t r = 0; r < rows.size(); ++r) {
        t->putInt32(r, id, int32_t(std::get<0>(rows[r])));
        t->putDouble(r, dt, std::get<1>(rows[r]));
        t->putDouble(r, pick, std::get<2>(rows[r]));
    }
    return t;
}

void fillColumn(const std::shared_ptr<Table>& t, const std::string& name, double value)
{
    const int32_t c = t->column_index(name, -1) >= 0 ? t->column_index(name, -1) : t->column_add(name, ColumnType::Double);
    for (int64_t r = 0; r < t->row_count(); ++r) t->putDouble(uint64_t(r), c, value);
}

}  // namespace

// Model DT = stack DT + 0.01 x percent x pick, within the pick and result
// limits; IDs the model lacks are skipped without a report; the column is
// saved, the signal emitted and the message shown.
TEST(ShotReceiverStackWidgetUpdates, DelayTimeUpdateFromStackPicks)
{
    struct Case {
        const char* percent;
        const char* shown;
        double firstShot;
    };
    for (const Case& c : {Case{"50", "50", 105.0}, Case{"5", "5", 100.5}}) {
        SCOPED_TRACE(c.percent);
        StackWorld world(std::string("StackDTUpdate") + c.shown, 6, 3);
        world.store("A", 1);
        fillColumn(world.dt->table_shot(), "DelayTime_1", 77.0);
        fillColumn(world.dt->table_station(), "DelayTime_1", 77.0);
        auto w = openWindow(world);
        auto store = std::make_shared<RecordingStore>();
        store->shots[1] = stackRows("Shot", {{1, 100.0, 10.0},
                                             {2, 100.0, 2500.0},
                                             {3, 100.0, 0.0},
                                             {4, 0.5, 0.0},
                                             {99, 100.0, 10.0},
                                             {5, 100.0, -198.0}});
        store->stations[1] = stackRows("Station", {{1001, 50.0, 20.0}, {98, 50.0, 20.0}});
        w->m_stackStore = store;
        w->m_leUpdatePercentDT->setText(c.percent);
        AskScope ask;
        QSignalSpy updated(w.get(), &ShotReceiverStackWidget::modelUpdated);
        ErrorReporter::instance().resetCount();
        testing::internal::CaptureStdout();
        w->updateModelDelayTimes();
        const std::string out = testing::internal::GetCapturedStdout();

        EXPECT_EQ(w->m_leUpdatePercentDT->text(), c.shown);
        EXPECT_EQ(ErrorReporter::instance().errorCount(), 0);
        EXPECT_EQ(updated.count(), 1);
        EXPECT_EQ(ask.ask->boxes(),
                  (std::vector<std::string>{"Model updated / Model delay times updated for branch 1"}));
        const std::shared_ptr<Table> shots = world.dt->table_shot();
        const double scale = 0.01 * std::atof(c.shown);
        const std::vector<double> expected = {c.firstShot, 100.0, 100.0, 77.0, 100.0 - scale * 198.0, 77.0};
        for (size_t r = 0; r < expected.size(); ++r) {
            const double want = expected[r] > 1.0 ? expected[r] : 77.0;
            EXPECT_DOUBLE_EQ(cell(shots, int64_t(r), "DelayTime_1"), want) << r;
        }
        EXPECT_DOUBLE_EQ(cell(world.dt->table_station(), 0, "DelayTime_1"), 50.0 + scale * 20.0);
        EXPECT_NE(out.find(" r 0 colName DelayTime_1 inputDelayTime 100 pick 10 outputDelayTime"), std::string::npos);

        // On disk: the model reopened from its folder has the new column.
        testing::internal::CaptureStdout();
        Model_DT reopened(world.dt->folder(), world.merge->shot_table(), world.merge->station_table());
        testing::internal::GetCapturedStdout();
        EXPECT_DOUBLE_EQ(cell(reopened.table_shot(), 0, "DelayTime_1"), c.firstShot);
    }
}

// A model table without the branch's delay-time column: that half does
// nothing, the save, signal and message follow all the same.
TEST(ShotReceiverStackWidgetUpdates, DelayTimeUpdateWithoutTheModelColumn)
{
    StackWorld world("StackDTNoColumn", 6, 3);
    world.store("A", 1);
    fillColumn(world.dt->table_station(), "DelayTime_1", 77.0);
    auto w = openWindow(world);
    auto store = std::make_shared<RecordingStore>();
    store->shots[1] = stackRows("Shot", {{1, 100.0, 10.0}});
    store->stations[1] = stackRows("Station", {{1001, 50.0, 20.0}});
    w->m_stackStore = store;
    AskScope ask;
    QSignalSpy updated(w.get(), &ShotReceiverStackWidget::modelUpdated);
    testing::internal::CaptureStdout();
    w->updateModelDelayTimes();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(world.dt->table_shot()->column_exists("DelayTime_1"));
    EXPECT_DOUBLE_EQ(cell(world.dt->table_station(), 0, "DelayTime_1"), 60.0);
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(ask.ask->boxes().size(), 1u);
}

namespace {

// A grid over the StackWorld geometry (shots at Easting 0 .. 500).
std::shared_ptr<ModelGrid> worldGrid()
{
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(-100.0, -100.0, 100.0, 0.0, 8, 3);
    return grid;
}

std::shared_ptr<AANS_Model> aansIn(const StackWorld& world, const std::string& name)
{
    testing::internal::CaptureStdout();
    auto m = std::make_shared<AANS_Model>(world.merge, name, world.merge->shot_table(), world.merge->station_table(),
                                          worldGrid(), 11, 100.0, 10.0, false, RootPath());
    VELMORA_SETUP(m->save());
    testing::internal::GetCapturedStdout();
    return m;
}

std::shared_ptr<TomoVNS> vnsIn(const StackWorld& world, const std::string& name)
{
    auto depths = std::make_shared<Array_Float_1D>(5);
    for (int32_t k = 0; k < 5; ++k) depths->m_data[k] = 10.0f * k;
    testing::internal::CaptureStdout();
    auto m = std::make_shared<TomoVNS>(false, world.merge->path_VNS().child(name), name, world.merge->shot_table(),
                                       world.merge->station_table(), worldGrid(), depths, "", false, RootPath());
    m->save();
    testing::internal::GetCapturedStdout();
    return m;
}

std::unique_ptr<ShotReceiverStackWidget> tomographyWindow(const StackWorld& world,
                                                          const std::shared_ptr<AANS_Model>& aans,
                                                          const std::shared_ptr<TomoVNS>& vns)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<ShotReceiverStackWidget>(world.merge, world.dt, aans, vns);
    testing::internal::GetCapturedStdout();
    // The stores of the delay-time model's folder.
    w->m_stackStore = ShotStationStackStore::open(VelmoraAppData::root_path_of(world.folder("A")), world.merge);
    return w;
}

}  // namespace

// The tomography button writes a new model beside the open one and keeps
// the option texts as typed in the merge's description; the open model is
// left as it was and no signal goes out. With both models the AANS one is
// updated.
TEST(ShotReceiverStackWidgetUpdates, TomographyUpdateWritesANewModel)
{
    struct Case {
        const char* kind;
        bool aans;
        const char* record;
        const char* refresh;
    };
    for (const Case& c : {Case{"AANS", true, "ShotRecStackUpdateAANS", "AANS"},
                          Case{"VNS", false, "ShotRecStackUpdateVNS", "VNS"}}) {
        SCOPED_TRACE(c.kind);
        StackWorld world(std::string("StackTomo") + c.kind, 6, 3);
        world.store("A", 1);
        const std::shared_ptr<AANS_Model> aans = c.aans ? aansIn(world, "B") : nullptr;
        const std::shared_ptr<TomoVNS> vns = vnsIn(world, "A");
        auto w = tomographyWindow(world, aans, vns);
        const std::string name = c.aans ? "B" : "A";
        const std::shared_ptr<Model_Base> open = c.aans ? std::static_pointer_cast<Model_Base>(aans) : vns;
        const RootPath openFolder = open->folder();
        EXPECT_EQ(w->m_leNewModelName->text().toStdString(), name + "_StackUpdate");
        w->m_leUpdateBinSmoothVNS->setText("2.9");
        w->m_leMaxVelUpdateTomo->setText("25000");
        AskScope ask;
        QSignalSpy updated(w.get(), &ShotReceiverStackWidget::modelUpdated);
        // A rerun onto the same new folder is allowed.
        for (int run = 0; run < 2; ++run) {
            testing::internal::CaptureStdout();
            w->updateVNS();
            testing::internal::GetCapturedStdout();
        }
        const RootPath target = world.merge->path(c.kind).child(name + "_StackUpdate");
        EXPECT_TRUE(
            VelmoraFileSystem::instance().file_exists(target.child("Description.file")))
            << target.text();
        const std::string box = std::string("Model update finished / Refresh the ") + c.refresh +
                                " model list, then select new model";
        EXPECT_EQ(ask.ask->boxes(), (std::vector<std::string>{box, box}));
        EXPECT_EQ(updated.count(), 0);
        EXPECT_EQ(open->folder(), openFolder);
        EXPECT_EQ(open->modelName(), name);
        EXPECT_EQ(w->m_leMaxVelUpdateTomo->text(), "25000");

        bool read = false;
        const std::shared_ptr<DataStore> saved = VelmoraFileSystem::instance().dataStore_read(
            world.merge->path_description(), &read);
        ASSERT_TRUE(read && saved);
        ASSERT_TRUE(saved->tree_exists(c.record));
        const std::shared_ptr<DataStore> options = saved->tree_get(c.record);
        EXPECT_EQ(options->value_get("m_leMaxVelUpdateTomo", ""), "25000");
        EXPECT_EQ(options->value_get(std::string("m_leUpdateBinSmooth") + c.kind, ""), "2.9");

        testing::internal::CaptureStdout();
        const std::string storedName =
            c.aans ? AANS_Model(target, world.merge->shot_table(), world.merge->station_table()).modelName()
                   : TomoVNS(target, world.merge->shot_table(), world.merge->station_table()).modelName();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(storedName, name + "_StackUpdate");
    }
}

// A number of an update that does not read, or lies outside its range, is
// refused on its field with its text kept: no model folder is made, the
// stored options stay, and the delay times stay as they were.
TEST(ShotReceiverStackWidgetUpdates, TypedNumbersAreRefusedOnTheirFieldBeforeAnyUpdate)
{
    using W = ShotReceiverStackWidget;
    StackWorld world("StackUpdateRefusals", 6, 3);
    world.store("A", 1);
    fillColumn(world.dt->table_shot(), "DelayTime_1", 77.0);
    const std::shared_ptr<TomoVNS> vns = vnsIn(world, "A");
    auto w = tomographyWindow(world, nullptr, vns);
    const RootPath target = world.merge->path("VNS").child("A_StackUpdate");
    const std::shared_ptr<DataStore> options = world.merge->dataStore()->tree_get("ShotRecStackUpdateVNS");
    const std::string stored = options->value_get("m_leMaxVelUpdateTomo", "<none>");
    struct Case {
        QLineEdit* W::*field;
        const char* label;
        const char* text;
        void (W::*slot)();
    };
    for (const Case& c : {Case{&W::m_leUpdatePercentDT, "Update percentage", "2", &W::updateModelDelayTimes},
                          Case{&W::m_leUpdatePercentDT, "Update percentage", "abc", &W::updateModelDelayTimes},
                          Case{&W::m_leMaxUpdateDepthVNS, "Max update depth (ft/m)", "-1", &W::updateVNS},
                          Case{&W::m_leUpdatePercentVNS, "Update percent", "", &W::updateVNS},
                          Case{&W::m_leUpdateBinSmoothVNS, "Bin smooth radius", "abc", &W::updateVNS},
                          Case{&W::m_leMinVelUpdateTomo, "Min allowed velocity", "200", &W::updateVNS},
                          Case{&W::m_leMaxVelUpdateTomo, "Max allowed velocity", "30000", &W::updateVNS}}) {
        SCOPED_TRACE(std::string(c.label) + " " + c.text);
        const QString kept = (w.get()->*c.field)->text();
        (w.get()->*c.field)->setText(c.text);
        AskScope ask;
        QSignalSpy updated(w.get(), &ShotReceiverStackWidget::modelUpdated);
        testing::internal::CaptureStdout();
        (w.get()->*c.slot)();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(ask.ask->said.size(), 1u);
        EXPECT_EQ(ask.ask->said[0].title, c.label);
        EXPECT_EQ((w.get()->*c.field)->text(), c.text);
        EXPECT_EQ(updated.count(), 0);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target.text())));
        EXPECT_EQ(options->value_get("m_leMaxVelUpdateTomo", "<none>"), stored);
        EXPECT_DOUBLE_EQ(cell(world.dt->table_shot(), 0, "DelayTime_1"), 77.0);
        (w.get()->*c.field)->setText(kept);
    }
}

namespace {

// While it lives, no regular file of this process can grow past one byte
// (root included); the signal such a write raises is ignored, so the write
// fails instead.
class TinyFileLimit {
public:
    TinyFileLimit()
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = m_before;
        tiny.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~TinyFileLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_before{};
    void (*m_signal)(int) = nullptr;
};

}  // namespace

// An update that cannot write its model says so instead of "Model update
// finished". A folder the update made goes again (it would show in the model
// lists); the folder an earlier update left stays, named as incomplete.
TEST(ShotReceiverStackWidgetUpdates, TomographyUpdateThatCannotWriteItsModelSaysSo)
{
    struct Case {
        const char* what;
        bool aans;
        bool earlierFolder;  // an earlier update made the folder; else this one does
    };
    for (const Case& c : {Case{"AANS, new folder", true, false}, Case{"VNS, new folder", false, false},
                          Case{"AANS, earlier folder", true, true}, Case{"VNS, earlier folder", false, true}}) {
        SCOPED_TRACE(c.what);
        const std::string kind = c.aans ? "AANS" : "VNS";
        StackWorld world("StackTomoFail" + kind + (c.earlierFolder ? "E" : "N"), 6, 3);
        world.store("A", 1);
        const std::shared_ptr<AANS_Model> aans = c.aans ? aansIn(world, "B") : nullptr;
        auto w = tomographyWindow(world, aans, vnsIn(world, "A"));
        const std::string target = world.merge->path(kind).child(c.aans ? "B_StackUpdate" : "A_StackUpdate").text();
        std::string failure = target;
        if (c.earlierFolder) {
            AskScope ask;
            testing::internal::CaptureStdout();
            w->updateVNS();
            testing::internal::GetCapturedStdout();
            ASSERT_TRUE(
                VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(target + "/Description.file")));
            failure = target + "/Description.file";
            ASSERT_TRUE(blockSaves(failure));
        }
        AskScope ask;
        {
            std::unique_ptr<TinyFileLimit> limit;
            if (!c.earlierFolder) limit = std::make_unique<TinyFileLimit>();
            w->updateVNS();
        }
        if (c.earlierFolder) unblockSaves(failure);
        ASSERT_EQ(ask.ask->said.size(), 1u);
        EXPECT_EQ(ask.ask->said[0].kind, "critical");
        EXPECT_EQ(ask.ask->said[0].title, "Model update failed");
        const std::string& text = ask.ask->said[0].text;
        EXPECT_EQ(text.rfind("Could not write " + failure, 0), 0u) << text;
        if (c.earlierFolder) {
            EXPECT_EQ(text, "Could not write " + failure + ": the model in " + target + " is incomplete");
            EXPECT_TRUE(
                VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(target + "/Description.file")));
        } else {
            EXPECT_NE(text.find(": no new model was made"), std::string::npos) << text;
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target)));
        }
        // The models beside it are as they were.
        EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(
            world.merge->path(kind).child(c.aans ? "B" : "A", "Description.file")));
    }
}

// Names that cannot be one folder, and the open model's own name, are
// refused before anything is written.
TEST(ShotReceiverStackWidgetUpdates, TomographyUpdateRefusesBadNames)
{
    StackWorld world("StackTomoNames", 6, 3);
    world.store("A", 1);
    const std::shared_ptr<AANS_Model> aans = aansIn(world, "B");
    auto w = tomographyWindow(world, aans, nullptr);
    const std::vector<std::string> names = {"", ".", "..", "a/b", "a\\b", "a:b", std::string("a\0b", 3), "a\x01" "b",
                                            "B"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        AskScope ask;
        w->m_leNewModelName->setText(QString::fromStdString(name));
        testing::internal::CaptureStdout();
        w->updateVNS();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(ask.ask->said.size(), 1u);
        EXPECT_EQ(ask.ask->said[0].kind, "critical");
        EXPECT_EQ(ask.ask->said[0].title, "Cannot update model");
        EXPECT_FALSE(ask.ask->said[0].text.empty());
    }
    EXPECT_EQ(QDir(QString::fromStdString(world.merge->path("AANS").text())).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"B"});
    EXPECT_FALSE(world.merge->dataStore()->tree_exists("ShotRecStackUpdateAANS"));
}

// The statics map: the red notes for the branch's own delay-time and
// velocity columns, the plane's renderable only, the dot size clamped, the
// model's table for a column the stack table lacks.
TEST(ShotReceiverStackWidgetUpdates, StaticsMapFollowsTheColourColumn)
{
    StackWorld world("StackMap", 6, 3);
    world.store("A", 2);
    fillColumn(world.dt->table_station(), "ModelOnly", 3.0);
    auto w = openWindow(world);
    ASSERT_EQ(w->m_comboBranch->count(), 2);
    w->m_comboBranch->setCurrentIndex(1);
    for (bool station : {false, true})
        for (const char* c : {"DelayTime_1", "DelayTime_2", "Velocity_2"})
            fillColumn(w->m_stackStore->storedTable(station, 2), c, 1.0);
    w->m_leDotSize->setText("40");
    w->m_rbStations->setChecked(true);

    struct Case {
        const char* column;
        const char* note;
    };
    for (const Case& c : {Case{"DelayTime_2", "NOTE! Values used to create stacks!"},
                          Case{"Velocity_2", "NOTE! Values used to create stacks!"}, Case{"DelayTime_1", " "},
                          Case{"ModelOnly", " "}}) {
        SCOPED_TRACE(c.column);
        w->m_comboColorScale->setStrings({c.column});
        w->reloadMapPlot();
        EXPECT_EQ(w->m_mapValue1->text().contains(c.note), true) << w->m_mapValue1->text().toStdString();
        const auto& base = w->m_mapPlot->m_plot->m_image->m_baseList;
        ASSERT_EQ(base.size(), 1u);
        EXPECT_EQ(base[0]->m_renderable, w->m_stationPoints);
        EXPECT_EQ(w->m_stationPoints->m_colorColumn, c.column);
        EXPECT_EQ(w->m_stationPoints->m_symbolSize, 15);
        EXPECT_EQ(w->m_stationPoints->m_table == world.dt->table_station(), std::string(c.column) == "ModelOnly");
    }
    EXPECT_EQ(w->m_leDotSize->text(), "15");
    if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR")) {
        w->resize(1600, 900);
        w->show();
        QApplication::processEvents();
        w->grab().toImage().save(QString(dir) + "/stack_statics_map.png");
    }
}
