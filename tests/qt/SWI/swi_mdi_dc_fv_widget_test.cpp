#include "qt/SWI/swi_mdi_dc_fv_widget.h"

#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/swi_mdi_dc_fk_widget.h"
#include "qt/SWI/swi_renderables.h"
#include "tests/qt/SWI/swi_window_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

double df() { return SWI_Settings::instance().frequency_step; }

// A key press at a world position, as the key handler reports it.
void press(SWI_MDI_DC_FV_Widget& plane, int key, double f, double v, bool shift = false, bool control = false)
{
    plane.m_key->Key = key;
    plane.m_key->WorldX = f;
    plane.m_key->WorldY = v;
    if (plane.m_key->m_data) {
        plane.m_key->m_data->ShiftPressed = shift;
        plane.m_key->m_data->ControlPressed = control;
    }
    quietly([&] { plane.handleKeyClick_FV(plane.m_key.get()); });
}

// The picks of the active list as (mode, frequency, velocity).
std::vector<std::tuple<int, double, double>> picksOf(const SWI_Model& model)
{
    std::vector<std::tuple<int, double, double>> out;
    for (const auto& p : model.m_active_picklist->picks) out.emplace_back(p->mode, p->frequency, p->velocity);
    return out;
}

// The picks stored in "pick_shot" for one location.
int storedPicks(const SWI_Model& model, int64_t id)
{
    auto b = VelmoraFileSystem::instance().buffer_read_file(model.m_folder.child("pick_shot"));
    if (!b || b->remaining() < 8 || b->getInt32() != 1000) return -1;
    const int32_t lists = b->getInt32();
    for (int32_t i = 0; i < lists; ++i) {
        SWI_PickList list(b);
        if (list.id == id) return list.pick_count();
    }
    return 0;
}

}  // namespace

// The plane as the user sees it after a location was selected: the f-v
// image on white, grey and green, x locked to [0, "Maximum frequency"], the
// axis titles with the trace count, the picks overlay on the live list.
TEST(SwiDcFvWidget, ReloadedPlane)
{
    auto w = open_at("FV1");
    SWI_MDI_DC_FV_Widget& plane = *w->m_dc_fv;
    const auto& colours = *plane.m_plot->m_colorArray;
    ASSERT_EQ(colours.colorCount(), 100);
    const std::pair<int, QColor> keys[] = {{0, QColor(Qt::white)}, {33, QColor(Qt::lightGray)},
                                           {66, QColor(Qt::darkGray)}, {99, QColor(Qt::green)}};
    for (const auto& [index, colour] : keys)
        EXPECT_EQ(plane.m_plot->m_colorArray->color(index, false), colour) << index;
    const auto& view = *plane.m_plot->m_viewport2D;
    EXPECT_TRUE(view.m_xLocked);
    EXPECT_EQ(view.m_xLockMin, 0.0);
    EXPECT_EQ(view.m_xLockMax, 24.0);
    EXPECT_EQ(view.m_scaleMethod, Viewport2D_Up);
    EXPECT_EQ(plane.m_plot->m_vAxis->m_title.toStdString(), "Phase velocity");
    EXPECT_EQ(plane.m_plot->m_hAxis->m_title.toStdString(),
              "Frequency (Computed with " + std::to_string(w->m_computer->trace_count) + " traces)");
    EXPECT_EQ(w->m_computer->trace_count, 23);
    EXPECT_EQ(plane.m_picks->m_pickList, w->m_model->m_active_picklist);
    ASSERT_TRUE(plane.m_image);
    EXPECT_EQ(plane.m_plot->m_plot->m_uihs.size(), 7u) << "three standard handlers and four of the plane";

    // A maximum frequency below 0.0001 locks the axis to [0, 0.0001].
    plane.m_max_frequency = -3.0;
    quietly([&] { plane.reload_plot(); });
    EXPECT_EQ(view.m_xLockMax, 0.0001);
    plane.m_max_frequency = 24.0;

    w->m_model->m_active_picklist->add_pick(1, 10.0, 500.0);
    quietly([&] { plane.reload_plot(); });
    screenshot(*w, "swi_dc_fv_plane", QSize(1600, 1200));
}

// Hot keys: 1 .. 3 set the pick mode and reload both planes (message 8);
// arrows navigate. Pick keys: Z replaces a pick of the same mode and
// frequency; D removes the current mode's picks within 0.7 steps; any key
// that is no hot key sends 3 (and so the picks are saved); F without a
// tracked curve does nothing at all.
TEST(SwiDcFvWidget, Keys)
{
    auto w = open_at("FV2");
    SWI_MDI_DC_FV_Widget& plane = *w->m_dc_fv;
    SWI_Model& model = *w->m_model;
    Announcements heard(*w);
    const int fvReloads = plane.m_reload_count;
    const int fkReloads = w->m_dc_fk->m_reload_count;
    press(plane, Qt::Key_2, 10.0, 400.0);
    EXPECT_EQ(model.m_pick_mode, 1);
    EXPECT_EQ(heard.codes, std::vector<int>({8}));
    EXPECT_EQ(plane.m_reload_count, fvReloads + 1);
    EXPECT_EQ(w->m_dc_fk->m_reload_count, fkReloads + 1);
    press(plane, Qt::Key_1, 10.0, 400.0);
    EXPECT_EQ(model.m_pick_mode, 0);

    heard.codes.clear();
    press(plane, Qt::Key_Z, 10.0, 400.0);
    press(plane, Qt::Key_Z, 10.0, 450.0);
    EXPECT_EQ(picksOf(model), (std::vector<std::tuple<int, double, double>>{{0, 9.765625, 450.0}}));
    EXPECT_EQ(heard.codes, std::vector<int>({3, 3}));
    EXPECT_EQ(storedPicks(model, 5), 1) << "saved on message 3";

    model.m_active_picklist->add_pick(0, 10.0 + df(), 460.0);
    model.m_active_picklist->add_pick(1, 9.765625, 700.0);
    press(plane, Qt::Key_D, 10.0, 0.0);
    EXPECT_EQ(picksOf(model), (std::vector<std::tuple<int, double, double>>{{0, 10.0 + df(), 460.0},
                                                                            {1, 9.765625, 700.0}}));
    heard.codes.clear();
    press(plane, Qt::Key_Q, 10.0, 0.0);
    EXPECT_EQ(heard.codes, std::vector<int>({3}));
    EXPECT_EQ(storedPicks(model, 5), 2);

    // F after a reload without the interpolated-picks overlay.
    heard.codes.clear();
    EXPECT_FALSE(plane.m_tracked_curve);
    press(plane, Qt::Key_F, 10.0, 400.0);
    EXPECT_TRUE(heard.codes.empty());
    EXPECT_EQ(model.m_active_picklist->pick_count(), 2);

    // A: the nearest image maximum (the fixture's 400 m/s).
    press(plane, Qt::Key_A, 8.0, 405.0);
    bool found = false;
    for (const auto& [m, f, v] : picksOf(model))
        if (m == 0 && std::fabs(f - 7.8125) < 1e-9) {
            found = true;
            EXPECT_LE(std::fabs(v - 400.0), w->m_computer->dv);
        }
    EXPECT_TRUE(found);
    press(plane, Qt::Key_X, 10.0, 0.0);
    EXPECT_EQ(model.m_active_picklist->pick_count(), 0);

    // Right moves east to location 6.
    press(plane, Qt::Key_Right, 0.0, 0.0);
    EXPECT_EQ(model.m_active_gather->id, 6);
}

// The pick edits both planes share, on a list of their own: D (closer than
// 0.7 steps), C and X, and F, which re-picks the mode along the tracked curve's
// range (clamped to the curve) and keeps only values found. F without a valid
// curve and keys that are no pick edit change nothing. The f-k plane reaches
// the same edits.
TEST(SwiDcPickEditKeys, SharedEdits)
{
    using Picks = std::vector<std::tuple<int, double, double>>;
    const auto listOf = [](const Picks& picks) {
        SWI_PickList list;
        for (const auto& [m, f, v] : picks) list.add_pick(m, f, v);
        return list;
    };
    const auto picksIn = [](const SWI_PickList& list) {
        Picks out;
        for (const auto& p : list.picks) out.emplace_back(p->mode, p->frequency, p->velocity);
        return out;
    };
    const Picks start{{0, 10.0, 400.0}, {0, 10.3, 410.0}, {0, 10.4, 420.0}, {1, 10.0, 500.0}, {4, 3.0, 600.0}};
    auto curve = std::make_shared<SWI_PickList_Interpolation>(0);
    curve->velocity = {100.0, 110.0, 120.0, 130.0, 140.0, 150.0};
    curve->first_inside = 1;
    curve->last_inside = 40;
    curve->valid = true;
    std::vector<std::pair<int32_t, double>> asked;
    // Even indexes find twice the curve's velocity, odd ones nothing.
    const auto along = [&asked](int32_t i, double g, double velocity) {
        asked.emplace_back(i, g);
        return i % 2 == 0 ? 2.0 * velocity : -9999.0;
    };
    auto invalid = std::make_shared<SWI_PickList_Interpolation>(0);
    invalid->velocity = curve->velocity;

    struct Case {
        const char* what;
        int key;
        std::shared_ptr<SWI_PickList_Interpolation> curve;
        bool changed;
        Picks after;
    };
    const std::vector<Case> cases{
        {"D", Qt::Key_D, nullptr, true, {{0, 10.4, 420.0}, {1, 10.0, 500.0}, {4, 3.0, 600.0}}},
        {"C", Qt::Key_C, nullptr, true, {{1, 10.0, 500.0}, {4, 3.0, 600.0}}},
        {"X", Qt::Key_X, nullptr, true, {}},
        {"F", Qt::Key_F, curve, true, {{0, 1.0, 240.0}, {0, 2.0, 280.0}, {1, 10.0, 500.0}, {4, 3.0, 600.0}}},
        {"F, invalid curve", Qt::Key_F, invalid, false, start},
        {"F, no curve", Qt::Key_F, nullptr, false, start},
        {"other key", Qt::Key_Q, curve, true, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SWI_PickList list = listOf(start);
        asked.clear();
        EXPECT_EQ(apply_pick_edit_key(c.key, list, 0, 10.0, 0.5, c.curve, along), c.changed);
        EXPECT_EQ(picksIn(list), c.after);
        if (c.key == Qt::Key_F && c.changed)
            EXPECT_EQ(asked, (std::vector<std::pair<int32_t, double>>{{1, 0.5}, {2, 1.0}, {3, 1.5}, {4, 2.0}, {5, 2.5}}));
    }

    auto w = open_at("FV6");
    SWI_MDI_DC_FK_Widget& fk = *w->m_dc_fk;
    w->m_model->m_active_picklist->add_pick(0, 10.0, 400.0);
    w->m_model->m_active_picklist->add_pick(2, 12.0, 450.0);
    fk.m_key->Key = Qt::Key_X;
    fk.m_key->WorldX = 10.0;
    fk.m_key->WorldY = 0.01;
    quietly([&] { fk.handleKeyClick_FK(fk.m_key.get()); });
    EXPECT_EQ(w->m_model->m_active_picklist->pick_count(), 0);
}

// The cursor: the snapped frequency and the velocity go out as message 7,
// and a plane moves its cursor track there.
TEST(SwiDcFvWidget, CursorMessage)
{
    auto w = open_at("FV3");
    SWI_MDI_DC_FV_Widget& plane = *w->m_dc_fv;
    Announcements heard(*w);
    plane.m_move->WorldX = 10.0;
    plane.m_move->WorldY = 431.0;
    quietly([&] { plane.handleMouseMove_FV(plane.m_move.get()); });
    EXPECT_EQ(heard.codes, std::vector<int>({7}));
    EXPECT_EQ(w->m_model->m_message->value_get_double("Frequency", 0.0), 9.765625);
    EXPECT_EQ(w->m_model->m_message->value_get_double("PhaseVelocity", 0.0), 431.0);
    EXPECT_EQ(plane.m_plot->m_cursorTrack->m_cursorX, 9.765625);
    EXPECT_EQ(plane.m_plot->m_cursorTrack->m_cursorY, 431.0);
}

// Poly-lines: without Shift each grid frequency under the line lands on the
// nearest image maximum (the fixture's 400 m/s; the line keeps nearer to it
// than to the ripples beside it), with Shift on the line where the line is
// above 220 m/s; a line still being drawn picks nothing.
TEST(SwiDcFvWidget, PolyLinePicking)
{
    auto w = open_at("FV4");
    SWI_MDI_DC_FV_Widget& plane = *w->m_dc_fv;
    SWI_Model& model = *w->m_model;
    auto& line = *plane.m_polyline;
    const auto draw = [&](bool shift, int code, double v0 = 390.0, double v1 = 410.0) {
        line.Points = {{5.0, v0}, {15.0, v1}};
        line.Picking = code == 0;
        line.EventCode = code;
        line.m_data->ShiftPressed = shift;
        quietly([&] { plane.handlePolyLine_Left_FV(&line); });
    };
    draw(false, 0);
    EXPECT_EQ(model.m_active_picklist->pick_count(), 0) << "line not ended";
    draw(false, 1000);
    size_t grid = 0;
    for (int i = 0; i < SWI_Settings::instance().frequency_count; ++i) grid += i * df() >= 5.0 && i * df() <= 15.0;
    const auto picks = picksOf(model);
    ASSERT_EQ(picks.size(), grid);
    for (const auto& [m, f, v] : picks) {
        EXPECT_EQ(m, 0);
        EXPECT_GE(f, 5.0);
        EXPECT_LE(f, 15.0);
        EXPECT_LE(std::fabs(v - 400.0), w->m_computer->dv) << f;
    }
    EXPECT_EQ(storedPicks(model, 5), int(grid));
    EXPECT_TRUE(line.Points.empty()) << "cleared";

    model.m_active_picklist->picks.clear();
    model.m_pick_mode = 1;
    draw(true, 1000, 200.0, 300.0);
    size_t above = 0;
    for (int i = 0; i < SWI_Settings::instance().frequency_count; ++i)
        above += i * df() >= 5.0 && i * df() <= 15.0 && 200.0 + 10.0 * (i * df() - 5.0) > 220.0;
    ASSERT_EQ(model.m_active_picklist->pick_count(), int(above));
    ASSERT_LT(above, grid);
    for (const auto& [m, f, v] : picksOf(model)) {
        EXPECT_EQ(m, 1);
        EXPECT_NEAR(v, 200.0 + 10.0 * (f - 5.0), 1e-9);
    }
}

// A solution name that names no collection is reported once, not at every
// reload, and asked for again after the solution list was reloaded.
TEST(SwiDcFvWidget, MaswNameThatFailsIsReportedOnce)
{
    auto w = open_at("FV5");
    SWI_MDI_DC_FV_Widget& plane = *w->m_dc_fv;
    plane.m_overlay_masw_solution = true;
    plane.m_masw_solution_name = "missing";
    Reports reports;
    quietly([&] {
        plane.reload_plot();
        plane.reload_plot();
    });
    EXPECT_EQ(reports.messages(), std::vector<std::string>({"BAd file"}));
    quietly([&] {
        w->reload_solutions();
        plane.reload_plot();
    });
    EXPECT_EQ(reports.messages(), std::vector<std::string>({"BAd file", "BAd file"}));
}
