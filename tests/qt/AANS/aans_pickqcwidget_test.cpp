/*
 * Feeds small gathers to the pick QC widget and reads back its fields, plots, map overlays and
 * trace headers. A shown gather is first cut to the typed offset range, giving the filtered
 * gather; the display gather made from that carries the predictions, the differences and the
 * shifted or reduced picks. After a change of shift or moveout the tests call reloadPlot, after a
 * change of the range filterGather. Other tests follow selections between the widget and its
 * merge, and the last one runs a whole synthetic survey through the widget.
 */
#include "qt/AANS/aans_pickqcwidget.h"

#include "data/AANS/aans_model.h"
#include "data/Gather/gather.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/sliderparameter.h"
#include "data/Shared/velmora.h"
#include "tests/data/Job/TomoAANS/aans_survey.h"
#include "tests/qt/AANS/merge_fixture.h"
#include "tests/qt/AANS/pickqc_testing.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The test picks are offered after construction and before any gather is shown, so that the pick
// list has its versions by then. Stdout is captured here, so the caller must not be capturing
// already.
std::unique_ptr<AANS_PickQCWidget> open(MergeFixture& f)
{
    testing::internal::CaptureStdout();
    auto model = f.m_merge->aans_get("M1", false);
    auto w = std::make_unique<AANS_PickQCWidget>(f.m_merge, model);
    offerTestPicks(*w);
    testing::internal::GetCapturedStdout();
    return w;
}

// Offsets 100 .. 8000, one trace unpicked.
std::shared_ptr<Gather> mixedGather(MergeFixture& f)
{
    // The pairs are offset and pick time, with -9999 for the unpicked trace. Offset 8000 lies
    // beyond the default maximum of 7000, so five of the six traces pass the default range.
    return pickGather(*f.m_merge->shot_table(), *f.m_merge->station_table(), 0,
                      {{100, 50}, {500, 120}, {1000, 200}, {2000, -9999}, {3000, 600}, {8000, 900}});
}

}  // namespace

TEST(AANS_PickQCWidget, OpensWithItsControlsAndUnitDependentMoveout)
{
    MergeFixture f;
    // The shift belongs to the model, not to the merge, and is stored before the widget opens
    // because the field is expected to show it from the start.
    f.m_merge->aans_get("M1", false)->dataStore()->value_set("AnalysisPickShift", "12.5");
    // Units are rewritten before each open; the moveout slider takes both its value and its limits
    // from them.
    for (const char* units : {"Feet", "Meters"}) {
        f.m_merge->dataStore()->value_set("Units", units);
        auto w = open(f);
        EXPECT_EQ(w->objectName(), "AANS_PickQCWidget");
        EXPECT_EQ(w->m_leMinOffset->text(), "0");
        EXPECT_EQ(w->m_leMaxOffset->text(), "7000");
        EXPECT_EQ(w->m_comboPick->currentText(), "Pick_User");
        EXPECT_EQ(w->m_lePickShift->text(), "12.5");
        EXPECT_FALSE(w->m_chkMoveout->isChecked());
        const bool feet = std::string(units) == "Feet";
        EXPECT_EQ(w->m_lmo->value(), feet ? 5000.0 : 1000.0) << units;
        EXPECT_EQ(w->m_lmo->m_min->text().toDouble(), feet ? 1000.0 : 500.0) << units;
        EXPECT_EQ(w->m_lmo->m_max->text().toDouble(), feet ? 20000.0 : 6000.0) << units;
        // Without a gather there is nothing to display, so this pointer stays null until one is
        // shown.
        EXPECT_FALSE(w->m_displayGather);
        if (!feet) screenshot(*w, "aans_pickqc_empty");
    }
}

TEST(AANS_PickQCWidget, PredictsTheOffsetRangeAndAveragesOnlyPickedTraces)
{
    MergeFixture f;
    auto w = open(f);
    // With no shift the "Pick_User" header holds the plain pick, and the differences below can be
    // checked directly.
    w->m_lePickShift->setText("0");
    const std::shared_ptr<Gather> g = mixedGather(f);
    // A snapshot of the input, compared at the end of the test: predictions and differences must
    // go into another gather and leave this one as it was.
    const std::vector<char> before = bytesOf(g);
    showGather(*w, g);

    ASSERT_TRUE(w->m_filteredGather);
    ASSERT_EQ(w->m_filteredGather->traceCount(), 5);
    const std::shared_ptr<Gather>& d = w->m_displayGather;
    ASSERT_TRUE(d);
    ASSERT_EQ(d->traceCount(), 5);
    double sum = 0.0;
    for (int32_t i = 0; i < 5; ++i) {
        const double pick = d->getHeader(i, "Trace", "Pick_User");
        const double predicted = d->getHeader(i, "Trace", "Predicted");
        EXPECT_GT(predicted, 0.0) << i;
        EXPECT_GE(d->getHeader(i, "Trace", "MaxDepth"), 0.0) << i;
        // "Diff" on every trace, the unpicked one included.
        EXPECT_DOUBLE_EQ(d->getHeader(i, "Trace", "Diff"), pick - predicted) << i;
        // The limit leaves out the -9999 pick. Its "Diff" of about -10000 would otherwise swamp
        // the mean, which is therefore taken over four traces, not five.
        if (pick > -4000.0) sum += std::fabs(pick - predicted);
    }
    EXPECT_NEAR(w->m_meanError, sum / 4.0, 1e-9);
    EXPECT_EQ(w->m_plotOffset->m_hAxis->m_title,
              QString::asprintf("Offset (average magnitude error = %f ms)", w->m_meanError));
    // Nothing below -4000 is drawn: the time plot's extent starts at the picks.
    const std::shared_ptr<Bounds> y = w->m_plotTime->m_viewport2D->boundsY();
    ASSERT_TRUE(y && y->valid);
    EXPECT_GT(y->min, -100.0);
    EXPECT_EQ(w->m_plotTime->m_plot->m_image->m_baseList.size(), 2u);
    // The offset axes are held to the typed range.
    EXPECT_TRUE(w->m_plotTime->m_viewport2D->m_xLocked);
    // The locked maximum is the typed 7000, not the largest offset shown, which is 3000.
    EXPECT_EQ(w->m_plotTime->m_viewport2D->m_xLockMax, 7000.0);
    EXPECT_FALSE(w->m_plotAzimuth->m_viewport2D->m_xLocked);
    // The spider shows the display gather; the map's gather is unchanged.
    ASSERT_EQ(w->m_map->m_extraOverlays.size(), 1u);
    auto spider = std::dynamic_pointer_cast<PR_GatherSpider>(w->m_map->m_extraOverlays[0]);
    ASSERT_TRUE(spider);
    EXPECT_EQ(spider->m_gather, d);
    EXPECT_EQ(bytesOf(g), before);
    screenshot(*w, "aans_pickqc_gather");
}

TEST(AANS_PickQCWidget, ShiftMoveoutAndClampedOffsets)
{
    MergeFixture f;
    auto w = open(f);
    w->m_lePickShift->setText("0");
    showGather(*w, mixedGather(f));
    ASSERT_TRUE(w->m_displayGather);
    const double mean0 = w->m_meanError;
    // Trace 1 has offset 500 and pick 120; its difference with no shift is the base for the cases
    // below.
    const double diff0 = w->m_displayGather->getHeader(1, "Trace", "Diff");

    struct Case {
        const char* shift;
        bool moveout;
        const char* shown;
        double diffChange;
    };
    // A shift is subtracted from the pick: 10 changes the difference by -10. 500 is held to 200,
    // and "abc" reads as 0. Moveout leaves the difference alone, since pick and prediction are
    // reduced by the same amount.
    for (const Case& c : {Case{"10", false, "10", -10.0}, Case{"500", false, "200", -200.0},
                          Case{"0", true, "0", 0.0}, Case{"abc", true, "0", 0.0}}) {
        w->m_lePickShift->setText(c.shift);
        w->m_chkMoveout->setChecked(c.moveout);
        w->reloadPlot();
        EXPECT_EQ(w->m_lePickShift->text(), c.shown) << c.shift;
        EXPECT_NEAR(w->m_displayGather->getHeader(1, "Trace", "Diff"), diff0 + c.diffChange, 1e-6) << c.shift;
        if (c.diffChange == 0.0) {
            EXPECT_NEAR(w->m_meanError, mean0, 1e-6) << c.shift;
        }
        if (c.moveout) {
            const double offset = w->m_displayGather->getHeader(1, "Trace", "Offset");
            // With the slider at 5000, offset 500 takes off 500 * 1000 / 5000 = 100 ms, so the
            // pick of 120 shows as 20. Both moveout cases have a shift of 0, so 120 is the right
            // start.
            EXPECT_NEAR(w->m_displayGather->getHeader(1, "Trace", "Pick_User"), 120.0 - offset * 1000.0 / w->m_lmo->value(),
                        1e-6);
        }
    }

    // Shift and moveout are put back, so the range cases start from plain picks.
    w->m_lePickShift->setText("0");
    w->m_chkMoveout->setChecked(false);
    struct Range {
        const char* min;
        const char* max;
        const char* shownMin;
        const char* shownMax;
        int traces;
    };
    // 500000 is held to 200000 and keeps all six traces. A maximum of 1000 includes the trace at
    // exactly 1000, hence 3. A minimum above the maximum is neither swapped nor corrected; it just
    // matches nothing.
    for (const Range& r : {Range{"0", "500000", "0", "200000", 6}, Range{"abc", "1000", "0", "1000", 3},
                           Range{"3000", "100", "3000", "100", 0}}) {
        w->m_leMinOffset->setText(r.min);
        w->m_leMaxOffset->setText(r.max);
        testing::internal::CaptureStdout();
        w->filterGather();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w->m_leMinOffset->text(), r.shownMin);
        EXPECT_EQ(w->m_leMaxOffset->text(), r.shownMax);
        EXPECT_EQ(w->m_filteredGather->traceCount(), r.traces) << r.max;
        if (r.traces == 0) {
            EXPECT_TRUE(w->m_plotTime->m_plot->m_image->m_baseList.empty());
        }
    }
}

namespace {

// Paint events a widget receives.
struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        // Returning false lets the event go on to the widget; true would swallow it, and the plot
        // would never be painted.
        return false;
    }
};

// Pixels of the plots' red and blue dots in the widget as it paints itself
// now.
int dotPixels(QWidget* w)
{
    // Grabbing makes the widget paint itself afresh, so the pixels show its present state and not
    // what was last on the screen.
    const QImage image = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Nearly pure colors count, with some slack: (255, 0, 0) does, a pale blend such as
            // (255, 128, 128) does not.
            const bool red = c.red() > 200 && c.green() < 60 && c.blue() < 60;
            const bool blue = c.blue() > 200 && c.red() < 60 && c.green() < 60;
            n += red || blue;
        }
    return n;
}

}  // namespace

// An offset range that keeps no trace after a gather was drawn: the four
// plots are repainted empty, and neither the mean error nor the spider of
// the gather before stays.
TEST(AANS_PickQCWidget, AnOffsetRangeWithoutTracesLeavesThePlotsEmpty)
{
    MergeFixture f;
    auto w = open(f);
    w->m_lePickShift->setText("0");
    w->resize(1500, 900);
    // A hidden widget gets no paint events from the event loop, so it has to be shown for the
    // repaint check to mean anything.
    w->show();
    showGather(*w, mixedGather(f));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // These checks prove that there was something to clear; without them the empty results at the
    // end could pass for a gather that was never drawn.
    ASSERT_GT(w->m_meanError, 0.0);
    ASSERT_EQ(w->m_map->m_extraOverlays.size(), 1u);
    // The azimuth plot's dots are black, as its frame.
    Painter_CompositeWidget* const plots[] = {w->m_plotTime, w->m_plotOffset, w->m_plotDepth, w->m_plotAzimuth};
    for (int i = 0; i < 3; ++i) ASSERT_GT(dotPixels(plots[i]->m_plot), 0) << i;
    ASSERT_FALSE(w->m_plotAzimuth->m_plot->m_image->m_baseList.empty());

    PaintCount counts[4];
    // Installed after the first drawing has been processed, so what is counted comes after this
    // point.
    for (int i = 0; i < 4; ++i) plots[i]->m_plot->installEventFilter(&counts[i]);
    w->m_leMinOffset->setText("3000");
    w->m_leMaxOffset->setText("100");
    testing::internal::CaptureStdout();
    w->filterGather();
    testing::internal::GetCapturedStdout();
    // A requested repaint is delivered through the event loop, so the events have to run before
    // the counts are read.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_EQ(w->m_filteredGather->traceCount(), 0);
    for (int i = 0; i < 4; ++i) {
        // Read before dotPixels, whose grab sends the plot a paint event of its own and would
        // raise the count.
        EXPECT_GE(counts[i].paints, 1) << "plot " << i << " repainted";
        EXPECT_TRUE(plots[i]->m_plot->m_image->m_baseList.empty()) << i;
        if (i < 3) EXPECT_EQ(dotPixels(plots[i]->m_plot), 0) << i;
        plots[i]->m_plot->removeEventFilter(&counts[i]);
    }
    // With no trace to average the figure has to be 0, neither the old mean nor the outcome of a
    // division by zero.
    EXPECT_EQ(w->m_meanError, 0.0);
    EXPECT_EQ(w->m_plotOffset->m_hAxis->m_title, "Offset");
    EXPECT_TRUE(w->m_map->m_extraOverlays.empty());
    screenshot(*w, "aans_pickqc_no_trace_in_range");
}

TEST(AANS_PickQCWidget, MissingPickVersionFallsBackToPickUser)
{
    MergeFixture f;
    auto w = open(f);
    w->m_comboPick->selectText(QStringLiteral("Pick_Alt"));
    // The spy starts after the selection above, so it would catch just a change made by the
    // fallback.
    QSignalSpy changed(w->m_comboPick, &ComboStringList::currentChanged);
    showGather(*w, mixedGather(f));
    EXPECT_EQ(w->m_comboPick->currentText(), "Pick_User");
    // The fallback changes the list silently; a signal here would make listeners react to a choice
    // the user did not make.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(w->m_plotTime->m_plot->m_image->m_baseList.size(), 2u);
}

TEST(AANS_PickQCWidget, SelectionsFollowTheMergeAndItsOrder)
{
    MergeFixture f;
    auto w = open(f);
    ASSERT_EQ(f.m_merge->gather_order(), "Station");
    QSignalSpy shots(f.m_merge.get(), &Program_Merge::ipc_selectShot);
    QSignalSpy stations(f.m_merge.get(), &Program_Merge::ipc_selectStation);

    testing::internal::CaptureStdout();
    w->ipc_selectStation("Other", 2003);
    // The merge name is right this time, but the merge is ordered by station, so a shot selection
    // is not followed. The ID stays at -1, its value before anything is selected.
    w->ipc_selectShot("M", 1003);
    EXPECT_EQ(w->m_map->ClickSelectedID, -1);
    w->ipc_selectStation("M", 2003);
    EXPECT_EQ(w->m_map->ClickSelectedID, 2003);
    w->handleBroadcastSelect();
    ASSERT_EQ(stations.count(), 1);
    // Argument 1 carries the ID, after the merge name in argument 0.
    EXPECT_EQ(stations.at(0).at(1).value<int64_t>(), 2003);
    EXPECT_EQ(shots.count(), 0);

    // In "Define polygon" mode nothing is followed or sent.
    w->m_map->m_mouseCombo->setCurrentIndex(1);
    w->ipc_selectStation("M", 2004);
    EXPECT_EQ(w->m_map->ClickSelectedID, 2003);
    w->handleBroadcastSelect();
    // Still the one signal from before: the call in polygon mode added none.
    EXPECT_EQ(stations.count(), 1);

    // A location is taken whatever the merge name.
    w->m_map->m_mouseCombo->setCurrentIndex(0);
    w->ipc_selectLocation("Other", 121.0, 150.0);
    EXPECT_EQ(w->m_map->m_selectedX, 121.0);
    EXPECT_EQ(w->m_map->m_selectedY, 150.0);
    // Created after the incoming location, so the count covers what the widget itself sends.
    QSignalSpy locations(f.m_merge.get(), &Program_Merge::ipc_selectLocation);
    w->handleBroadcastSelectLocation();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(locations.count(), 1);
    EXPECT_EQ(locations.at(0).at(1).toDouble(), 121.0);
}

// End to end: a uniform 2000 m/s survey picked exactly and an AANS model of
// the same velocity predict the picks within 2 %; a gather reaching far
// outside the model is shown without ending the process.
TEST(AANS_PickQCWidget, UniformSurveyAndModelAgree)
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    AansSurvey survey = AansSurvey::halfSpace(2000.0);
    survey.line.merge = "QcLine";
    survey.line.dataset = "QcLineData";
    survey.build(root);
    testing::internal::CaptureStdout();
    auto merge = std::make_shared<Program_Merge>(survey.line.merge, VelmoraAppData::data_root(root), false, -9999);
    AANS_PickQCWidget w(merge, merge->aans_get(survey.model, false));
    testing::internal::GetCapturedStdout();
    // A fatal failure inside the helper would merely return from the helper; the wrapper ends this
    // test as well.
    ASSERT_NO_FATAL_FAILURE(expectSurveyPredicted(w, *merge, "aans_pickqc_survey"));
    expectOutsideGatherShown(w);
}
