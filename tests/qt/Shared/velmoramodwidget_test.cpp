/*
 * Checks three small information widgets through their members: a fixed table of changes, a
 * hardware panel that a timer refreshes, and a list of hosts. Ticks of the timer are made by
 * calling its handler, since no event loop runs here to fire it.
 */
#include "qt/Shared/velmoramodwidget.h"

#include "data/Shared/table.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/systemhardwarewidget.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Tarnwick;

TEST(VelmoraModWidget, SixteenRowsNewestFirst)
{
    VelmoraModWidget w;
    EXPECT_EQ(w.m_table->m_name, "mods");
    // Has to stop the test on a mismatch, because item() returns null for a cell that does not
    // exist.
    ASSERT_EQ(w.m_tableWidget->rowCount(), 16);
    EXPECT_EQ(w.m_tableWidget->horizontalHeaderItem(0)->text(), "Date modified");
    EXPECT_EQ(w.m_tableWidget->item(0, 0)->text(), "March 10, 2022");
    // The dates are text and may be ranges. Sorted as text, "Feb 4" would come after "Feb 20", so
    // neither direction of such a sort gives the order expected here.
    EXPECT_EQ(w.m_tableWidget->item(2, 0)->text(), "Feb 20 - March 5, 2022");
    EXPECT_EQ(w.m_tableWidget->item(15, 0)->text(), "Feb 4, 2022");
    EXPECT_EQ(w.m_tableWidget->item(15, 1)->text(), "Fixed very rare but potentially fatal delay time bug");
}

TEST(SystemHardwareWidget, ThreadCountRefreshesOnlyWhenAsked)
{
    SystemHardwareWidget w;
    EXPECT_EQ(w.m_timer.interval(), 2000);
    EXPECT_TRUE(w.m_timer.isActive());
    EXPECT_TRUE(w.m_chkAutoRefresh->isChecked());
    EXPECT_TRUE(w.m_gpu->text().contains("No GPU - run on CPU"));
    EXPECT_TRUE(w.m_gpu->text().contains("red"));

    w.m_hardwareThreads = [] { return 0u; };  // the library cannot tell
    w.handleTimer();
    // The brackets belong to the markup around the number; with them, a count of 10 cannot pass
    // for 0.
    EXPECT_TRUE(w.m_threadCount->text().contains(">0<")) << w.m_threadCount->text().toStdString();

    w.m_chkAutoRefresh->setChecked(false);
    w.m_hardwareThreads = [] { return 15u; };
    // The source now says 15, but with the box unchecked a tick must leave the old 0 standing.
    w.handleTimer();
    EXPECT_TRUE(w.m_threadCount->text().contains(">0<"));
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == "Refresh") b->click();
    EXPECT_TRUE(w.m_threadCount->text().contains(">15<"));
}

TEST(TcpSelectWidget, ReloadLeavesTheListEmpty)
{
    testing::internal::CaptureStdout();
    {
        TcpSelectWidget w;
        EXPECT_EQ(w.m_list->selectionMode(), QAbstractItemView::ExtendedSelection);
        w.reload();
        EXPECT_EQ(w.m_list->count(), 0);
        EXPECT_TRUE(w.m_hosts.empty());
    }
    // The inner block destroys the widget before the capture is read. Comparing the whole output
    // also shows that building and reloading print nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "TcpSelectWidget::~TcpSelectWidget()\n");
}
