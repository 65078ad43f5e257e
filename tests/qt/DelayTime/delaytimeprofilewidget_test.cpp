/*
 * Checks how the profile window takes its section line, from a broadcast, from another window or
 * from a drag on its own map, and how its header plots sample a column along that line. Slots are
 * called directly, so no event loop is needed. The follow box decides whether an incoming line is
 * applied at once or held until the box is ticked.
 */
#include "qt/DelayTime/delaytimeprofilewidget.h"

#include "data/Shared/bounds.h"
#include "data/Shared/line.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_delaytimeprofile.h"
#include "qt/Graphics/pr_shapes.h"
#include "tests/qt/DelayTime/delaytime_window_testing.h"
#include "tests/qt/Graphics/plot_testing.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

TEST(DelayTimeProfileWidget, AnnouncedLinesAndTheFollowBox)
{
    auto merge = squareMerge("ProfileFollow");
    auto model = squareModel(*merge, "M", 1);
    auto w = quietWindow<DelayTimeProfileWidget>(merge, model);
    EXPECT_TRUE(w->m_chkFollow->isChecked());
    w->m_chkFollow->setChecked(false);
    // ipc_line moves the section whatever the box says.
    w->ipc_line(0, 0, 800, 0);
    ASSERT_TRUE(w->m_line);
    EXPECT_EQ(w->m_line->x2, 800);
    ASSERT_EQ(w->m_headers.size(), 1u);
    EXPECT_EQ(w->m_headers[0]->m_column, "Elevation");
    EXPECT_TRUE(w->m_headers[0]->m_valid);
    // The section is sampled at 500 points including both ends, so 499 intervals span the 800
    // units and index 499 lands exactly on x = 800.
    EXPECT_DOUBLE_EQ(w->m_headers[0]->m_step, 800.0 / 499.0);
    EXPECT_DOUBLE_EQ(w->m_headers[0]->m_x[499], 800.0);
    // The others only record it while the box is cleared.
    w->handleLineSegmentChanged(0, 0, 0, 600);
    EXPECT_EQ(w->m_line->x2, 800);
    w->iam_lineSegment(false, std::make_shared<Line>(0, 0, 0, 700));
    EXPECT_EQ(w->m_line->x2, 800);
    w->m_chkFollow->setChecked(true);
    // Applies the held line. Only the latest one counts: y2 becomes 700 from the second call, not
    // 600 from the first.
    w->handleCheck();
    EXPECT_EQ(w->m_line->y2, 700);
}

TEST(DelayTimeProfileWidget, DraggedLineIsShownThenAnnounced)
{
    auto merge = squareMerge("ProfileDrag");
    auto model = squareModel(*merge, "M", 1);
    layeredColumns(*model);
    auto w = quietWindow<DelayTimeProfileWidget>(merge, model);
    // The spy must exist before the handler runs, since it records only emissions made after it is
    // attached.
    QSignalSpy announced(merge.get(), SIGNAL(ipc_line(double, double, double, double)));
    LineDragUIH& drag = *w->m_lineDrag;
    finishDrag(drag, 100, 100, 1100, 1300);
    testing::internal::CaptureStdout();
    w->handleLineUIH(&drag);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w->m_line);
    EXPECT_EQ(w->m_line->x1, 100);
    EXPECT_EQ(w->m_mapLine->m_lines.size(), 1u);
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(bases<PR_DelayTimeProfile>(w->m_plot).size(), 1u);
    grab(*w, "delaytimeprofile");
}

TEST(DelayTimeProfileWidget, HeaderColumnsAndBadSenders)
{
    auto merge = squareMerge("ProfileHeader");
    auto model = squareModel(*merge, "M", 1);
    // A column the tables lack still gives valid (no-value) samples.
    DelayTimeProfile_HeaderWidget header(model, "NoSuchColumn", 2);
    header.setLine(0, 0, 100, 0);
    EXPECT_TRUE(header.m_valid);
    // Two samples leave one interval, so the step is the whole length, 100 / (2 - 1).
    EXPECT_DOUBLE_EQ(header.m_step, 100.0);
    // Called without a sending action: reported, the column stays.
    testing::internal::CaptureStdout();
    header.handleAction();
    QPushButton button;
    // The sender is now a button rather than an action, so the slot again finds no action to take
    // a column name from.
    QObject::connect(&button, &QPushButton::clicked, &header, &DelayTimeProfile_HeaderWidget::handleAction);
    button.click();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(header.m_column, "NoSuchColumn");
    EXPECT_NE(printed.find("action == nullptr"), std::string::npos) << printed;
}
