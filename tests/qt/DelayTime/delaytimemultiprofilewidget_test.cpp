/*
 * Checks the window that shows three profiles next to a map. Lines arrive through the merge's
 * ipc_line signal, whichever window sent them, and fill the profiles in turn, while a line dragged
 * here is announced by the same signal. Mouse movement in a profile is turned back into a map
 * position and sent through the application-wide Messenger.
 */
#include "qt/DelayTime/delaytimemultiprofilewidget.h"

#include "data/Shared/line.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_delaytimeprofile.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/DelayTime/delaytime_window_testing.h"
#include "tests/qt/Graphics/plot_testing.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

TEST(DelayTimeMultiProfileWidget, LinesFillTopMiddleBottomThenTopAgain)
{
    auto merge = squareMerge("MultiLines");
    auto model = squareModel(*merge, "M", 1);
    auto w = quietWindow<DelayTimeMultiProfileWidget>(merge, model);
    EXPECT_EQ(w->objectName(), "DelayTimeMultiProfileWidget");
    // Before any line only the views are reset.
    w->reload_all();
    testing::internal::CaptureStdout();
    // Lines broadcast by any window of the merge.
    for (int k = 1; k <= 4; ++k) Q_EMIT merge->ipc_line(0, 0, 100.0 * k, 0);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w->m_lines[0] && w->m_lines[1] && w->m_lines[2]);
    // The four lines end at 100, 200, 300 and 400. The fourth wraps round and replaces the first,
    // so the top profile has 400 and the next line would go to index 1.
    EXPECT_EQ(w->m_lines[0]->x2, 400);
    EXPECT_EQ(w->m_lines[1]->x2, 200);
    EXPECT_EQ(w->m_lines[2]->x2, 300);
    EXPECT_EQ(w->m_comboProfile->currentIndex(), 1);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(w->m_mapLines[i]->m_lines.size(), 1u);
        EXPECT_EQ(w->m_mapLines[i]->m_pen.color(), DelayTimeMultiProfileWidget::profileColour(i));
        EXPECT_EQ(w->m_mapLines[i]->m_pen.width(), 4);
    }
    // There are only profiles 0 to 2; an index past them still gives a colour.
    EXPECT_EQ(DelayTimeMultiProfileWidget::profileColour(3), QColor(255, 0, 255));
}

TEST(DelayTimeMultiProfileWidget, DraggedLineIsAnnouncedAndMouseFollowsTheProfile)
{
    auto merge = squareMerge("MultiDrag");
    auto model = squareModel(*merge, "M", 1);
    layeredColumns(*model);
    auto w = quietWindow<DelayTimeMultiProfileWidget>(merge, model);
    QSignalSpy announced(merge.get(), SIGNAL(ipc_line(double, double, double, double)));
    LineDragUIH& drag = *w->m_lineDrag;
    // While the drag goes on nothing is announced, so other windows get only the finished line.
    drag.Dragging = true;
    w->handleLineUIH(&drag);
    EXPECT_EQ(announced.count(), 0);
    finishDrag(drag, 0, 0, 1000, 0);
    testing::internal::CaptureStdout();
    w->handleLineUIH(&drag);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(announced.count(), 1);
    EXPECT_NE(printed.find("emit_ipc_line"), std::string::npos);
    ASSERT_TRUE(w->m_lines[0]);
    EXPECT_EQ(w->m_lines[0]->x2, 1000);

    QSignalSpy moved(&Messenger::instance(), SIGNAL(ipc_mouseMove_XY(double, double)));
    MouseMoveUIH& move = *w->m_mouseMoves[0];
    // In a profile, WorldX is the distance along the line: 250 from 0,0 towards 1000,0 is the map
    // point 250,0.
    move.WorldX = 250;
    w->handleMouseMoveUIH(&move);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_NEAR(moved[0][0].toDouble(), 250.0, 1e-3);
    EXPECT_DOUBLE_EQ(moved[0][1].toDouble(), 0.0);
    // Before the start: the first end point; a profile without a line: nothing.
    move.WorldX = -50;
    w->handleMouseMoveUIH(&move);
    EXPECT_DOUBLE_EQ(moved[1][0].toDouble(), 0.0);
    // Only one line has been given so far, so profile 2 has nothing to convert the distance with.
    w->m_mouseMoves[2]->WorldX = 10;
    w->handleMouseMoveUIH(w->m_mouseMoves[2].get());
    EXPECT_EQ(moved.count(), 2);
    // A profile the model gives a section for is drawn.
    EXPECT_EQ(bases<PR_DelayTimeProfile>(w->m_plots[0]).size(), 1u);
    testing::internal::CaptureStdout();
    // The dragged line took the first profile; these two fill the others, so the grabbed picture
    // shows all three.
    Q_EMIT merge->ipc_line(100, 900, 1100, 200);
    Q_EMIT merge->ipc_line(100, 100, 300, 1400);
    testing::internal::GetCapturedStdout();
    grab(*w, "multiprofile");
}
