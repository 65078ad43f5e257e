/*
 * Drives a disk table widget against a real ten-row table in a temporary folder. The one test
 * takes a single widget through a save before any load, a load without a disk table, corrected
 * window settings, a write-back and a window past the end. The steps build on each other: the save
 * writes back the rows that the load before it read, and a second disk table object then checks
 * the file.
 */
#include "qt/Shared/simpledisktablewidget.h"

#include "data/Shared/disktable.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"

#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

// Ten rows: ShotID 1..10, Pick_Back3 = 10 x row.
void buildTable(const std::string& path)
{
    auto rows = std::make_shared<Table>("Trace", 10);
    const int32_t shot = rows->column_add("ShotID", ColumnType::Int32);
    const int32_t pick = rows->column_add("Pick_Back3", ColumnType::Float);
    for (int i = 0; i < 10; ++i) {
        rows->putInt32(static_cast<uint64_t>(i), shot, i + 1);
        rows->putFloat(static_cast<uint64_t>(i), pick, 10.0f * i);
    }
    // The disk columns carry the same names as the columns in memory, and the ten rows go in with
    // one append.
    DiskTable t(VelmoraAppData::root_path_of(path), false);
    t.column_add("ShotID", DiskType::Int32);
    t.column_add("Pick_Back3", DiskType::Float);
    t.construction_check();
    t.table_append(rows);
    t.header_save();
    t.lookup_generate();
}

}  // namespace

TEST(SimpleDiskTableWidget, ReadsWindowsAndWritesThePickColumnBack)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/traces";
    testing::internal::CaptureStdout();
    buildTable(path);

    SimpleDiskTableWidget w;
    // Nothing is loaded yet, so the save only leaves a red hint in the write time label.
    w.saveColumn();
    EXPECT_TRUE(w.m_writeTime->text().contains("Load first"));
    EXPECT_TRUE(w.m_writeTime->text().contains("red"));
    w.loadTable();  // no disk table
    EXPECT_EQ(w.m_tableWidget->rowCount(), 0);
    EXPECT_TRUE(w.m_readTime->text().isEmpty());

    w.m_diskTable = std::make_shared<DiskTable>(VelmoraAppData::root_path_of(path), false);
    w.m_leVisibleRows->setText("0");
    w.loadTable();
    EXPECT_EQ(w.m_leVisibleRows->text(), "1");
    ASSERT_NE(w.m_table, nullptr);
    EXPECT_EQ(w.m_table->row_count(), 1);
    EXPECT_FALSE(w.m_readTime->text().isEmpty());

    // A text that is no number falls back to 100 visible rows, while the "0" above was raised to
    // 1.
    w.m_leVisibleRows->setText("many");
    w.m_leRowSkip->setText("3");
    w.loadTable();
    EXPECT_EQ(w.m_leVisibleRows->text(), "100");
    Table& t = *w.m_table;
    ASSERT_EQ(t.row_count(), 4) << "rows 0, 3, 6 and 9";
    const int32_t shot = t.column_index("ShotID", -1), pick = t.column_index("Pick_Back3", -1);
    // buildTable makes no Counter column; the loaded window brings it along.
    ASSERT_GE(t.column_index("Counter", -1), 0);
    // Window row 3 is disk row 9 with a skip of 3, hence ShotID 10.
    EXPECT_EQ(t.getInt32(3, shot), 10);
    for (uint64_t r = 0; r < 4; ++r) t.putFloat(r, pick, -1.0f);

    w.saveColumn();
    EXPECT_TRUE(w.m_writeTime->text().contains("green"));
    ASSERT_NE(w.m_statsView->m_table, nullptr);
    EXPECT_EQ(w.m_statsView->m_table->m_name, "Stat");
    // The widget lets go of its disk table first, so the values below come from a newly opened
    // one.
    w.m_diskTable.reset();
    DiskTable reread(VelmoraAppData::root_path_of(path), false);
    const int32_t col = reread.column_index("Pick_Back3");
    std::vector<float> picks;
    for (int64_t r = 0; r < 10; ++r) picks.push_back(reread.getFloat(r, col));
    // Only the loaded rows 0, 3, 6 and 9 were changed; those skipped keep 10 x row.
    EXPECT_EQ(picks, (std::vector<float>{-1, 10, 20, -1, 40, 50, -1, 70, 80, -1}));

    w.m_diskTable = std::make_shared<DiskTable>(VelmoraAppData::root_path_of(path), false);
    w.m_leFirstRow->setText("50");
    // Cleared so that a text found afterwards must come from this load, which finds no row 50 but
    // still reports its time.
    w.m_readTime->clear();
    w.loadTable();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.m_table->row_count(), 0);
    EXPECT_FALSE(w.m_readTime->text().isEmpty());
}
