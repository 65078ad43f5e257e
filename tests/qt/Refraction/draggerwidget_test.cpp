/*
 * Drives a DraggerWidget through mouse events, key presses and direct calls to moveTo and
 * applyMove, then reads its members to see the effect. The helpers set up a small merge and a
 * synthetic gather whose headers give one shot position and whose samples may come from another,
 * so that moving the shot to the second position shows up as flat arrivals. A position goes from
 * the gather into the widget, changes with moveTo, and reaches the merge's tables with applyMove.
 * Numbers typed into a field are followed by Return, which makes the widget read and correct them.
 */
#include "qt/Refraction/draggerwidget.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/tablefilemanager.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/data/Gather/gather_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

constexpr double kVelocity = 2000.0;  // m/s
constexpr float kInterval = 4.0f;     // ms

// A geometry merge of one shot (ID 1000) where the merge believes it is and
// a line of 24 stations (IDs 2000..) 100 m apart along y = 0.
std::shared_ptr<Program_Merge> lineMerge(const std::string& name, std::pair<double, double> shot)
{
    // Row r becomes station 2000 + r at x = 100 * r, so station 2003 lies at (300, 0). shotGather
    // numbers its traces by the same rule, and the tests' expected counts and IDs depend on it.
    std::vector<std::pair<double, double>> stations;
    for (int i = 0; i < 24; ++i) stations.emplace_back(100.0 * i, 0.0);
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    // This temporary is built for its side effect: it sets up the merge from the two point lists
    // and is gone before the next statement opens the same merge by name and path alone. Each test
    // passes a different name, so no test opens the merge of another.
    Program_Merge(name, VelmoraAppData::data_root(root), squarePoints("Shot", 1000, {shot}), squarePoints("Station", 2000, stations));
    return std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root), false, -9999);
}

// The shot gather of the merge's stations, its shot headers at `placed`,
// each trace's first arrival the direct wave from `truth` at kVelocity: a
// ramp from 0 at the arrival to 1 one sample later, so that the arrival
// reads back exactly where the ramp crosses 0.5, half a sample late.
std::shared_ptr<Gather> shotGather(Program_Merge& merge, std::pair<double, double> placed,
                                   std::pair<double, double> truth, float interval = kInterval)
{
    const auto stations = merge.station_table();
    const int32_t colE = stations->column_index(Hdr::Easting, -1);
    const int32_t colN = stations->column_index(Hdr::Northing, -1);
    std::vector<std::vector<float>> samples;
    std::vector<double> ids, east, north, line, point;
    for (int64_t r = 0; r < stations->row_count(); ++r) {
        const double x = stations->getDouble(static_cast<uint64_t>(r), colE);
        const double y = stations->getDouble(static_cast<uint64_t>(r), colN);
        // Metres over metres per second, times 1000 for milliseconds: a station 1000 m from the
        // true shot gets its arrival at 500 ms.
        const double arrival = 1000.0 * std::hypot(x - truth.first, y - truth.second) / kVelocity;
        // At 4 ms the trace covers about 2000 ms. The longest path in these tests, about 2385 m,
        // arrives near 1193 ms, so the ramp lies inside the trace.
        std::vector<float> trace(500);
        for (size_t j = 0; j < trace.size(); ++j)
            trace[j] = static_cast<float>(std::clamp((j * interval - arrival) / interval, 0.0, 1.0));
        samples.push_back(trace);
        ids.push_back(2000.0 + r);
        east.push_back(x);
        north.push_back(y);
        // Line and point numbers in the reverse of the station order.
        line.push_back(r < 12 ? 2 : 1);
        point.push_back(100.0 - r);
    }
    auto g = gatherOfSamples(samples, interval);
    const size_t n = samples.size();
    setHeaderValues(*g, "Shot", "ShotID", std::vector<double>(n, 1000.0), 3);
    // The headers take `placed` while the samples were shaped by `truth`. Where the two differ,
    // offsets computed from the headers no longer fit the arrival times, as with a shot recorded
    // at the wrong place.
    setHeaderValues(*g, "Shot", "Easting", std::vector<double>(n, placed.first));
    setHeaderValues(*g, "Shot", "Northing", std::vector<double>(n, placed.second));
    setHeaderValues(*g, "Station", "StationID", ids, 3);
    setHeaderValues(*g, "Station", "Easting", east);
    setHeaderValues(*g, "Station", "Northing", north);
    setHeaderValues(*g, "Station", "LineNumber", line, 3);
    setHeaderValues(*g, "Station", "PointNumber", point, 3);
    return g;
}

// The first-arrival time of every shown trace as drawn (time shift
// included): where the samples first cross 0.5.
std::vector<double> arrivals(Gather& g)
{
    // A trace that never reaches 0.5 adds nothing, so the result can be shorter than the trace
    // count; check its size before relying on it.
    std::vector<double> out;
    for (int32_t i = 0; i < g.traceCount(); ++i) {
        const auto t = g.getTrace(i, false);
        const auto s = t->getSamples();
        // Starts at 1 because the crossing is interpolated from the sample before it. Sample 0 of
        // these traces is 0, since no arrival lies before time zero, so b - a is positive at the
        // crossing.
        for (uint64_t j = 1; j < s->length; ++j) {
            if (s->m_data[j] < 0.5f) continue;
            const double a = s->m_data[j - 1];
            const double b = s->m_data[j];
            // For an arrival at 10 ms and a 4 ms interval, samples 2 and 3 hold 0 and 0.5, which
            // gives (2 + 1) * 4 = 12 ms.
            const double at = (j - 1 + (0.5 - a) / (b - a)) * t->m_sampleInterval;
            out.push_back(t->m_startTime + at + t->m_timeShift);
            break;
        }
    }
    return out;
}

// Difference between the latest and the earliest value. The vector must not be empty, because both
// iterators would then be end() and could not be dereferenced.
double spread(const std::vector<double>& v)
{
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *hi - *lo;
}

// Shows the widget at a fixed size, handles the pending events and renders it once with grab, so
// that layout and painting are done before mapPixel reads the viewport. The fixed size also makes
// two draggers of one merge comparable pixel by pixel.
void showDragger(DraggerWidget& w)
{
    w.resize(1100, 800);
    w.show();
    QApplication::processEvents();
    w.grab();
}

// Applies the viewport's scale and offset and rounds to the nearest pixel, so call it after
// showDragger. The way back through screenToWorldX gives the position of that pixel, which can
// differ from x by a part of a pixel.
QPoint mapPixel(const DraggerWidget& w, double x, double y)
{
    const Viewport2D& v = *w.m_map->m_viewport2D;
    return QPoint(static_cast<int>(std::lround(v.m_sx * x + v.m_ox)),
                  static_cast<int>(std::lround(v.m_sy * y + v.m_oy)));
}

}  // namespace

// Places the shot about 300 m east of where its arrivals come from and drags it back with the
// mouse. Before the drag, station 2000 has its arrival near 609 ms but an offset of 1504 m, so LMO
// at 2000 m/s draws it near -143 ms; station 2023 is drawn near +139 ms. Once the header position
// is right, the two shifts match the travel times and the difference vanishes.
TEST(DraggerWidget, DraggingAMisplacedShotBackFlattensItsArrivalsUnderLmo)
{
    const std::pair<double, double> misplaced{1450.0, 400.0};
    auto merge = lineMerge("DragKnown", misplaced);
    // The true spot is taken on a map pixel, so that a drag can reach it: a
    // dragger without a gather shows the same map.
    std::pair<double, double> truth;
    QPoint target;
    {
        // The probe lives only in this block; its pixel and position are kept. The second dragger
        // has the same merge and the same size, so the pixel stands for the same position there.
        DraggerWidget probe(merge, nullptr, "Shot");
        showDragger(probe);
        target = mapPixel(probe, 1150.0, 400.0);
        const Viewport2D& v = *probe.m_map->m_viewport2D;
        // Converting the pixel back gives the very position a drag to it will produce. With a
        // plain 1150 the exact comparisons after the release could miss by a part of a pixel.
        truth = {v.screenToWorldX(target.x()), v.screenToWorldY(target.y())};
    }
    ASSERT_NEAR(truth.first, 1150.0, 20.0);

    DraggerWidget w(merge, shotGather(*merge, misplaced, truth), "Shot");
    showDragger(w);
    EXPECT_EQ(w.m_id, 1000);
    EXPECT_EQ(w.m_initialX, misplaced.first);
    // Button 1 selects LMO. The click has to come before the typing, since it enables the velocity
    // field and a disabled field ignores key presses.
    w.m_radioMoveout->m_buttons[1]->click();
    EXPECT_TRUE(w.m_leLmoVelocity->isEnabled());
    w.m_leLmoVelocity->setText(QString::number(kVelocity));
    QTest::keyClick(w.m_leLmoVelocity, Qt::Key_Return);
    ASSERT_TRUE(w.m_shown);
    ASSERT_EQ(w.m_shown->traceCount(), 24);
    // Placed 300 m off, the arrivals under LMO are far from flat.
    EXPECT_GT(spread(arrivals(*w.m_shown)), 40.0);

    // Press on the shot, drag onto the true spot, release.
    Painter_Widget* map = w.m_map->m_plot;
    const QPoint from = mapPixel(w, misplaced.first, misplaced.second);
    QTest::mouseMove(map, from);
    QTest::mousePress(map, Qt::LeftButton, {}, from);
    // A stop halfway makes the drag more than one step; the last step alone decides the final
    // position.
    QTest::mouseMove(map, (from + target) / 2);
    QTest::mouseMove(map, target);
    QTest::mouseRelease(map, Qt::LeftButton, {}, target);
    EXPECT_DOUBLE_EQ(w.m_currentX, truth.first);
    EXPECT_DOUBLE_EQ(w.m_currentY, truth.second);
    const std::vector<double> flat = arrivals(*w.m_shown);
    ASSERT_EQ(flat.size(), 24u);
    // The read-back delay depends on where the ramp falls between samples: an arrival at 10 ms
    // reads 2 ms late, one at 11 ms about 2.33 ms late. Even at the right position the spread is
    // therefore not exactly zero.
    EXPECT_LE(spread(flat), kInterval);
    // Moving after the release moves nothing.
    QTest::mouseMove(map, target + QPoint(30, 30));
    EXPECT_DOUBLE_EQ(w.m_currentX, truth.first);
    // The map's zoom stays; the green point and the blue line follow.
    EXPECT_EQ(w.m_currentPoint->m_x, std::vector<double>({truth.first}));
    // The line runs from the starting position to the current one, so its first end and the
    // initial point keep the misplaced x.
    EXPECT_EQ(w.m_moveLine->m_x, std::vector<double>({misplaced.first, truth.first}));
    EXPECT_EQ(w.m_initialPoint->m_x, std::vector<double>({misplaced.first}));
}

TEST(DraggerWidget, ShowsPositionsTruncatedAndTheDistanceMoved)
{
    auto merge = lineMerge("DragLabels", {1000.9, 2000.4});
    DraggerWidget w(merge, shotGather(*merge, {1000.9, 2000.4}, {1000.9, 2000.4}), "Shot");
    showDragger(w);
    // Empty until the first drag step.
    EXPECT_TRUE(w.m_lblInitial->text().isEmpty());
    EXPECT_TRUE(w.m_lblCurrent->text().isEmpty());
    EXPECT_TRUE(w.m_lblDistance->text().isEmpty());
    // The ID label does not wait for a move; it is filled from the start.
    EXPECT_EQ(w.m_lblID->text(), "<font color=black>1000</font>");
    struct Case {
        double x, y;
        const char *current, *distance;
    };
    // Truncation goes toward zero: 1003.9 shows as 1003 and -0.5 as 0, where rounding down would
    // give -1. The first move is 3 m by 4 m, hence 5. The second distance is 1001.4 m from the
    // start; counted from the previous step it would be about 1004.
    for (const Case& c : {Case{1003.9, 2004.4, "<font color=green>1003,2004</font>", "<font color=black>5</font>"},
                          Case{-0.5, 2000.4, "<font color=green>0,2000</font>", "<font color=black>1001</font>"}}) {
        SCOPED_TRACE(c.current);
        w.moveTo(c.x, c.y);
        EXPECT_EQ(w.m_lblInitial->text(), "<font color=red>1000,2000</font>");
        EXPECT_EQ(w.m_lblCurrent->text(), c.current);
        EXPECT_EQ(w.m_lblDistance->text(), c.distance);
    }
}

TEST(DraggerWidget, NumbersAreCorrectedAndTheOptionsShapeTheShownGather)
{
    auto merge = lineMerge("DragOptions", {1150.0, 400.0});
    DraggerWidget w(merge, shotGather(*merge, {1150.0, 400.0}, {1150.0, 400.0}), "Shot");
    showDragger(w);
    // With their options off, the three number fields are disabled.
    EXPECT_FALSE(w.m_leLmoVelocity->isEnabled());
    EXPECT_FALSE(w.m_leMaxOffset->isEnabled());
    EXPECT_FALSE(w.m_leAgcWindow->isEnabled());
    EXPECT_EQ(w.m_chkAgc->text(), "Apply AGC  ");

    // "50" is read as 100; an empty "Max offset" as 10000.
    w.m_radioMoveout->m_buttons[1]->click();
    w.m_leLmoVelocity->setText("50");
    QTest::keyClick(w.m_leLmoVelocity, Qt::Key_Return);
    EXPECT_EQ(w.m_leLmoVelocity->text(), "100");
    const int32_t offset = w.m_shown->headerIndex("Trace", "Offset");
    const auto first = w.m_shown->getTrace(0, false);
    // The LMO shift is minus the travel time over the offset: at 100 m/s, an offset of 500 m gives
    // -5000 ms.
    EXPECT_NEAR(first->m_timeShift, -1000.0 * first->getHeader(offset) / 100.0, 1e-2);
    w.m_chkOffsetLimit->click();
    EXPECT_TRUE(w.m_leMaxOffset->isEnabled());
    w.m_leMaxOffset->setText("");
    QTest::keyClick(w.m_leMaxOffset, Qt::Key_Return);
    EXPECT_EQ(w.m_leMaxOffset->text(), "10000");
    // The farthest stations are about 1218 m from the shot, so a limit of 10000 drops no trace.
    EXPECT_EQ(w.m_shown->traceCount(), 24);
    // Only the traces within 500 m of the shot.
    w.m_leMaxOffset->setText("500");
    QTest::keyClick(w.m_leMaxOffset, Qt::Key_Return);
    // The shot is 400 m off the line, so 500 m leaves 300 m along it: the stations at x = 900 to
    // 1400. The one at 800 has an offset of about 532 m and drops out.
    EXPECT_EQ(w.m_shown->traceCount(), 6);
    for (double o : headerValues(*w.m_shown, "Trace", "Offset")) EXPECT_LE(o, 500.0);
    // Lifts the limit again, because the checks below expect 24 traces.
    w.m_chkOffsetLimit->click();

    // "Moveout trend" without a trend in the merge: no moveout.
    w.m_radioMoveout->m_buttons[2]->click();
    EXPECT_FALSE(w.m_leLmoVelocity->isEnabled());
    EXPECT_EQ(headerValues(*w.m_shown, "Trace", "Offset").size(), 24u);
    for (int32_t i = 0; i < w.m_shown->traceCount(); ++i) EXPECT_EQ(w.m_shown->getTrace(i, false)->m_timeShift, 0.0f);

    // Line/Point sort places the traces by the stations' line and point
    // numbers; Offset places them by the offset header.
    EXPECT_EQ(w.m_wiggles->m_axisMode, 1);
    EXPECT_EQ(w.m_wiggles->m_axisColumn, "Offset");
    w.m_radioAxis->m_buttons[1]->click();
    EXPECT_EQ(w.m_wiggles->m_axisMode, 0);
    const std::vector<double> ids = headerValues(*w.m_shown, "Station", "StationID");
    EXPECT_EQ(ids.front(), 2023.0);
    EXPECT_EQ(ids[11], 2012.0);
    EXPECT_EQ(ids[12], 2011.0);
    EXPECT_EQ(ids.back(), 2000.0);

    // The AGC window is read within 40..4000 ms.
    w.m_chkAgc->click();
    EXPECT_TRUE(w.m_leAgcWindow->isEnabled());
    w.m_leAgcWindow->setText("20");
    QTest::keyClick(w.m_leAgcWindow, Qt::Key_Return);
    EXPECT_EQ(w.m_leAgcWindow->text(), "40");
}

TEST(DraggerWidget, AgcScalesOnlyWindowsOfMoreThanFiveSamples)
{
    auto merge = lineMerge("DragAgc", {1150.0, 400.0});
    struct Case {
        float interval;
        bool scaled;
    };
    // A 40 ms window spans 5 samples at 8 ms and 10 at 4 ms, so the first case sits right at the
    // limit and stays unscaled.
    for (const Case& c : {Case{8.0f, false}, Case{4.0f, true}}) {
        SCOPED_TRACE(c.interval);
        DraggerWidget w(merge, shotGather(*merge, {1150.0, 400.0}, {1150.0, 400.0}, c.interval), "Shot");
        // The dragger is not shown in this test: the options already rebuild m_shown without a
        // visible window.
        w.m_chkAgc->click();
        w.m_leAgcWindow->setText("40");
        QTest::keyClick(w.m_leAgcWindow, Qt::Key_Return);
        float peak = 0.0f;
        for (int32_t i = 0; i < w.m_shown->traceCount(); ++i)
            peak = std::max(peak, w.m_shown->getTrace(i, false)->maxAbsWorkingAmplitude());
        // The samples run from 0 to 1, so an unscaled gather peaks at 1; the margin absorbs
        // rounding. A higher peak means that AGC has changed the amplitudes.
        EXPECT_EQ(peak > 1.001f, c.scaled) << peak;
    }
}

TEST(DraggerWidget, ApplyMoveStoresThePositionAndTellsTheMerge)
{
    auto merge = lineMerge("DragApply", {1150.0, 400.0});
    struct Case {
        const char* kind;
        int64_t id;
    };
    // Both passes share one merge. The first moves shot 1000 from (1150, 400) to (1180, 440), the
    // second moves station 2003 from (300, 0) to (330, 40).
    for (const Case& c : {Case{"Shot", 1000}, Case{"Station", 2003}}) {
        SCOPED_TRACE(c.kind);
        auto g = shotGather(*merge, {1150.0, 400.0}, {1150.0, 400.0});
        std::shared_ptr<Gather> gather = g;
        if (std::string(c.kind) == "Station") {
            // The gather of station 2003 (at 300, 0): one trace from the shot.
            gather = g->subset("Station", "StationID", 2003, 2003, true);
            ASSERT_EQ(gather->traceCount(), 1);
        }
        DraggerWidget w(merge, gather, c.kind);
        // The ID is that of the kind being moved, not simply that of the shot.
        EXPECT_EQ(w.m_id, c.id);
        std::vector<int64_t> moved;
        int paints = 0;
        const QMetaObject::Connection a =
            QObject::connect(merge.get(),
                             std::string(c.kind) == "Shot" ? &Program_Merge::signal_shot_moved
                                                           : &Program_Merge::signal_station_moved,
                             [&](int64_t id) { moved.push_back(id); });
        const QMetaObject::Connection b =
            QObject::connect(merge.get(), &Program_Merge::signal_paint_basemaps, [&] { ++paints; });
        const double x0 = w.m_initialX;
        w.moveTo(x0 + 30.0, w.m_initialY + 40.0);
        // Nothing reaches the merge while dragging.
        const auto table = std::string(c.kind) == "Shot" ? merge->shot_table() : merge->station_table();
        const int32_t colE = table->column_index("Easting", -1);
        table->prepMapID();
        const auto row = static_cast<uint64_t>(table->getRow(c.id));
        EXPECT_EQ(table->getDouble(row, colE), x0);
        w.applyMove();
        EXPECT_EQ(moved, std::vector<int64_t>({c.id}));
        EXPECT_EQ(paints, 1);
        // `table` was fetched before applyMove, so this shows that the merge's table in memory is
        // changed in place.
        EXPECT_EQ(table->getDouble(row, colE), x0 + 30.0);
        const RootPath folder = std::string(c.kind) == "Shot" ? merge->path_ShotTable() : merge->path_StationTable();
        // A separate manager reads the columns from the table's folder, which shows that the move
        // was stored as well. Using the same row number relies on the stored table keeping its row
        // order.
        auto stored = TableFileManager(folder, c.kind).column_list({"Easting", "Northing", "DistanceMoved"});
        EXPECT_EQ(stored->getDouble(row, stored->column_index("Easting", -1)), x0 + 30.0);
        EXPECT_TRUE(stored->column_exists("DistanceMoved"));
        // The merge outlives this pass, while the lambdas refer to its local `moved` and `paints`.
        // A connection left in place would write to dead variables in the next pass.
        QObject::disconnect(a);
        QObject::disconnect(b);
    }
}

TEST(DraggerWidget, AnEmptyGatherLeavesNothingToMove)
{
    auto merge = lineMerge("DragEmpty", {1150.0, 400.0});
    // No gather and a gather without traces must behave alike.
    for (const std::shared_ptr<Gather>& gather : {std::shared_ptr<Gather>(), std::make_shared<Gather>()}) {
        DraggerWidget w(merge, gather, "Shot");
        showDragger(w);
        EXPECT_EQ(w.m_id, -9999);
        EXPECT_EQ(w.m_initialX, 0.0);
        EXPECT_EQ(w.m_initialY, 0.0);
        EXPECT_FALSE(w.m_shown);
        EXPECT_TRUE(w.m_plot->m_plot->m_image->m_baseList.empty());
        int moved = 0;
        const QMetaObject::Connection c =
            QObject::connect(merge.get(), &Program_Merge::signal_shot_moved, [&](int64_t) { ++moved; });
        // With no ID to move, both calls pass without a signal, and the shot table read after the
        // loop still has its old position.
        w.moveTo(10.0, 20.0);
        w.applyMove();
        EXPECT_EQ(moved, 0);
        QObject::disconnect(c);
    }
    const auto shots = merge->shot_table();
    EXPECT_EQ(shots->getDouble(0, shots->column_index("Easting", -1)), 1150.0);
}

// Compares a gather reached through several moves with one built at the final position. Both have
// samples from a shot at (1150, 400), so differences could come only from the refreshing, for
// instance AGC applied again to samples it had already scaled.
TEST(DraggerWidget, AGatherRefreshedByDragStepsMatchesANewCopy)
{
    auto merge = lineMerge("DragRefresh", {1450.0, 400.0});
    auto gather = shotGather(*merge, {1450.0, 400.0}, {1150.0, 400.0});
    auto setUp = [](DraggerWidget& w) {
        w.m_chkAgc->click();
        w.m_radioMoveout->m_buttons[1]->click();
        w.m_leLmoVelocity->setText(QString::number(kVelocity));
        QTest::keyClick(w.m_leLmoVelocity, Qt::Key_Return);
    };
    DraggerWidget dragged(merge, gather, "Shot");
    setUp(dragged);
    // A plain pointer, kept just to compare identity after the moves.
    const Gather* first = dragged.m_shown.get();
    for (double x : {1400.0, 1300.0, 1200.0, 1150.0}) dragged.moveTo(x, 400.0);
    // The steps refreshed the one shown gather in place.
    EXPECT_EQ(dragged.m_shown.get(), first);

    // The gather of a dragger whose shot header already says 1150.
    DraggerWidget fresh(merge, shotGather(*merge, {1150.0, 400.0}, {1150.0, 400.0}), "Shot");
    setUp(fresh);
    // Keys the traces by station ID, so the comparison does not depend on the order of the traces
    // in the two gathers.
    auto byStation = [](Gather& g) {
        std::map<int64_t, std::shared_ptr<Trace>> out;
        const int32_t id = g.headerIndex("Station", "StationID");
        for (int32_t i = 0; i < g.traceCount(); ++i)
            out[g.getTrace(i, false)->getHeaderInt64(id)] = g.getTrace(i, false);
        return out;
    };
    const auto a = byStation(*dragged.m_shown);
    const auto b = byStation(*fresh.m_shown);
    ASSERT_EQ(a.size(), 24u);
    ASSERT_EQ(b.size(), 24u);
    const int32_t offset = dragged.m_shown->headerIndex("Trace", "Offset");
    // Looked up separately, because a header's index belongs to its own gather.
    const int32_t offsetFresh = fresh.m_shown->headerIndex("Trace", "Offset");
    for (const auto& [id, t] : a) {
        SCOPED_TRACE(id);
        const auto& u = b.at(id);
        EXPECT_FLOAT_EQ(t->m_timeShift, u->m_timeShift);
        EXPECT_DOUBLE_EQ(t->getHeader(offset), u->getHeader(offsetFresh));
        const auto s = t->getSamples();
        const auto r = u->getSamples();
        ASSERT_EQ(s->length, r->length);
        // Exact equality is intended: equal input must give equal samples however many steps came
        // before.
        EXPECT_EQ(std::vector<float>(s->m_data, s->m_data + s->length),
                  std::vector<float>(r->m_data, r->m_data + r->length));
    }
}
