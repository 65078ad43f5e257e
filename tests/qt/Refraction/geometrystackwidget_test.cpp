/*
 * Tests stacks kept per branch in a geometry store, first through the store alone and then through
 * GeometryStackWidget. One fixture opens a store of two branches directly; the other moves such a
 * store into a delay-time model's folder, where the window finds it. Picks go from a gather
 * through storePicks into the table of one branch and reach the disk when the window saves. The
 * store has one current branch, which branchTable switches, so the order of calls matters.
 * Dialogs, questions and job launches are caught by test doubles and checked afterwards.
 */
#include "qt/Refraction/geometrystackwidget.h"

#include "data/DelayTime/branch.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/DelayTime/model_dt.h"
#include "data/Shared/array_velmora.h"
#include "data/Gather/gather.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Stack/geometrystackmanager.h"
#include "data/Shared/velmora.h"
#include "tests/data/Stack/geometrystack_testing.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "qt/Shared/askuser.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

class GeometryStackStoreTest : public GeometryStackFixture {
protected:
    void SetUp() override
    {
        // Shots lie 100 apart along y = 0 and stations 50 apart along y = 10.
        makeMerge(geometryTable("Shot", 4, 1000, 2, [](int32_t r) { return 100.0 * r; }, [](int32_t) { return 0.0; }),
                  geometryTable("Station", 3, 2000, 3, [](int32_t r) { return 50.0 * r; },
                                [](int32_t) { return 10.0; }));
        writeStore(2, 4, 2.0, [](const std::string&, int32_t r) { return stackOf(r, {1, 2, 3, 4}, 1 + r); });
        // Keeps the messages of opening out of the test output. Only one capture of stdout can be
        // active at a time, so it has to end before a test starts its own.
        testing::internal::CaptureStdout();
        m_store = GeometryStackStore::open(VelmoraAppData::root_path_of(store()), m_merge);
        testing::internal::GetCapturedStdout();
        // The manager behind the store, shared with it, so that tests can see which branch is
        // current.
        m_geometry = dynamic_cast<GeometryStackStore*>(m_store.get())->m_manager;
    }

    std::shared_ptr<StackPickingStore> m_store;
    std::shared_ptr<GeometryStackManager> m_geometry;
};

}  // namespace

// A branch table of a geometry store is the store's current table, so asking
// for one makes its branch current; picks written through it stay with it.
TEST_F(GeometryStackStoreTest, BranchTablesMakeTheirBranchCurrent)
{
    ASSERT_TRUE(m_store->valid());
    EXPECT_EQ(m_store->branchCount(), 2);
    struct Case {
        bool station;
        int32_t branch;
    };
    // The branches alternate 2, 1, 2, 1, so from the second case on a request that failed to
    // switch would leave the wrong branch current.
    for (const Case& c : {Case{false, 2}, Case{true, 1}, Case{true, 2}, Case{false, 1}}) {
        SCOPED_TRACE(std::to_string(c.station) + " " + std::to_string(c.branch));
        const std::shared_ptr<Table> t = m_store->branchTable(c.station, c.branch);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(m_geometry->m_currentBranch, c.branch);
        // Compares pointers: the result must be the manager's own current table, not a copy with
        // equal values.
        EXPECT_EQ(t, c.station ? m_geometry->current_station_table() : m_geometry->current_shot_table());
        EXPECT_EQ(t->m_name, c.station ? "Station" : "Shot");
    }
    // A branch the store lacks keeps the current one.
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_store->branchTable(false, 3), nullptr);
    testing::internal::GetCapturedStdout();
    // Still 1 from the last case of the loop.
    EXPECT_EQ(m_geometry->m_currentBranch, 1);
}

TEST_F(GeometryStackStoreTest, PicksReachTheBranchTheyWereWrittenFor)
{
    auto gather = m_store->gatherColumn(false, 2, "LineNumber", "PointNumber", 1);
    ASSERT_NE(gather, nullptr);
    ASSERT_EQ(gather->traceCount(), 2);
    // Changes the gather alone; the branch table gets the value through storePicks.
    gather->headerSet("Shot", "Pick_Stack", 12.5);
    m_store->storePicks(false, 2, gather, "Pick_Stack");
    // The column is looked up by name in each table, as its index may differ between branches.
    const int32_t onBranch2 = m_store->branchTable(false, 2)->column_index("Pick_Stack", -1);
    EXPECT_DOUBLE_EQ(m_store->branchTable(false, 2)->getDouble(0, onBranch2), 12.5);
    // Asking for branch 1 makes it current, so this comes after the checks on branch 2. Its 0.0
    // shows that the picks did not spill over.
    const std::shared_ptr<Table> first = m_store->branchTable(false, 1);
    EXPECT_DOUBLE_EQ(first->getDouble(0, first->column_index("Pick_Stack", -1)), 0.0);
}

TEST(GeometryStackWidget, HasTheLayoutOfTheShotStationWindowAndItsOwnClip)
{
    // The window can be built without a delay-time model, which is enough for checking its layout.
    auto merge = squareMerge("GeometryStackWindow");
    GeometryStackWidget w(merge, nullptr, nullptr, nullptr);
    EXPECT_EQ(w.objectName(), "GeometryStackWidget");
    EXPECT_STREQ(w.m_kind.folderName, "GeometryStacks");
    EXPECT_EQ(w.m_tabs->count(), 7);

    auto g = std::make_shared<Gather>();
    const int32_t slot = g->headerIndexAdd("Shot", "Pick_Threshhold", 6);
    // One value far out of range and one ordinary pick: -1200 is reset to 0, while 40 stays. The
    // call returns false even though it changed a value.
    for (double v : {-1200.0, 40.0}) g->newTrace()->setHeader(slot, v);
    EXPECT_FALSE(GeometryStackWidget::clipStackPickHeaders(g));
    EXPECT_DOUBLE_EQ(g->getHeader(0, "Shot", "Pick_Threshhold"), 0.0);
    EXPECT_DOUBLE_EQ(g->getHeader(1, "Shot", "Pick_Threshhold"), 40.0);
}

namespace {

// The fixture's store moved into a delay-time model's "GeometryStacks" as
// "G", beside an older store "Old".
class GeometryStackWindowTest : public GeometryStackFixture {
protected:
    void SetUp() override
    {
        makeMerge(geometryTable("Shot", 4, 1000, 2, [](int32_t r) { return 100.0 * r; }, [](int32_t) { return 0.0; }),
                  geometryTable("Station", 3, 2000, 3, [](int32_t r) { return 50.0 * r; },
                                [](int32_t) { return 10.0; }));
        writeStore(2, 4, 2.0, [](const std::string&, int32_t r) { return stackOf(r, {1, 2, 3, 4}, 30); });
        const std::string folder = root() + "/D";
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder)));
        testing::internal::CaptureStdout();
        // The model shares the shot and station tables and the grid of the merge.
        m_dt = std::make_shared<Model_DT>(VelmoraAppData::root_path_of(folder), "D", m_merge->shot_table(), m_merge->station_table(),
                                          m_merge->model_grid());
        testing::internal::GetCapturedStdout();
        m_stacks = m_dt->path_sub("GeometryStacks").text();
        // The store is moved as a whole before any window exists, so the window finds "G" when it
        // first lists the stacks. The rename needs the target's parent folder to exist already.
        ASSERT_TRUE(QDir().rename(QString::fromStdString(store()), QString::fromStdString(m_stacks + "/G")));
        // "Old" consists of a description alone; its version is enough to have it refused.
        writeDescription(m_stacks + "/Old", {{"Version", "1000"}, {"BranchCount", "1"}});
    }

    // Opens the window on the merge and the model with its output captured. The capture ends
    // before returning, so a test may start its own around later calls.
    std::unique_ptr<GeometryStackWidget> window()
    {
        testing::internal::CaptureStdout();
        auto w = std::make_unique<GeometryStackWidget>(m_merge, m_dt, nullptr, nullptr);
        testing::internal::GetCapturedStdout();
        // Any finished job reloads the stacks, and other test processes'
        // jobs are heard on the same port: the tests call the reactions
        // themselves.
        QObject::disconnect(IPC_Receiver::instance(), &IPC_Receiver::ipc_jobfinished, w.get(),
                            &GeometryStackWidget::handle_job_finished);
        return w;
    }

    std::shared_ptr<Model_DT> m_dt;
    std::string m_stacks;
};

}  // namespace

// Only version 2000 opens; reopening resets the branch picks beyond 800 ms
// and, with picks changed, saves the branch tables itself.
TEST_F(GeometryStackWindowTest, OpensOnlyItsOwnStoresAndSavesOnReopening)
{
    // Set up before the window opens, so the single dialog counted at the end also shows that
    // opening and reloading "G" raised none.
    ModalAnswers answers;
    auto w = window();
    // Both stores are listed, the unreadable one too; "G" is selected and opened first.
    EXPECT_EQ(w->m_comboStack->count(), 2);
    ASSERT_NE(w->m_stackStore, nullptr);
    EXPECT_EQ(w->m_comboBranch->count(), 2);
    ASSERT_NE(w->m_processedGather, nullptr);
    EXPECT_EQ(w->m_processedGather->traceCount(), 2);

    // Picks written as the hand picks are, not yet saved.
    const std::shared_ptr<Gather> g = w->m_stackStore->gatherColumn(false, 1, "LineNumber", "PointNumber", 1);
    ASSERT_EQ(g->traceCount(), 2);
    // 900 lies beyond the 800 ms limit and comes back as 0 after reopening, while 55 on the second
    // trace is kept.
    g->getTrace(0, false)->setHeader(g->headerIndexAdd("Shot", "Pick_Stack", 6), 900.0);
    g->getTrace(1, false)->setHeader(g->headerIndexAdd("Shot", "Pick_Stack", 6), 55.0);
    w->m_stackStore->storePicks(false, 1, g, "Pick_Stack");
    // storePicks was called directly on the store, so the test sets the window's flag itself; this
    // is what makes the reload save.
    w->m_picksModified = true;
    testing::internal::CaptureStdout();
    w->reloadComboStack();
    // A second manager reads the store from disk, so the values below are the saved ones and not
    // those held by the window.
    GeometryStackManager reread(VelmoraAppData::root_path_of(m_stacks + "/G"), m_merge);
    reread.setCurrentBranch(1);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(w->m_picksModified);
    const std::shared_ptr<Table> saved = reread.current_shot_table();
    EXPECT_DOUBLE_EQ(saved->getDouble(0, saved->column_index("Pick_Stack", -1)), 0.0);
    EXPECT_DOUBLE_EQ(saved->getDouble(1, saved->column_index("Pick_Stack", -1)), 55.0);

    // Entry 1 is "Old". Choosing it raises the version message and leaves the window without a
    // store, instead of keeping "G" open.
    w->m_comboStack->setCurrentIndex(1);
    QApplication::processEvents();
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].text, "Old version - no longer readable");
    EXPECT_EQ(w->m_stackStore, nullptr);
}

TEST_F(GeometryStackWindowTest, NewStacksLaunchTheGeometryJob)
{
    // The model gets a branch with one flagged location and filled delay time and velocity columns
    // before the window is created.
    auto branch = std::make_shared<Branch>();
    auto location = std::make_shared<BranchLocation>(0.0, 0.0);
    location->m_flags->set(1, true);
    branch->m_list.push_back(location);
    testing::internal::CaptureStdout();
    m_dt->branch_set(branch);
    testing::internal::GetCapturedStdout();
    for (const auto& t : {m_dt->table_shot(), m_dt->table_station()})
        for (const char* c : {"DelayTime_1", "Velocity_1"}) t->column_set_double(c, 1.0);
    auto w = window();
    // Records the launch, so the test can look at the job's parameters.
    LaunchRecorder launches;
    ModalAnswers answers;
    // Prepared in advance, because generateNewStacks asks for the name while it runs; the answer
    // "N" becomes the folder below the model's stacks.
    answers.ok([](QWidget* d) { setLabeledText(d, "Stack version name", "N"); });
    testing::internal::CaptureStdout();
    w->generateNewStacks();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("GeometryStackWidget::generateNewStacks() fullpath " + m_stacks + "/N"), std::string::npos);
    const std::vector<Launch> started = launches.take(1);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_NE(started[0].record, nullptr);
    EXPECT_EQ(started[0].record->value_get("ClassName", ""), "CreateGeometryStacks");
    EXPECT_EQ(started[0].record->value_get("ModelType", ""), "DelayTime");
    // The job is also known by what it lacks: its record has no entry of this name.
    EXPECT_FALSE(started[0].record->value_exists("leMinOff"));
}

// The twin's pickers name their own class; its store has no cross-correlation
// picker, so that picker changes nothing but still closes as usual.
TEST_F(GeometryStackWindowTest, PickersOfTheOlderStore)
{
    auto w = window();
    ASSERT_NE(w->m_stackStore, nullptr);
    auto ask = std::make_shared<ScriptedAsk>();
    // The replacement is installed for the whole program, so it is taken out again with nullptr
    // before the test ends.
    AskUser::install(ask);
    const std::shared_ptr<Table> shots = w->m_stackStore->storedTable(false, 1);
    const int32_t column = shots->column_index("Pick_CrossCorr", -1);
    ASSERT_GE(column, 0);
    // A marker value: if the picker wrote to this column, 12.5 would be gone.
    shots->putDouble(0, column, 12.5);
    testing::internal::CaptureStdout();
    w->computeCrossCorrelationPicks();
    // Dropping the store sends the threshold picker down its branch for a missing store, which
    // prints a message.
    w->m_stackStore.reset();
    w->computeThresholdPicks();
    const std::string out = testing::internal::GetCapturedStdout();
    AskUser::install(nullptr);
    EXPECT_DOUBLE_EQ(shots->getDouble(0, column), 12.5);
    // Two pickers ran but one box appeared: the run without a store does not report a finished
    // computation.
    EXPECT_EQ(ask->boxes(), (std::vector<std::string>{" / Pick computation finished"}));
    // The colour scale still switches to the picker's column, although no pick was changed.
    EXPECT_EQ(w->m_comboColorScale->currentText(), "Pick_CrossCorr");
    EXPECT_NE(out.find("GeometryStackWidget::computeThresholdPicks() (m_stackManager.get() == nullptr)"),
              std::string::npos);
}
