#include "qt/Database/staticsexportcolumnwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"

#include <QListWidget>

#include <gtest/gtest.h>

using namespace Tarnwick;

TEST(StaticsExportColumnWidget, SelectionIsRememberedWithTheStaticsFieldKept)
{
    Tarnwick::Test::SmallMerge merge(2, 2);
    VelmoraAppData::instance().defaults_get()->stringList_set("Station_StaticsColumns", {});
    StaticsExportColumnWidget panel(merge.m_merge, "Station");
    EXPECT_EQ(panel.m_selection, StaticsExportColumnWidget::default_selection());
    // The table's columns in table order, then the placeholder.
    ASSERT_GE(panel.m_listAvailable->count(), 2);
    EXPECT_EQ(panel.m_listAvailable->item(0)->text(), "StationID");
    EXPECT_EQ(panel.m_listAvailable->item(panel.m_listAvailable->count() - 1)->text(), "STATIC_FIELD");

    panel.clear();
    // Clicks choose; the current row moving alone (as when the list takes
    // the focus) chooses nothing.
    panel.m_listAvailable->setCurrentRow(2);
    EXPECT_EQ(panel.m_listSelected->count(), 0);
    Q_EMIT panel.m_listAvailable->itemClicked(panel.m_listAvailable->item(0));
    Q_EMIT panel.m_listAvailable->itemClicked(panel.m_listAvailable->item(1));
    panel.handleRowChanged(0);  // already selected: no change
    ASSERT_EQ(panel.m_listSelected->count(), 2);
    panel.save();
    const std::vector<std::string> stored{"StationID", panel.m_available[1], "STATIC_FIELD"};
    EXPECT_EQ(panel.m_selection, stored);

    // Saved to disk and shown again by the next panel.
    auto defaults = VelmoraFileSystem::instance().dataStore_read(
        VelmoraAppData::instance().defaults_file_path());
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->stringList_get("Station_StaticsColumns"), stored);
    StaticsExportColumnWidget again(merge.m_merge, "Station");
    EXPECT_EQ(again.m_selection, stored);
}
