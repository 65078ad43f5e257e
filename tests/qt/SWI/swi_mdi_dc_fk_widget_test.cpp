#include "qt/SWI/swi_mdi_dc_fk_widget.h"

#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/swi_renderables.h"
#include "qt/Shared/sliderparameter.h"
#include "tests/qt/SWI/swi_window_testing.h"
#include "tests/tools/testsupport.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

double df() { return SWI_Settings::instance().frequency_step; }

void setSlope(SWI_MDI_DC_FK_Widget& plane, double slope, bool lmo)
{
    plane.m_cb_lmo->setChecked(lmo);
    plane.m_slope->m_value->setText(QString::number(slope));
    quietly([&] { plane.reload_plot(); });
}

}  // namespace

// The linear moveout shears a copy about row int(fmax 0.5 / df): row i moves
// by tan(slope) (i - p) samples, the computer's image stays; a slope of 0
// never shears, while the 2-D filter still runs with the box ticked.
TEST(SwiDcFkWidget, LinearMoveoutAndFilter)
{
    auto w = open_at("FK1");
    SWI_MDI_DC_FK_Widget& plane = *w->m_dc_fk;
    EXPECT_EQ(plane.m_plot->m_vAxis->m_title.toStdString(), "Wavenumber");
    EXPECT_EQ(plane.m_plot->m_hAxis->m_title.toStdString(), "Frequency");
    EXPECT_EQ(plane.m_plot->m_viewport2D->m_scaleMethod, Viewport2D_Down);
    const auto original = w->m_computer->image_fk->clone();
    const int rows = original->length1;
    const int pivot = int(24.0 * 0.5 / df());

    setSlope(plane, 0.0, true);
    for (int i : {0, pivot, rows - 1}) EXPECT_EQ(plane.row_shift(i), 0.0);
    EXPECT_EQ(plane.m_image_copy->m_data[3][40], original->m_data[3][40]);

    const double slope = 0.3;
    setSlope(plane, slope, true);
    ASSERT_EQ(plane.m_slope->value(), slope);
    EXPECT_EQ(plane.row_shift(pivot), 0.0);
    EXPECT_NEAR(plane.row_shift(pivot + 10), std::tan(slope) * 10, 1e-12);
    EXPECT_NEAR(plane.row_shift(pivot - 10), -std::tan(slope) * 10, 1e-12);
    EXPECT_EQ(plane.m_image_copy->m_data[pivot][60], original->m_data[pivot][60]) << "the pivot row stays";
    EXPECT_NE(plane.m_image_copy->m_data[pivot + 10][60], original->m_data[pivot + 10][60]);
    EXPECT_EQ(w->m_computer->image_fk->m_data[pivot + 10][60], original->m_data[pivot + 10][60]);
    const double dk = w->m_computer->dk;
    EXPECT_NEAR(plane.m_lmo_alpha, std::tan(slope) * dk / df(), 1e-12);
    EXPECT_NEAR(plane.m_lmo_beta, -std::tan(slope) * pivot * dk, 1e-12);
    EXPECT_EQ(plane.m_picks->m_lmoSlope, plane.m_lmo_alpha);

    setSlope(plane, slope, false);
    EXPECT_EQ(plane.m_lmo_alpha, 0.0) << "box not ticked";

    plane.m_apply_2d_filter = true;
    setSlope(plane, 0.0, true);
    EXPECT_NE(plane.m_image_copy->m_data[pivot][60], original->m_data[pivot][60]) << "filtered";
    plane.m_apply_2d_filter = false;

    // A one-row image gives no slope.
    const auto keep = w->m_computer->image_fk;
    w->m_computer->image_fk = std::make_shared<Array_Float_2D>(1, keep->length2);
    setSlope(plane, slope, true);
    EXPECT_EQ(plane.m_lmo_alpha, 0.0);
    w->m_computer->image_fk = keep;
}

// Z stores (mode, f, f / (y + s(f))), which the layer-500 picks overlay
// draws back at the cursor; the cursor message carries the velocity and a
// velocity below the frequency puts the cursor at wavenumber 1 - s(f).
TEST(SwiDcFkWidget, PicksLandOnTheCursor)
{
    auto w = open_at("FK2");
    SWI_MDI_DC_FK_Widget& plane = *w->m_dc_fk;
    SWI_Model& model = *w->m_model;
    setSlope(plane, 0.2, true);
    const double y = 0.01;
    plane.m_key->Key = Qt::Key_Z;
    plane.m_key->WorldX = 10.0;
    plane.m_key->WorldY = y;
    Announcements heard(*w);
    quietly([&] { plane.handleKeyClick_FK(plane.m_key.get()); });
    ASSERT_EQ(model.m_active_picklist->pick_count(), 1);
    const auto& pick = *model.m_active_picklist->picks[0];
    EXPECT_EQ(pick.frequency, 9.765625);
    EXPECT_NEAR(pick.velocity, 9.765625 / (y + plane.moveout(9.765625)), 1e-9);
    const double shown = 1.0 / (pick.velocity / pick.frequency) - (pick.frequency * plane.m_lmo_alpha + plane.m_lmo_beta);
    EXPECT_NEAR(shown, y, 1e-6);
    EXPECT_EQ(heard.codes, std::vector<int>({3}));

    // Below the smallest wavenumber: nothing, not even the message.
    plane.m_key->WorldY = -plane.moveout(9.765625);
    heard.codes.clear();
    quietly([&] { plane.handleKeyClick_FK(plane.m_key.get()); });
    EXPECT_TRUE(heard.codes.empty());

    plane.m_move->WorldX = 10.0;
    plane.m_move->WorldY = y;
    quietly([&] { plane.handleMouseMove_FK(plane.m_move.get()); });
    EXPECT_EQ(heard.codes, std::vector<int>({7}));
    EXPECT_NEAR(model.m_message->value_get_double("PhaseVelocity", 0.0), pick.velocity, 1e-5);
    EXPECT_NEAR(plane.m_plot->m_cursorTrack->m_cursorY, y, 1e-6);

    model.m_message->value_set_double("Frequency", 10.0);
    model.m_message->value_set_double("PhaseVelocity", 5.0);
    quietly([&] { model.send_message(7); });
    EXPECT_NEAR(plane.m_plot->m_cursorTrack->m_cursorY, 1.0 - plane.moveout(10.0), 1e-12);
}

// A poly-line with Shift stores the velocities of the line; a MASW name of
// two characters is not looked up in this plane.
TEST(SwiDcFkWidget, PolyLineAndShortMaswName)
{
    auto w = open_at("FK3");
    SWI_MDI_DC_FK_Widget& plane = *w->m_dc_fk;
    SWI_Model& model = *w->m_model;
    setSlope(plane, 0.0, false);
    auto& line = *plane.m_polyline;
    line.Points = {{5.0, 1.0 / 80.0}, {15.0, 1.0 / 40.0}};
    line.Picking = false;
    line.EventCode = 1000;
    line.m_data->ShiftPressed = true;
    quietly([&] { plane.handlePolyLine_Left_FK(&line); });
    ASSERT_GT(model.m_active_picklist->pick_count(), 10);
    for (const auto& p : model.m_active_picklist->picks) {
        const double k = 1.0 / 80.0 + (p->frequency - 5.0) / 10.0 * (1.0 / 40.0 - 1.0 / 80.0);
        EXPECT_NEAR(p->velocity, p->frequency / k, 1e-6);
        EXPECT_GT(p->velocity, 220.0);
    }
    EXPECT_TRUE(line.Points.empty());

    Reports reports;
    plane.m_overlay_masw_solution = true;
    plane.m_masw_solution_name = "ab";
    quietly([&] { plane.reload_plot(); });
    EXPECT_TRUE(reports.messages().empty());
    plane.m_masw_solution_name = "abc";
    quietly([&] {
        plane.reload_plot();
        plane.reload_plot();
    });
    EXPECT_EQ(reports.messages(), std::vector<std::string>({"BAd file"}));
    screenshot(*w, "swi_dc_fk_plane", QSize(1600, 1200));
}

// Interpolated picks are tracked on the image the plane shows (sheared and
// filtered), not on the computer's own: with the moveout on, a neighbour's
// 400 m/s curve is found at 400 m/s, and a shown image emptied tracks
// nothing.
TEST(SwiDcFkWidget, InterpolatedPicksTrackTheShownImage)
{
    auto w = open_at("FK4");
    SWI_MDI_DC_FK_Widget& plane = *w->m_dc_fk;
    SWI_Model& model = *w->m_model;
    const int n = SWI_Settings::instance().frequency_count;
    auto curve = std::make_shared<SWI_PickList_Interpolation>(0);
    curve->ensure_size(n);
    std::fill(curve->velocity.begin(), curve->velocity.end(), 400.0);
    std::fill(curve->weight.begin(), curve->weight.end(), 1.0);
    curve->first_inside = 8;
    curve->last_inside = 14;
    curve->valid = true;
    auto& neighbour = model.MapShotPicks[6];
    if (!neighbour) neighbour = std::make_shared<SWI_PickList>();
    neighbour->interpolations[0] = curve;
    model.MapOffsetOK[6] = true;
    plane.m_overlay_interpolated_picks = true;
    setSlope(plane, 0.3, true);
    ASSERT_NE(plane.m_lmo_alpha, 0.0);
    ASSERT_TRUE(plane.m_tracked_curve);
    ASSERT_TRUE(plane.m_tracked_curve->valid);
    for (int j = plane.m_tracked_curve->first_inside; j <= plane.m_tracked_curve->last_inside; ++j)
        EXPECT_NEAR(plane.m_tracked_curve->velocity[static_cast<size_t>(j)], 400.0, 40.0) << j;

    plane.m_image_copy->fill(0.0f);
    quietly([&] { plane.load_dispersion_curve_plot_fk(); });
    ASSERT_TRUE(plane.m_tracked_curve);
    EXPECT_FALSE(plane.m_tracked_curve->valid) << "nothing shown, nothing tracked";
}
