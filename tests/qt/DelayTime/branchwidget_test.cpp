/*
 * Drives a BranchWidget without real mouse or keyboard input: each test fills an input handler's
 * public fields, or passes map coordinates, and calls the matching handle method directly. Lines,
 * keys and clicks change the widget's own branch set, and the plot handlers work on the current
 * location and current branch number, so tests put those in place first. Results are read back
 * from the location's per-branch arrays, indexed by branch number. The last tests check what is
 * drawn and whether it can be read at two screen sizes.
 */
#include "qt/DelayTime/branchwidget.h"

#include "data/Gather/gather.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_branch.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/DelayTime/delaytime_window_testing.h"
#include "tests/qt/Shared/plot_size_testing.h"
#include "tests/tools/screenshot_testing.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::unique_ptr<BranchWidget> branchWindow(const std::shared_ptr<Program_Merge>& merge,
                                           const std::shared_ptr<Model_DT>& model)
{
    // GoogleTest allows one stdout capture at a time, so this helper must not be called while a
    // test has its own capture open.
    testing::internal::CaptureStdout();
    auto w = std::make_unique<BranchWidget>(merge, model);
    testing::internal::GetCapturedStdout();
    return w;
}

// A finished drag from (x1, t1) to (x2, t2) over `pixels` screen pixels.
void drag(LineDragUIH& h, double x1, double t1, double x2, double t2, int pixels)
{
    h.Dragging = false;
    // Under 12 pixels the gesture counts as a click. The screen length is set apart from the world
    // coordinates, so a test can pair a long line in offset and time with a tiny hand movement.
    h.Click = pixels < 12;
    h.m_startWorldX = x1;
    h.m_startWorldY = t1;
    h.m_endWorldX = x2;
    h.m_endWorldY = t2;
    h.m_startScreenX = h.m_startScreenY = 0;
    h.m_endScreenX = pixels;
    h.m_endScreenY = 0;
}

}  // namespace

TEST(BranchWidget, DraggedLineDefinesTheCurrentBranch)
{
    auto merge = squareMerge("DTBranchLine");
    // The 0 gives a model whose branch set starts empty; tests that pass 1 start with one location
    // at (500, 500).
    auto model = squareModel(*merge, "M", 0);
    auto w = branchWindow(merge, model);
    EXPECT_NE(w->m_branch, model->branch()) << "a working copy";
    auto location = std::make_shared<BranchLocation>(100.0, 100.0);
    w->m_branch->m_list.push_back(location);
    // The line is written into the current location, so one has to be set before the handler runs.
    w->m_currentLocation = location;
    struct Case {
        double x1, t1, x2, t2;
        int pixels;
        bool defines;
    };
    // The refused lines span 5 in offset, 11 pixels on screen, or 0.0005 in time. The accepted one
    // comes last because all cases share one location and its flag would stay set. It is drawn
    // from far to near, so the offsets must also come out sorted.
    for (const Case& c : {Case{1000, 300, 1005, 700, 50, false}, Case{1000, 300, 3000, 700, 11, false},
                          Case{1000, 300, 3000, 300.0005, 50, false}, Case{3000, 700, 1000, 300, 50, true}}) {
        drag(*w->m_plotLine, c.x1, c.t1, c.x2, c.t2, c.pixels);
        testing::internal::CaptureStdout();
        w->handlePlotLine(w->m_plotLine.get());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(location->m_flags->m_data[1], c.defines) << c.x2 << " " << c.pixels;
    }
    EXPECT_FLOAT_EQ(location->m_minOffset->m_data[1], 1000.0f);
    EXPECT_FLOAT_EQ(location->m_maxOffset->m_data[1], 3000.0f);
    // 2000 of offset over 400 ms is 5 per ms, or 5000 per second. Carried back to zero offset the
    // line meets 300 - 1000 / 5 = 100 ms, and the delay time is half of that, 50.
    EXPECT_FLOAT_EQ(location->m_velocity->m_data[1], 5000.0f);
    EXPECT_FLOAT_EQ(location->m_delayTime->m_data[1], 50.0f);
    EXPECT_EQ(model->branch()->m_list.size(), 0u) << "the model's set is untouched";

    // A line drawn with moveout on is stored in true times.
    w->m_moveout = true;
    w->m_moveoutVelocity = 2000.0;
    w->m_currentBranch = 2;
    // At 2000 the moveout is 500 ms at offset 1000 and 1500 ms at 3000, so -200 and -800 stand for
    // true times 300 and 700: the same line as before, hence 5000 again.
    drag(*w->m_plotLine, 1000, -200, 3000, -800, 50);
    testing::internal::CaptureStdout();
    w->handlePlotLine(w->m_plotLine.get());
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(location->m_velocity->m_data[2], 5000.0f);
}

TEST(BranchWidget, KeysChooseTheBranchAndDeleteLocations)
{
    auto merge = squareMerge("DTBranchKeys");
    auto model = squareModel(*merge, "M", 1);
    auto w = branchWindow(merge, model);
    KeyClickUIH& keys = *w->m_plotKeys;
    // Only the 3 takes effect; 7 and A leave the branch as it was.
    for (int key : {int(Qt::Key_3), int(Qt::Key_7), int(Qt::Key_A)}) {
        keys.Key = key;
        w->handlePlotKey(&keys);
    }
    EXPECT_EQ(w->m_currentBranch, 3);
    EXPECT_TRUE(w->m_labelBranch->text().contains("Defining branch #3"));

    // The gather stays where it is under the cursor when a key changes the
    // label: at every width the label needs as many lines as before.
    {
        // A new window is needed because the first one's label has already been changed by a key.
        // Both loops must use the same widths, since heights are compared by position.
        auto fresh = branchWindow(merge, model);
        ColorLabel& label = *fresh->m_labelBranch;
        std::vector<int> before;
        for (int width = 40; width <= 600; width += 4) before.push_back(label.heightForWidth(width));
        KeyClickUIH& k = *fresh->m_plotKeys;
        k.Key = Qt::Key_1;
        fresh->handlePlotKey(&k);
        for (int width = 40, i = 0; width <= 600; width += 4, ++i)
            EXPECT_EQ(label.heightForWidth(width), before[size_t(i)]) << "label width " << width;
    }

    ASSERT_EQ(w->m_branch->m_list.size(), 1u);
    KeyClickUIH& map = *w->m_mapKeys;
    // The cursor is put far from the only location, so the R below shows that deleting has no
    // distance limit, while X deletes nothing.
    map.WorldX = 1e6;
    map.WorldY = -1e6;
    map.Key = Qt::Key_X;
    testing::internal::CaptureStdout();
    w->handleMapKey(&map);
    EXPECT_EQ(w->m_branch->m_list.size(), 1u);
    map.Key = Qt::Key_R;
    w->handleMapKey(&map);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(w->m_branch->m_list.empty()) << "at any distance";
    EXPECT_EQ(w->m_currentLocation, nullptr);
}

TEST(BranchWidget, MapClicksMakeOrPickLocations)
{
    auto merge = squareMerge("DTBranchClick");
    auto model = squareModel(*merge, "M", 1);
    auto w = branchWindow(merge, model);
    // Before any click nothing loads.
    w->reload_gather();
    EXPECT_EQ(w->m_currentLocation, nullptr);
    // The click at (550, 500) is 50 from the location, inside this separation; (100, 100) is about
    // 566 away, outside it.
    w->m_leSeparation->setText("100");
    testing::internal::CaptureStdout();
    // Near the location at (500, 500): it is picked and the click snaps to it.
    w->handleMapLeftClick(550, 500);
    EXPECT_EQ(w->m_branch->m_list.size(), 1u);
    EXPECT_EQ(w->m_clickX, 500.0);
    // Far away: a new location, filled by interpolation.
    w->handleMapLeftClick(100, 100);
    ASSERT_EQ(w->m_branch->m_list.size(), 2u);
    EXPECT_TRUE(w->m_currentLocation->m_flags->m_data[1]);
    EXPECT_EQ(w->m_prLocation->m_location, w->m_currentLocation);
    // "Clear all" keeps the interpolation options.
    w->m_leScalar->setText("50");
    w->updateInterpolationOptions();
    w->clearAll();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(w->m_branch->m_list.empty());
    // The typed 50 does not become the scalar in use: the set holds 100 while the field still
    // shows 50.
    EXPECT_EQ(w->m_branch->m_scalar, 100.0);
    EXPECT_EQ(w->m_leScalar->text(), "50") << "kept as typed, for OK to refuse";
}

TEST(BranchWidget, PicksWithoutGathersShowAsCrossPlot)
{
    auto merge = squareMerge("DTBranchPicks");
    auto model = squareModel(*merge, "M", 1);
    auto w = branchWindow(merge, model);
    EXPECT_FALSE(w->m_hasGathers);
    EXPECT_EQ(w->m_streamEditor, nullptr);
    // The pick name must be among the choices and match the header added below, or the plot has no
    // pick to show.
    w->m_comboPick->setStrings({"Pick_User"});
    auto gather = std::make_shared<Gather>();
    const int32_t off = gather->headerIndexAdd("Trace", "Offset", 6);
    const int32_t pick = gather->headerIndexAdd("Trace", "Pick_User", 6);
    for (int i = 1; i <= 4; ++i) {
        auto t = gather->newTrace();
        t->setHeader(off, 500.0 * i);
        t->setHeader(pick, 100.0 * i);
    }
    w->m_currentLocation = w->m_branch->m_list.at(0);
    // With no gathers to load, the traces are handed over directly: offsets 500 to 2000 with picks
    // at 100 to 400.
    w->m_processedGather = gather;
    w->reloadPlot();
    int crossplots = 0;
    for (const auto& r : w->m_plot->m_plot->m_image->m_baseList)
        crossplots += std::dynamic_pointer_cast<PR_HeaderCrossplot>(r->m_renderable) != nullptr;
    EXPECT_EQ(crossplots, 1);
    // The line handler must still be last in the plot's handler list after a reload.
    EXPECT_EQ(w->m_plot->m_plot->m_uihs.back(), w->m_plotLine);
    grabWindow(*w, "branch_window");
}

// The time-offset plot, the maps and the labels over them are readable on a
// large and on a small screen.
TEST(BranchWidget, ReadableOnLargeAndSmallScreens)
{
    auto merge = squareMerge("DTBranchScreens");
    auto model = squareModel(*merge, "M", 1);
    auto w = branchWindow(merge, model);
    // One window is used for both sizes, large first, so it must also adapt when shrunk.
    for (const QSize& screen : {kLargeScreen, kSmallScreen}) {
        SCOPED_TRACE(screen.width());
        EXPECT_EQ(unreadableParts(*w, screen), std::vector<std::string>());
    }
    screenshot(*w, "branch_small_screen", kSmallScreen.width(), kSmallScreen.height());
}
