/*
 * Drives two merge manager widgets without showing a window and reads the outcome from their
 * public members and from recorded launches. The launcher is clicked once, and the start it makes
 * must carry the merge name and data root it was built with. The speed test panel saves first
 * without a gather and then with one, so the second save's label and table stand out against the
 * empty state before it.
 */
#include "qt/MergeManager/mergelauncherwidget.h"
#include "qt/MergeManager/mergespeedtestwidget.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/table.h"
#include "qt/Shared/simpletable.h"

#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/qt/Shell/shell_testing.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Tarnwick;

TEST(MergeLauncherWidget, StartsTheMergeManagerWindowOfItsMerge)
{
    Tarnwick::Test::LaunchLog launches;
    MergeLauncherWidget launcher("Line 7", VelmoraAppData::data_root("/data/root"));
    testing::internal::CaptureStdout();
    launcher.findChild<QPushButton*>()->click();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(launches.codes(1), std::vector<std::string>{"LCRefractionProject"});
    // The ASSERT above ends the test unless exactly one launch was caught, so index 0 exists here.
    auto record = launches.record(0);
    EXPECT_EQ(record->value_get(Hdr::Merge_Name, ""), "Line 7");
    EXPECT_EQ(record->value_get(Hdr::VelmoraPath, ""), "/data/root");
}

TEST(MergeSpeedTestWidget, SavesMarkedPicksAndShowsOnlyThatSavesStatistics)
{
    testing::internal::CaptureStdout();
    Tarnwick::Test::SmallMerge merge;
    MergeSpeedTestWidget panel(merge.m_merge);
    // Without a gather only the label is emptied.
    panel.m_shotLabels[2]->setText("old");
    panel.shot_save();
    EXPECT_EQ(panel.m_shotLabels[2]->text(), "");
    EXPECT_FALSE(panel.m_shotView->m_table);

    auto gather = std::make_shared<Gather>();
    gather->headerIndexAdd("Trace", "Counter", 3);
    for (int i = 0; i < 3; ++i) gather->getTrace(i, true);
    panel.m_stationGather = gather;
    panel.station_save();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(panel.m_stationLabels[2]->text().startsWith("<font color=blue>"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gather->getHeader(i, "Trace", Hdr::Pick_Back3), -99999.0);
    // The call passes true as its second argument, so a false result cannot be that argument
    // handed back.
    EXPECT_FALSE(gather->getTrace(0, false)->getFlag(Hdr::PickModified, true));
    ASSERT_TRUE(panel.m_stationView->m_table);
    EXPECT_EQ(panel.m_stationView->m_table->column_name(0), "Function");

    // One label of each group gets text, so the empty strings after reload() show a real clearing
    // of both groups.
    panel.m_shotLabels[0]->setText("x");
    panel.m_stationLabels[1]->setText("y");
    panel.reload();
    EXPECT_EQ(panel.m_shotLabels[0]->text(), "");
    EXPECT_EQ(panel.m_stationLabels[1]->text(), "");
}
