/*
 * Feeds the pick QC window a hand-made gather and reads back its plots, its map and its geometry
 * panel. World builds a merge, a model over that merge and the window over both; show() then puts
 * a gather in the window and reloads it. The first two tests look at what a reload leaves behind:
 * with picks the model explains, with a pick column that is absent, and with a branch that covers
 * no trace. The last test loads no gather and sends selections into and out of the window instead.
 */
#include "qt/DelayTime/dtpickqcwidget.h"

#include "data/DelayTime/delaytimegeometryanalysis.h"
#include "qt/DelayTime/delaytimegeometrywidget.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/DelayTime/geometry_testing.h"
#include "tests/qt/Graphics/plot_testing.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Shot-ordered: shot 1000 at (0, 0) with twenty stations around it, picks
// through V 2000 and 20 ms at both ends.
struct World {
    // Initialised before the constructor body, which lays the merge's stations on these points.
    // gather() reads the same list, so trace k matches station 2000 + k.
    Points stations = ring(0.0, 0.0, 20);
    std::shared_ptr<Program_Merge> merge;
    std::shared_ptr<Model_DT> model;
    std::unique_ptr<DTPickQCWidget> window;

    explicit World(const std::string& name)
    {
        merge = geometryMerge(name, {{0.0, 0.0}, {4000.0, 0.0}, {0.0, 4000.0}}, stations, "Shot");
        model = oneRefractorModel(*merge, 20.0);
        // Google Test allows one stdout capture at a time, so each must be closed before the next
        // opens, here and in show().
        testing::internal::CaptureStdout();
        window = std::make_unique<DTPickQCWidget>(merge, model);
        testing::internal::GetCapturedStdout();
    }
    std::shared_ptr<Gather> gather() const
    {
        // The recorded and the true place are equal, so no position error is built in. The 40 is
        // the model's 20 ms at the shot plus 20 ms at the station: a station 1500 away gets 750 +
        // 40 = 790.
        return pointGather("Shot", 1000, {0.0, 0.0}, {0.0, 0.0}, stations, 2000,
                           [](double d) { return d * 1000.0 / 2000.0 + 40.0; });
    }
    void show(const std::shared_ptr<Gather>& g)
    {
        // The gather must be in place before the reload, which builds the plots from it.
        window->m_rawGather = g;
        testing::internal::CaptureStdout();
        window->reload_current_object();
        testing::internal::GetCapturedStdout();
    }
};

}  // namespace

TEST(DTPickQCWidget, PlotsPicksPredictionsAndDifferences)
{
    World w("PickQCPlots");
    w.show(w.gather());
    auto picks = bases<PR_HeaderCrossplot>(w.window->m_plotTime);
    // Fatal on purpose of the indexing below; the order counts too, picks first and predictions
    // second.
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[0]->m_yColumn, "Pick_User");
    EXPECT_EQ(picks[0]->m_pointColor, QColor(255, 0, 0));
    EXPECT_EQ(picks[1]->m_yColumn, "Predicted");
    EXPECT_EQ(picks[1]->m_pointColor, QColor(0, 0, 255));
    auto byAzimuth = bases<PR_HeaderCrossplot>(w.window->m_plotAzimuth);
    ASSERT_EQ(byAzimuth.size(), 1u);
    EXPECT_EQ(byAzimuth[0]->m_xColumn, "Azimuth");
    EXPECT_EQ(byAzimuth[0]->m_xMin, -40.0);
    EXPECT_EQ(bases<PR_HeaderCrossplot>(w.window->m_plotOffset).at(0)->m_yColumn, "Diff");
    ASSERT_EQ(w.window->m_map->m_extraOverlays.size(), 1u);
    EXPECT_NE(dynamic_cast<PR_GatherSpider*>(w.window->m_map->m_extraOverlays[0].get()), nullptr);

    // The model explains the picks: the differences are near 0 everywhere.
    Gather& shown = *w.window->m_displayGather;
    // The offsets run from 1500 to 1900, inside the model's branch window of 0 to 100000, so no
    // trace is dropped.
    ASSERT_EQ(shown.traceCount(), 20);
    const int32_t diff = shown.headerIndex("Trace", "Diff");
    for (int32_t k = 0; k < shown.traceCount(); ++k) EXPECT_NEAR(shown.getTrace(k, false)->getHeader(diff), 0.0, 1.0);
    // The geometry panel works on the same gather and finds the shot in place.
    ASSERT_TRUE(w.window->m_geometry->m_analysis->m_valid);
    EXPECT_NEAR(w.window->m_geometry->m_analysis->m_predictedChange[0], 0.0, 6.0);
    grab(*w.window, "dtpickqcwidget");

    // A pick version the gather lacks empties the plots.
    w.window->m_pickVersion->setStrings({"Pick_User", "Pick_Other"});
    // pointGather writes Pick_User as its one pick column, so this choice matches nothing. The
    // next reload must also clear the overlay left by the first.
    w.window->m_pickVersion->selectText("Pick_Other");
    w.show(w.gather());
    EXPECT_TRUE(bases<PR_HeaderCrossplot>(w.window->m_plotTime).empty());
    EXPECT_TRUE(w.window->m_map->m_extraOverlays.empty());
}

TEST(DTPickQCWidget, TracesOutsideEveryBranchLeaveThePlotsEmpty)
{
    World w("PickQCNoBranch");
    // The shortest offset is 1500, so a window of 0 to 10 holds no trace. It has to be set before
    // show(), whose reload applies it.
    w.model->branch_set(branchWithWindows({{0, 10}}));
    w.show(w.gather());
    EXPECT_EQ(w.window->m_displayGather->traceCount(), 0);
    EXPECT_TRUE(bases<PR_HeaderCrossplot>(w.window->m_plotTime).empty());
    // The geometry panel still has the whole working gather.
    ASSERT_TRUE(w.window->m_geometry->m_gather);
    EXPECT_EQ(w.window->m_geometry->m_gather->traceCount(), 20);
}

TEST(DTPickQCWidget, FollowsSelectionsOfItsOwnMergeOnly)
{
    World w("PickQCSelect");
    RefractionMapWidget& map = *w.window->m_map;
    const std::string name = w.merge->mergeName();
    testing::internal::CaptureStdout();
    w.window->ipc_selectShot(name, 1002);
    const int32_t selected = map.ClickSelectedID;
    // Shot 1001 exists in this merge too, so it is the foreign merge name alone that must keep the
    // selection at 1002.
    w.window->ipc_selectShot("PickQCOther", 1001);
    const int32_t afterOtherMerge = map.ClickSelectedID;
    // 2003 is a station of this merge, but the merge is ordered by shot, so the selected shot has
    // to stay.
    w.window->ipc_selectStation(name, 2003);
    const int32_t afterStation = map.ClickSelectedID;
    testing::internal::GetCapturedStdout();
    // Checked after the capture has ended, so that a failure message reaches the real output.
    EXPECT_EQ(selected, 1002);
    EXPECT_EQ(afterOtherMerge, 1002);
    EXPECT_EQ(afterStation, 1002);

    // Its own selection goes out as a shot of this merge.
    QSignalSpy shots(w.merge.get(), &Program_Merge::ipc_selectShot);
    // A spy counts from its creation, so the selections made above are not included.
    QSignalSpy stations(w.merge.get(), &Program_Merge::ipc_selectStation);
    testing::internal::CaptureStdout();
    w.window->handleBroadcastSelect();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(shots.count(), 1);
    EXPECT_EQ(shots.at(0).at(0).value<std::string>(), name);
    EXPECT_EQ(shots.at(0).at(1).toLongLong(), 1002);
    EXPECT_EQ(stations.count(), 0);

    // With another mouse action nothing is followed or sent.
    ASSERT_GT(map.m_mouseCombo->count(), 1);
    map.m_mouseCombo->setCurrentIndex(1);
    testing::internal::CaptureStdout();
    // Shot 1000 differs from the selected 1002, so following it would show.
    w.window->ipc_selectShot(name, 1000);
    w.window->handleBroadcastSelect();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(map.ClickSelectedID, 1002);
    // The count adds up over the test: this is still the one signal of the first broadcast.
    EXPECT_EQ(shots.count(), 1);
}
