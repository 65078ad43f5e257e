#include "qt/Refraction/geometrystackwidget.h"

#include "data/Gather/gather.h"
#include "data/Stack/geometrystackmanager.h"
#include "tests/data/Stack/geometrystack_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"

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
        makeMerge(geometryTable("Shot", 4, 1000, 2, [](int32_t r) { return 100.0 * r; }, [](int32_t) { return 0.0; }),
                  geometryTable("Station", 3, 2000, 3, [](int32_t r) { return 50.0 * r; },
                                [](int32_t) { return 10.0; }));
        writeStore(2, 4, 2.0, [](const std::string&, int32_t r) { return stackOf(r, {1, 2, 3, 4}, 1 + r); });
        testing::internal::CaptureStdout();
        m_store = GeometryStackStore::open(store(), m_merge);
        testing::internal::GetCapturedStdout();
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
    for (const Case& c : {Case{false, 2}, Case{true, 1}, Case{true, 2}, Case{false, 1}}) {
        SCOPED_TRACE(std::to_string(c.station) + " " + std::to_string(c.branch));
        const std::shared_ptr<Table> t = m_store->branchTable(c.station, c.branch);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(m_geometry->m_currentBranch, c.branch);
        EXPECT_EQ(t, c.station ? m_geometry->current_station_table() : m_geometry->current_shot_table());
        EXPECT_EQ(t->m_name, c.station ? "Station" : "Shot");
    }
    // A branch the store lacks keeps the current one.
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_store->branchTable(false, 3), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m_geometry->m_currentBranch, 1);
}

TEST_F(GeometryStackStoreTest, PicksReachTheBranchTheyWereWrittenFor)
{
    auto gather = m_store->gatherColumn(false, 2, "LineNumber", "PointNumber", 1);
    ASSERT_NE(gather, nullptr);
    ASSERT_EQ(gather->traceCount(), 2);
    gather->headerSet("Shot", "Pick_Stack", 12.5);
    m_store->storePicks(false, 2, gather, "Pick_Stack");
    const int32_t onBranch2 = m_store->branchTable(false, 2)->column_index("Pick_Stack", -1);
    EXPECT_DOUBLE_EQ(m_store->branchTable(false, 2)->getDouble(0, onBranch2), 12.5);
    const std::shared_ptr<Table> first = m_store->branchTable(false, 1);
    EXPECT_DOUBLE_EQ(first->getDouble(0, first->column_index("Pick_Stack", -1)), 0.0);
}

TEST(GeometryStackWidget, HasTheLayoutOfTheShotStationWindowAndItsOwnClip)
{
    auto merge = squareMerge("GeometryStackWindow");
    GeometryStackWidget w(merge, nullptr, nullptr, nullptr);
    EXPECT_EQ(w.objectName(), "GeometryStackWidget");
    EXPECT_STREQ(w.m_kind.folderName, "GeometryStacks");
    EXPECT_EQ(w.m_tabs->count(), 7);

    auto g = std::make_shared<Gather>();
    const int32_t slot = g->headerIndexAdd("Shot", "Pick_Threshhold", 6);
    for (double v : {-1200.0, 40.0}) g->newTrace()->setHeader(slot, v);
    EXPECT_FALSE(GeometryStackWidget::clipStackPickHeaders(g));
    EXPECT_DOUBLE_EQ(g->getHeader(0, "Shot", "Pick_Threshhold"), 0.0);
    EXPECT_DOUBLE_EQ(g->getHeader(1, "Shot", "Pick_Threshhold"), 40.0);
}
