/*
 * Sends lines over the merge and checks what the profile widget makes of them: sections in three
 * plots, ray fans, a ray table and refractor curves. A line reaches the widget through the merge's
 * signal, also when it was dragged on the widget's own map, and profileChanged tells that a new
 * profile was built. Velocities and delay-time models are put in place before the widget opens.
 * Cursor positions travel between windows through the shared Messenger.
 */
#include "qt/AANS/aans_profilewidget.h"

#include "data/AANS/aans_column.h"
#include "data/AANS/aans_model.h"
#include "data/AANS/aans_profile.h"
#include "data/DelayTime/model_dt.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_aans_profile.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_curves.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/modelselectors.h"
#include "qt/Shared/sliderparameter.h"
#include "tests/qt/AANS/merge_fixture.h"
#include "tests/qt/AANS/pickqc_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::unique_ptr<AANS_ProfileWidget> open(MergeFixture& f)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<AANS_ProfileWidget>(f.m_merge, "M1");
    testing::internal::GetCapturedStdout();
    return w;
}

// A line across the covered part of M1, between the shots and the stations.
void sendLine(MergeFixture& f, double x1 = 20.0, double x2 = 380.0)
{
    // Emits the merge's own signal, so each open profile window of that merge gets the line, not
    // just one. The default line is 360 long and starts at x = 20.
    testing::internal::CaptureStdout();
    Q_EMIT f.m_merge->ipc_line(x1, 200.0, x2, 200.0);
    testing::internal::GetCapturedStdout();
}

void setVelocity(MergeFixture& f, double top, double step)
{
    auto model = f.m_merge->aans_get("M1", false);
    auto s = model->threeD_Get(Hdr::Slowness);
    // The array holds slowness as 1000 / velocity: with top 500 and step 600 layer 0 gets 1000 /
    // 500 = 2 and layer 1 gets 1000 / 1100 = 0.909. The velocity must not reach 0 in any layer.
    fillColumns(s, [&](int32_t k) { return 1000.0 / (top + step * k); });
}

}  // namespace

TEST(AANS_ProfileWidget, SectionsAlongTheMergeLine)
{
    MergeFixture f;
    auto w = open(f);
    EXPECT_EQ(w->objectName(), "AANS_ProfileWidget");
    ASSERT_EQ(w->m_plots.size(), 3u);
    EXPECT_EQ(w->m_attributes[0]->currentText(), "Velocity");
    EXPECT_EQ(w->m_attributes[2]->currentText(), "Time");
    for (Painter_CompositeWidget* plot : w->m_plots) EXPECT_TRUE(plot->m_plot->m_image->m_baseList.empty());

    QSignalSpy changed(w.get(), &AANS_ProfileWidget::profileChanged);
    w->m_chkGridLines->setChecked(true);
    sendLine(f);
    // The grid box was ticked while the spy was already listening, so a count of 1 also shows that
    // ticking it without a line builds no profile.
    EXPECT_EQ(changed.count(), 1);
    for (Painter_CompositeWidget* plot : w->m_plots) {
        ASSERT_EQ(plot->m_plot->m_image->m_baseList.size(), 1u);
        EXPECT_TRUE(std::dynamic_pointer_cast<PR_AANS_Profile>(plot->m_plot->m_image->m_baseList[0]->m_renderable));
        EXPECT_EQ(plot->m_hAxis->m_title, "Distance along profile");
        EXPECT_EQ(plot->m_vAxis->m_title, "Elevation");
    }
    EXPECT_GE(w->m_profile->m_validColumns, 3);
    // The attribute list gains the arrays of the profile's columns.
    EXPECT_GE(w->m_attributes[0]->findText("VelocityIncrease"), 0);
    EXPECT_GE(w->m_attributes[0]->findText("Slowness"), 0);
    screenshot(*w, "aans_profile");

    // A drag on the map goes to every window of the merge; a click does not.
    QSignalSpy lines(f.m_merge.get(), &Program_Merge::ipc_line);
    w->m_lineDrag->m_startWorldX = 30.0;
    w->m_lineDrag->m_startWorldY = 210.0;
    w->m_lineDrag->m_endWorldX = 370.0;
    w->m_lineDrag->m_endWorldY = 190.0;
    // The end points are set for both calls; the Click flag alone decides whether they are sent.
    w->m_lineDrag->Click = true;
    w->handleLineUIH(w->m_lineDrag.get());
    EXPECT_EQ(lines.count(), 0);
    w->m_lineDrag->Click = false;
    testing::internal::CaptureStdout();
    w->handleLineUIH(w->m_lineDrag.get());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(lines.count(), 1);
    EXPECT_EQ(lines.at(0).at(2).toDouble(), 370.0);
    // The widget redraws because its own broadcast comes back to it through the merge.
    EXPECT_EQ(changed.count(), 2);

    // A line shorter than three columns draws nothing and says nothing.
    sendLine(f, 100.0, 110.0);
    // The length is just 10. The count stays at 2, yet the old sections are taken down, so the
    // plots do not go on showing the previous line.
    EXPECT_EQ(changed.count(), 2);
    for (Painter_CompositeWidget* plot : w->m_plots) EXPECT_TRUE(plot->m_plot->m_image->m_baseList.empty());
}

TEST(AANS_ProfileWidget, ALineTooLongIsReportedOncePerLine)
{
    MergeFixture f;
    auto w = open(f);
    QSignalSpy changed(w.get(), &AANS_ProfileWidget::profileChanged);
    // The reporter is shared by the whole process, so the test compares with the count at this
    // point instead of expecting 1.
    const int64_t before = ErrorReporter::instance().errorCount();
    testing::internal::CaptureStdout();
    Q_EMIT f.m_merge->ipc_line(0.0, 0.0, 2.5e6, 0.0);
    // A reload and two tab changes each give the widget a reason to look at the same line again;
    // none of them may report it a second time.
    w->reload();
    w->m_rightTabs->setCurrentIndex(1);
    w->m_rightTabs->setCurrentIndex(0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ErrorReporter::instance().errorCount(), before + 1);
    EXPECT_EQ(changed.count(), 0);
    // A good line afterwards must work as usual, so the rejected one leaves no lasting state
    // behind.
    sendLine(f);
    EXPECT_EQ(changed.count(), 1);
}

TEST(AANS_ProfileWidget, RayFanEditsAndRayDetails)
{
    MergeFixture f;
    // Velocity grows by 600 per layer from 500 at the top, which bends downgoing rays back towards
    // the surface.
    setVelocity(f, 500.0, 600.0);
    auto w = open(f);
    sendLine(f);
    struct Case {
        const char* typed;
        const char* shown;
    };
    // The increment is held between 0.01 and 5, and text that is no number becomes 1. The field is
    // rewritten with the value in use.
    for (const Case& c : {Case{"0", "0.01"}, Case{"abc", "1"}, Case{"9", "5"}}) {
        w->m_leRayIncrement->setText(c.typed);
        w->m_shootRays[0]->setChecked(true);
        testing::internal::CaptureStdout();
        w->reload();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w->m_leRayIncrement->text(), c.shown) << c.typed;
    }
    EXPECT_GT(w->m_raysDrawn[0], 0);
    // Just the first section has its ray box ticked, so the second must stay without rays.
    EXPECT_EQ(w->m_raysDrawn[1], 0);
    screenshot(*w, "aans_profile_rays");

    // The last case left 5 in the field; the table checks below need steps of one degree.
    w->m_leRayIncrement->setText("1");
    testing::internal::CaptureStdout();
    w->m_rightTabs->setCurrentIndex(1);
    testing::internal::GetCapturedStdout();
    Table& t = *w->m_rayTable;
    ASSERT_GE(t.row_count(), 4);
    // From 95 to 177 in steps of 1 there are 83 angles. Fewer rows are accepted, as some angles
    // may give none.
    EXPECT_LE(t.row_count(), 83);
    const int32_t theta = t.column_index("Theta", -1);
    EXPECT_EQ(t.getDouble(0, theta), 95.0);
    // Angles must rise strictly, so no ray appears twice, and must be whole degrees because the
    // fan starts at 95 with a step of 1.
    for (int64_t r = 1; r < t.row_count(); ++r) {
        const double a = t.getDouble(static_cast<uint64_t>(r), theta);
        EXPECT_GT(a, t.getDouble(static_cast<uint64_t>(r - 1), theta));
        EXPECT_LE(a, 177.0);
        EXPECT_EQ(a, std::floor(a));
    }
    EXPECT_EQ(w->m_rayPlot->m_topLabel->text(), "<font color=blue>Symbols colored by MaximumVelocity</font>");
    EXPECT_EQ(w->m_rayPlot->m_hAxis->m_title, "Offset");
    EXPECT_EQ(w->m_rayPlot->m_scaleMethod, 2);
    screenshot(*w, "aans_profile_raydetails");
    // On the details tab a section control rebuilds only the ray plot.
    QSignalSpy changed(w.get(), &AANS_ProfileWidget::profileChanged);
    w->m_comboRayX->selectText("Theta");
    testing::internal::CaptureStdout();
    // A click goes through the same signals as a user's action, while the details tab is in front.
    w->m_chkGridLines->click();
    w->reload_ray_details();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(w->m_rayPlot->m_hAxis->m_title, "Theta: 90 degrees is horizontal, 180 degrees is straight down");
}

TEST(AANS_ProfileWidget, TwoWindowsShareTheCursor)
{
    MergeFixture f;
    // One velocity everywhere, so the text box must read 2500.0 wherever the cursor falls.
    setVelocity(f, 2500.0, 0.0);
    auto a = open(f);
    auto b = open(f);
    sendLine(f);
    ASSERT_TRUE(b->m_profile->m_valid);
    std::vector<std::string> order;
    double mapX = 0.0;
    // The Messenger outlives this test. Tying the lambdas to this object ends the connections with
    // it, and it is destroyed before the locals they refer to, since it is declared after them.
    QObject context;
    QObject::connect(&Messenger::instance(), &Messenger::ipc_mouseMove_XY, &context, [&](double x, double) {
        order.push_back("XY");
        mapX = x;
    });
    QObject::connect(&Messenger::instance(), &Messenger::ipc_mouseMove_profile, &context,
                     [&](double, double) { order.push_back("profile"); });
    const double d = 100.0;
    // Measured down from the column's own elevation, so the expected depth is 123.4 without
    // knowing how high the surface is.
    const double z = b->m_profile->column(5).Elevation - 123.4;
    a->m_mouseMoves[1]->WorldX = d;
    a->m_mouseMoves[1]->WorldY = z;
    a->handleUIH_MouseMove(a->m_mouseMoves[1].get());
    // The map position has to go out before the profile position.
    EXPECT_EQ(order, (std::vector<std::string>{"XY", "profile"}));
    // The line starts at x = 20 and runs along x, so a distance of 100 is 120 on the map.
    EXPECT_NEAR(mapX, 120.0, 0.01);
    EXPECT_EQ(b->m_plots[0]->m_textBox->m_text, "Depth: 123.4\nVelocity: 2500.0");
    EXPECT_EQ(a->m_plots[0]->m_textBox->m_text, "Depth: 123.4\nVelocity: 2500.0");

    // With the box off, b shows no text but still moves its cursor line: the setting governs the
    // values, not the tracking.
    b->m_chkCursor->setChecked(false);
    a->m_mouseMoves[0]->WorldX = d;
    a->m_mouseMoves[0]->WorldY = z;
    a->handleUIH_MouseMove(a->m_mouseMoves[0].get());
    for (Painter_CompositeWidget* plot : b->m_plots) {
        EXPECT_TRUE(plot->m_textBox->m_text.isEmpty());
        EXPECT_EQ(plot->m_cursorTrack->m_cursorX, d);
    }
}

TEST(AANS_ProfileWidget, InteractiveRefractorsStripTheLayers)
{
    MergeFixture f;
    // The model is made over copies of the merge's tables, with its layers.
    const auto shots = f.m_merge->shot_table()->buffer();
    const auto stations = f.m_merge->station_table()->buffer();
    // Both tables get the same constant layers, so the refractors are flat and any sample, such as
    // 150 below, can stand for the whole curve.
    for (const auto& t : {shots, stations}) {
        t->column_set_double("Elevation", 100.0);
        t->column_set_double("Velocity_1", 2000.0);
        t->column_set_double("DelayTime_1", 10.0);
        t->column_set_double("Velocity_2", 3000.0);
        t->column_set_double("DelayTime_2", 20.0);
        t->column_set_double("Elevation_1", 50.0);
    }
    testing::internal::CaptureStdout();
    {
        // The model's folder is created before the save that writes into it.
        QDir().mkpath(QString::fromStdString(f.m_merge->path_DelayTime().child("DT2").text()));
        Model_DT dt(f.m_merge->path_DelayTime().child("DT2"), "DT2", shots, stations, fixtureGrid());
        VELMORA_SETUP(dt.save());
    }
    f.reopen();
    testing::internal::GetCapturedStdout();
    auto w = open(f);
    w->m_dtSelector->reloadModels();
    w->m_dtSelector->m_models->selectText("DT2");
    // Stops the test if DT2 was not picked, as the curve figures below hold for its layers alone.
    ASSERT_EQ(w->m_dtSelector->m_models->currentText(), "DT2");
    w->m_sliderV0->setValue(1000.0);
    w->m_radInteractiveDelayTime->setChecked(true);
    sendLine(f);
    ASSERT_EQ(w->m_interactiveCurves.size(), 2u);
    EXPECT_EQ(w->m_weatheringVelocity, 1000.0);
    // The surface is the merge's (the models keep its geometry): 100 gives
    // 88.453 and 63.999.
    const double surface = w->m_dtSurface->m_data[150];
    // 10 ms over V0 = 1000 and a refractor of 2000 gives 0.01 * 1000 * 2000 / sqrt(2000² - 1000²)
    // = 11.547, and 100 - 11.547 = 88.453.
    EXPECT_NEAR(w->m_interactiveCurves[0]->m_y->m_data[150], surface - 100.0 + 88.453, 1e-3);
    // That first layer uses up 10.887 of the 20 ms for the 3000 refractor. The remaining 9.113 ms
    // at 2000 make 24.454 more, and 88.453 - 24.454 = 63.999.
    EXPECT_NEAR(w->m_interactiveCurves[1]->m_y->m_data[150], surface - 100.0 + 63.999, 1e-3);
    // The interactive curves are overlays of every section.
    EXPECT_EQ(w->m_plots[0]->m_plot->m_image->m_baseList.size(), 1u);
    const auto section = w->m_plots[0]->m_plot->m_image->m_baseList[0]->m_renderable;

    // The slider strips again without reloading: 3000 over a slowest first
    // refractor of 2000 is used as 1900, 50 as 100.
    struct Case {
        double slider;
        double used;
    };
    // The weathering velocity has to stay below the refractor's 2000: at 2000 the root in h0 would
    // be 0 and the thickness without bound.
    for (const Case& c : {Case{3000.0, 1900.0}, Case{50.0, 100.0}}) {
        w->m_sliderV0->setValue(c.slider);
        w->handleSlider(w->m_sliderV0);
        EXPECT_NEAR(w->m_weatheringVelocity, c.used, 1e-6);
        // For 1900 this is 38000 / 624.5 = 60.85, for 100 it is 2000 / 1997.5 = 1.001: the closer
        // to 2000, the thicker the layer.
        const double h0 = 10.0 * 0.001 * c.used * 2000.0 / std::sqrt(2000.0 * 2000.0 - c.used * c.used);
        EXPECT_NEAR(w->m_interactiveCurves[0]->m_y->m_data[150], surface - h0, 1e-6);
        // The very same object as before the slider moved, so the section was not built again.
        EXPECT_EQ(w->m_plots[0]->m_plot->m_image->m_baseList[0]->m_renderable, section);
    }
    screenshot(*w, "aans_profile_interactive");

    // The current refractors are drawn from the model's elevations.
    w->m_radCurrentDelayTime->setChecked(true);
    testing::internal::CaptureStdout();
    w->reload();
    testing::internal::GetCapturedStdout();
    // Switching the choice drops the interactive curves, so the two kinds are not shown together.
    EXPECT_TRUE(w->m_interactiveCurves.empty());
    // One curve although the model has two layers: "Elevation_1" is the one layer elevation set
    // above, at 50.
    ASSERT_EQ(w->m_currentCurves.size(), 1u);
    EXPECT_NEAR(w->m_currentCurves[0]->m_y->m_data[10], 50.0, 1e-6);
    // The section and the current refractor. The interactive curves did not count here, as they
    // are overlays and the list then held the section alone.
    EXPECT_EQ(w->m_plots[0]->m_plot->m_image->m_baseList.size(), 2u);
}
