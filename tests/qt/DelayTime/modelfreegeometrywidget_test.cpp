/*
 * Gives the model-free geometry panel a shot whose recorded place is 3000 off and checks that it
 * finds the shift, moves the shot in the merge's table and can put it back. setGather() runs the
 * analysis and decides whether the move button is enabled. The moves write to the shot table of
 * the merge the panel was built with, so the tests read the result there.
 */
#include "qt/DelayTime/modelfreegeometrywidget.h"

#include "data/DelayTime/geometryanalysis_nomodel.h"
#include "qt/Shared/colorlabel.h"
#include "tests/qt/DelayTime/geometry_testing.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Shot 1000 recorded 3000 east of its true place (0, 0); picks
// 400 e + 10 e^2 (e the distance in thousands) from 40 stations on four
// lines.
Points fourLines()
{
    // Line by line from the south, with x from -4500 to 4500 on each, so a short prefix of the
    // list lies on one line.
    Points at;
    for (double y : {-3000.0, -1000.0, 1000.0, 3000.0})
        for (int i = 0; i < 10; ++i) at.push_back({-4500.0 + 1000.0 * i, y});
    return at;
}

std::shared_ptr<Gather> shotGather(const Points& stations, size_t traces, double minimumPick = 0.0)
{
    // Takes the first `traces` stations, which must not exceed the size of the list. Picks are
    // timed from the true place (0, 0): a distance of 2000 gives 800 + 40 = 840. The default
    // minimum of 0 changes no pick.
    return pointGather("Shot", 1000, {3000.0, 0.0}, {0.0, 0.0}, Points(stations.begin(), stations.begin() + traces),
                       2000, [minimumPick](double d) {
                           const double e = d / 1000.0;
                           return std::max(minimumPick, 400.0 * e + 10.0 * e * e);
                       });
}

}  // namespace

TEST(ModelFreeGeometryWidget, FindsAGrossMispositionAndMovesIt)
{
    const Points stations = fourLines();
    auto merge = geometryMerge("DTModelFreeMove", {{3000.0, 0.0}}, stations, "Shot");
    ModelFreeGeometryWidget panel(merge);
    EXPECT_FALSE(panel.m_buttonMove->isEnabled());
    testing::internal::CaptureStdout();
    panel.setGather(shotGather(stations, 40), true);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(panel.m_analysis->m_valid) << panel.m_analysis->m_message;
    EXPECT_TRUE(panel.m_header->text().contains("Shot ID 1000"));
    // The field shows the change, not the new coordinate: from 3000 back to 0 is -3000.
    EXPECT_NEAR(panel.m_predictedEast->text().toDouble(), -3000.0, 150.0);
    EXPECT_NEAR(panel.m_predictedNorth->text().toDouble(), 0.0, 150.0);
    EXPECT_TRUE(panel.m_buttonMove->isEnabled());

    testing::internal::CaptureStdout();
    panel.moveToPredictedLocation();
    EXPECT_NEAR(cell(merge->shot_table(), "Easting", 0), 0.0, 150.0);
    panel.moveToOriginalLocation();
    testing::internal::GetCapturedStdout();
    // Compared exactly, since going back must restore the recorded value and not an estimate.
    EXPECT_EQ(cell(merge->shot_table(), "Easting", 0), 3000.0);
}

TEST(ModelFreeGeometryWidget, TooFewPicksOfferNoMove)
{
    const Points stations = fourLines();
    auto merge = geometryMerge("DTModelFreeFew", {{3000.0, 0.0}}, stations, "Shot");
    ModelFreeGeometryWidget panel(merge);
    // One panel takes both in turn: nine picks, all on the southernmost line, and then no gather
    // at all, whose header text must replace the first.
    for (auto gather : {shotGather(stations, 9), std::shared_ptr<Gather>()}) {
        testing::internal::CaptureStdout();
        panel.setGather(gather, true);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(panel.m_header->text().contains(gather ? "Not enough valid picks" : "No valid gather"));
        EXPECT_FALSE(panel.m_buttonMove->isEnabled());
        // Called directly, past the disabled button, so the method itself has to leave the table
        // alone.
        panel.moveToPredictedLocation();
        EXPECT_EQ(cell(merge->shot_table(), "Easting", 0), 3000.0);
    }
}
