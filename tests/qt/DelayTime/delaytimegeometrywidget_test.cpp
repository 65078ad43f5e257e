/*
 * Checks the panel that predicts where a shot or station really stood from the picks of one
 * gather, and that moves it there and back. The tests build synthetic picks from a known true
 * position, so the prediction can be compared with a known answer. A panel needs its model first
 * and then a gather; recompute hands over the gather, which runs the analysis and fills the
 * header, the predicted fields and the buttons. Moves are then read back from the merge's station
 * table and the model's delay time column.
 */
#include "qt/DelayTime/delaytimegeometrywidget.h"

#include "data/DelayTime/delaytimegeometryanalysis.h"
#include "qt/Graphics/spider_widget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/data/Job/Import/pickmerge_testing.h"
#include "tests/qt/DelayTime/geometry_testing.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Station 2000 recorded at (1000, 1000); its picks were made 60 east of
// that, through V 2000 with 20 ms below every shot and the station.
constexpr std::pair<double, double> kRecorded{1000.0, 1000.0};
// The prediction should therefore be a change of 60 east and 0 north from the recorded place.
constexpr std::pair<double, double> kTruth{1060.0, 1000.0};

// The shots form a ring around the true position, not the recorded one. They are initialised
// before the constructor body runs, which needs them to build the merge. The station under test is
// given first, so it is row 0 of the station table.
struct World {
    std::shared_ptr<Program_Merge> merge;
    std::shared_ptr<Model_DT> model;
    Points shots = ring(1060.0, 1000.0, 20);

    explicit World(const std::string& name)
    {
        merge = geometryMerge(name, shots, {kRecorded, {5000.0, 5000.0}}, "Station");
        model = oneRefractorModel(*merge, 20.0);
    }
    // Picks follow from the true distance: d * 1000 / 2000 is the travel time in ms, and 40 adds
    // 20 ms each for shot and station, so 400 away gives 240 ms. The trace count must not exceed
    // the 20 shots, since the range is cut from their list without a check.
    std::shared_ptr<Gather> gather(size_t traces = 20) const
    {
        return pointGather("Station", 2000, kRecorded, kTruth, Points(shots.begin(), shots.begin() + traces), 1000,
                           [](double d) { return d * 1000.0 / 2000.0 + 40.0; });
    }
    double stationCell(const char* column) const
    {
        return cell(merge->station_table(), column, 0);
    }
};

// The model is set here and the gather later, so a test can look at the panel before any analysis
// has run.
std::unique_ptr<DelayTimeGeometryWidget> panelFor(const World& w)
{
    auto panel = std::make_unique<DelayTimeGeometryWidget>(w.merge);
    panel->setModel(w.model);
    return panel;
}

void recompute(DelayTimeGeometryWidget& panel, const std::shared_ptr<Gather>& gather)
{
    testing::internal::CaptureStdout();
    panel.setGather(gather, true);
    testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(DelayTimeGeometryWidget, PredictsTheOffsetStationAndItsDelayTime)
{
    World w("DTGeomPredict");
    auto panel = panelFor(w);
    EXPECT_FALSE(panel->m_buttonMove->isEnabled());
    recompute(*panel, w.gather());
    ASSERT_TRUE(panel->m_analysis->m_valid) << panel->m_analysis->m_message;
    EXPECT_TRUE(panel->m_header->text().contains("Station ID 2000"));
    // The two fields hold the change of position, not coordinates: 1060 - 1000 = 60 east. The
    // tolerance of 6 allows for an estimate that is close but not exact.
    EXPECT_NEAR(panel->m_predictedEast->text().toDouble(), 60.0, 6.0);
    EXPECT_NEAR(panel->m_predictedNorth->text().toDouble(), 0.0, 6.0);
    // Index 1 stands for refractor 1, the same value a move writes to DelayTime_1.
    EXPECT_NEAR(panel->m_analysis->m_estimatedDelayTimes[1], 20.0, 2.0);
    EXPECT_TRUE(panel->m_buttonMove->isEnabled());
    EXPECT_TRUE(panel->m_buttonMoveBack->isEnabled());
    EXPECT_TRUE(panel->m_predictedEast->isEnabled());
    // One spider vector per trace: each points about 60 east-ward along
    // its own ray.
    EXPECT_EQ(panel->m_spider->m_count, 20);
}

TEST(DelayTimeGeometryWidget, FailuresShowInRedAndOfferNoMove)
{
    World w("DTGeomFail");
    // Without the column in both tables the model still exists but has no delay times to work
    // with, which must be told apart from having no model at all.
    auto noSolution = oneRefractorModel(*w.merge);
    noSolution->table_shot()->column_drop("DelayTime_1");
    noSolution->table_station()->column_drop("DelayTime_1");
    // Traces that share neither the shot nor the station point.
    auto mixed = w.gather();
    // Each trace gets its own station number, and the shots differ already, so no point is common
    // to the whole gather.
    for (int32_t k = 0; k < mixed->traceCount(); ++k)
        mixed->getTrace(k, false)->setHeader(mixed->headerIndex("Station", "PointNumber"), k);
    struct Case {
        const char* message;
        std::shared_ptr<Gather> gather;
        std::shared_ptr<Model_DT> model;
    };
    // Each case spoils one input and keeps the others usable, so the message can only come from
    // that input. The 4 traces of the last one are too few, where 20 are enough.
    for (const Case& c : {Case{"No valid gather", nullptr, w.model}, Case{"No valid delay time model", w.gather(), nullptr},
                          Case{"Must be shot or station", mixed, w.model},
                          Case{"Invalid delay time solution", w.gather(), noSolution},
                          Case{"Not enough valid picks", w.gather(4), w.model}}) {
        SCOPED_TRACE(c.message);
        auto panel = std::make_unique<DelayTimeGeometryWidget>(w.merge);
        panel->setModel(c.model);
        recompute(*panel, c.gather);
        EXPECT_TRUE(panel->m_header->text().contains(c.message)) << panel->m_header->text().toStdString();
        EXPECT_TRUE(panel->m_header->text().contains("red"));
        EXPECT_FALSE(panel->m_buttonMove->isEnabled());
        EXPECT_FALSE(panel->m_buttonMoveBack->isEnabled());
        // Called directly, past the disabled button: the method itself must leave the station
        // where it is when there is no valid prediction.
        panel->moveToPredictedLocation();
        EXPECT_EQ(w.stationCell("Easting"), kRecorded.first);
    }
}

TEST(DelayTimeGeometryWidget, MovesThroughTheMergeAndBack)
{
    World w("DTGeomMove");
    auto panel = panelFor(w);
    recompute(*panel, w.gather());
    ASSERT_TRUE(panel->m_analysis->m_valid);
    // Kept before the first move, because the test later compares the table cell with the value
    // that was predicted at this point.
    const double predictedDelay = panel->m_analysis->m_estimatedDelayTimes[1];
    const QString predictedEast = panel->m_predictedEast->text();
    // The spy has to exist before the first move, as it records only signals sent after its
    // creation.
    QSignalSpy moved(w.merge.get(), &Program_Merge::signal_station_moved);

    // An edited change of 0 still writes the predicted delay time.
    panel->m_predictedEast->setText("0");
    // Text that does not read as a number does not stop the move: the delay time below is still
    // written.
    panel->m_predictedNorth->setText("not a number");
    testing::internal::CaptureStdout();
    panel->moveToPredictedLocation();
    EXPECT_EQ(w.stationCell("Easting"), kRecorded.first);
    EXPECT_NEAR(cell(w.model->table_station(), "DelayTime_1", 0), predictedDelay, 1e-6);

    panel->m_predictedEast->setText(predictedEast);
    panel->moveToPredictedLocation();
    EXPECT_NEAR(w.stationCell("Easting"), kTruth.first, 6.0);
    EXPECT_NEAR(w.stationCell("DistanceMoved"), 60.0, 6.0);
    // A second move from the moved place, then back to the initial one.
    panel->moveToPredictedLocation();
    panel->moveToOriginalLocation();
    testing::internal::GetCapturedStdout();
    // Compared exactly, not within a tolerance: going back restores the recorded coordinates, even
    // after several moves.
    EXPECT_EQ(w.stationCell("Easting"), kRecorded.first);
    EXPECT_EQ(w.stationCell("Northing"), kRecorded.second);
    // Four calls give four signals: the change of 0, the predicted move, the second move and the
    // way back. A move that leaves the position unchanged is announced too.
    EXPECT_EQ(moved.count(), 4);
    EXPECT_EQ(moved.at(0).at(0).toLongLong(), 2000);
}

// The geometry-correction block of a merge whose "Pick_User" holds no pick
// (emptied by a copy) while the window's picker filled "Pick_Threshhold":
// the block starts on the column that holds picks.
TEST(DelayTimeGeometryWidget, PickVersionStartsOnAColumnThatHoldsPicks)
{
    PickMergeRoot r;
    ASSERT_TRUE(r.make("Picked", {{1, 1000.0, 2000.0}}, {{10, 1020.0, 2000.0}}, {{1, 10, 12.0f}}));
    auto merge = std::make_shared<Program_Merge>("Picked", VelmoraAppData::data_root(r.m_root), false, -9999);
    for (const char* column : {"Pick_Empty", "Pick_Threshhold"}) ASSERT_TRUE(merge->trace_column_add(column));
    // The order of the two copies matters. The pick of 12 must reach Pick_Threshhold before the
    // unfilled Pick_Empty overwrites Pick_User; the other way round both columns would end up
    // without a pick.
    ASSERT_TRUE(merge->trace_column_copy_float("Pick_User", "Pick_Threshhold", false, false));
    ASSERT_TRUE(merge->trace_column_copy_float("Pick_Empty", "Pick_User", false, false));
    DelayTimeGeometryWidget panel(merge);
    EXPECT_EQ(panel.m_pickVersion->currentText(), "Pick_Threshhold");
}
