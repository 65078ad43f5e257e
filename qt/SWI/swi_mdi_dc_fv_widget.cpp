/*
 * Draws the frequency/phase-velocity image of the active location, lays picks and predicted curves
 * over it, and turns keys and poly-lines into pick edits. The free functions at the top hold the
 * key handling and curve building that do not depend on the widget. reload_plot rebuilds the scene
 * from the computer's image and the option members, while repaint_plot only redraws it. Edits go
 * to the model's active pick list and are announced through the model, whose messages come back to
 * handle_message, which chooses between the two. The curve tracked during a reload is the one key
 * F later picks along.
 */
#include "qt/SWI/swi_mdi_dc_fv_widget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_forward_computation.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/swi_renderables.h"

#include <QBoxLayout>

#include <algorithm>
#include <mutex>

namespace Tarnwick {

namespace {

// The key edits compare with this strictly: a velocity counts as a peak only above it, so -9999
// itself adds no pick.
constexpr double kNoPeak = -9999.0;

// The red pen of the poly-lines.
QPen polyLinePen() { return solidPen(QColor(255, 0, 0), 3); }

// A curve of (frequency, unit factor x velocity) as an overlay line.
std::shared_ptr<PR_Points> curveOverlay(const QColor& colour, int width)
{
    // The line joins the points in the order they are added, so points out of frequency order
    // would make it double back.
    auto p = std::make_shared<PR_Points>();
    p->m_inBase = false;
    p->m_inOverlay = true;
    p->m_symbols = false;
    p->m_connect = true;
    p->m_pen = solidPen(colour, width);
    return p;
}

}  // namespace

// ============================================================================
// Shared by both planes
// ============================================================================

bool handle_hot_keys(const std::shared_ptr<SWI_Model>& model, const std::shared_ptr<KeyClickUIH>& keys)
{
    if (!model || !keys) return false;
    // The modifiers recorded with the event are preferred; the handler's own flags serve when
    // there is no record.
    const UID* input = keys->m_data.get();
    const bool control = input ? input->ControlPressed : keys->ControlPressed;
    const bool shift = input ? input->ShiftPressed : keys->ShiftPressed;
    switch (keys->Key) {
        case Qt::Key_1:
        case Qt::Key_2:
        case Qt::Key_3:
            // Qt numbers the digit keys consecutively, so the difference is the mode: Key_3 -
            // Key_1 gives 2. It is stored before message 8 goes out, because that message makes
            // the plane reload.
            model->m_pick_mode = keys->Key - Qt::Key_1;
            model->send_message(8);
            return true;
        case Qt::Key_Up:
            // The codes 0 to 3 stand for north, south, west and east, and 5 for the next location
            // to pick. The modifiers are passed on for Space as well.
            model->select_neighbour_supergather(0, control, shift);
            return true;
        case Qt::Key_Down:
            model->select_neighbour_supergather(1, control, shift);
            return true;
        case Qt::Key_Left:
            model->select_neighbour_supergather(2, control, shift);
            return true;
        case Qt::Key_Right:
            model->select_neighbour_supergather(3, control, shift);
            return true;
        case Qt::Key_Space:
            model->select_neighbour_supergather(5, control, shift);
            return true;
        default:
            return false;
    }
}

bool apply_pick_edit_key(int key, SWI_PickList& picks, int32_t mode, double f, double df,
                         const std::shared_ptr<SWI_PickList_Interpolation>& curve,
                         const std::function<double(int32_t i, double g, double velocity)>& pickAlong)
{
    switch (key) {
        case Qt::Key_D:
            // The reach stays below one grid step, so picks at the neighbouring grid frequencies
            // survive: with df = 0.5 it is 0.35 Hz, and the next pick is 0.5 Hz away.
            picks.remove_near(mode, f, 0.7 * df);
            break;
        case Qt::Key_C:
            picks.remove_mode(mode);
            break;
        case Qt::Key_F: {
            // Tested before anything is removed, so F without a tracked curve keeps the existing
            // picks, and the false return tells the caller that there is no change to announce.
            if (!curve || !curve->valid) return false;
            picks.remove_mode(mode);
            // The range is cut to the samples that exist: last_inside = 120 with 100 velocities
            // gives 99. With no velocities the result is -1 and the loop does not run, though the
            // mode's picks are gone by then. The size is made signed first, since subtracting 1
            // from an unsigned zero would wrap to a huge value.
            const int32_t last =
                std::min<int64_t>(curve->last_inside, static_cast<int64_t>(curve->velocity.size()) - 1);
            for (int32_t i = std::max(0, curve->first_inside); i <= last; ++i) {
                const double g = i * df;
                const double v = pickAlong(i, g, curve->velocity[static_cast<size_t>(i)]);
                // A frequency without a peak leaves a gap in the new picks rather than a false
                // velocity.
                if (v > kNoPeak) picks.add_pick(mode, g, v);
            }
            break;
        }
        case Qt::Key_X:
            for (int32_t m = 0; m <= 4; ++m) picks.remove_mode(m);
            break;
        default:
            break;
    }
    return true;
}

std::vector<std::pair<double, double>> masw_solution_curve(const std::shared_ptr<SWI_Model>& model,
                                                           const std::string& name, std::string& failedName,
                                                           double v_start, double v_upper, double dv)
{
    if (!model || !model->m_active_gather || name.empty()) return {};
    // A name that failed before stops here, so repeated reloads do not look it up each time. A
    // different name gets past this test and then either replaces the stored name or clears it.
    if (!failedName.empty() && failedName == name) return {};
    const auto collection = model->inversion_collection(name);
    if (!collection) {
        failedName = name;
        return {};
    }
    failedName.clear();
    return masw_solution_curve(model, collection, v_start, v_upper, dv);
}

std::vector<std::pair<double, double>> masw_solution_curve(const std::shared_ptr<SWI_Model>& model,
                                                           const std::shared_ptr<SWI_Inversion_Results_Collection>& collection,
                                                           double v_start, double v_upper, double dv)
{
    if (!model || !model->m_active_gather || !collection) return {};
    const double x = model->m_active_gather->x;
    const double y = model->m_active_gather->y;
    std::shared_ptr<SWI_Inversion_Results_Shot> solution;
    {
        // The interpolated model is read back from a member of the collection, so the lock covers
        // both the interpolation and the clone. The forward computation below then works on the
        // private copy with the lock released.
        std::lock_guard<std::recursive_mutex> lock(collection->m_mutex);
        if (!collection->results.empty()) {
            collection->interpolate_at(x, y);
            if (collection->point_model) solution = collection->point_model->clone();
        }
    }
    // Without stored results or an interpolated model the curve is empty, and the caller has no
    // points to draw.
    if (!solution) return {};
    solution->x = x;
    solution->y = y;
    swi_forward_computation_wrapper forward(solution);
    // Only mode 0 is computed, the same one that is returned. The velocities carry no unit factor;
    // overlay_masw_solution applies it when drawing.
    forward.compute_range(0, 4.0, 20.0, 0.5, v_start, v_upper, dv);
    return forward.mode_curve(0);
}

std::shared_ptr<SWI_PickList_Interpolation> make_pick_list_interpolation(int32_t mode)
{
    auto curve = std::make_shared<SWI_PickList_Interpolation>(mode);
    // A negative grid count is raised to 0 before sizing. The curve starts as not valid, and key F
    // refuses it for as long as that holds.
    curve->ensure_size(std::max(0, SWI_Settings::instance().frequency_count));
    curve->valid = false;
    return curve;
}

std::shared_ptr<SWI_PickList_Interpolation_PR> make_pick_list_interpolation_renderable(
    const std::shared_ptr<SWI_PickList_Interpolation>& curve, const QColor& colour, const SWI_CurveMarks& marks,
    bool wavenumber, double slope, double intercept)
{
    auto r = std::make_shared<SWI_PickList_Interpolation_PR>();
    // The renderable refers to the curve itself, not to a copy. A null curve is passed on without
    // a test, which happens when the model has no prediction for mode 0.
    r->m_interpolation = curve;
    r->m_color = colour;
    r->m_drawCross = marks.cross;
    r->m_drawPlus = marks.plus;
    r->m_drawSquare = marks.square;
    r->m_drawLine = marks.line;
    r->m_symbolSize = marks.symbolSize;
    r->m_wavenumber = wavenumber;
    r->m_lmoSlope = slope;
    r->m_lmoIntercept = intercept;
    return r;
}

// ============================================================================
// The plane
// ============================================================================

SWI_MDI_DC_FV_Widget::SWI_MDI_DC_FV_Widget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model, const std::shared_ptr<SWI_DispersionCurveComputer>& computer)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_model(model), m_computer(computer)
{
    setObjectName("SWI_MDI_DC_FV_Widget");
    m_plot = new Painter_CompositeWidget(nullptr, false, false, 0, 0);
    m_plot->m_colorArray->setFourColors(100, QColor(Qt::white), QColor(Qt::lightGray), QColor(Qt::darkGray),
                                        QColor(Qt::green));
    m_plot->placeWidgets();
    addWidget(m_plot, 10);

    m_picks = std::make_shared<SWI_Picks_PR>();
    m_click = std::make_shared<MouseClickUIH>();
    m_move = std::make_shared<MouseMoveUIH>();
    m_key = std::make_shared<KeyClickUIH>();
    m_polyline = std::make_shared<PolyLineUIH>();
    m_polyline->m_linePen = polyLinePen();
    // The handlers all report through the same userEvent signal, so each has its own slot, which
    // reads the event from the matching member and ignores the sender argument.
    connect(m_click.get(), &UIH::userEvent, this, &SWI_MDI_DC_FV_Widget::handleMouseClick_FV);
    connect(m_move.get(), &UIH::userEvent, this, &SWI_MDI_DC_FV_Widget::handleMouseMove_FV);
    connect(m_key.get(), &UIH::userEvent, this, &SWI_MDI_DC_FV_Widget::handleKeyClick_FV);
    connect(m_polyline.get(), &UIH::userEvent, this, &SWI_MDI_DC_FV_Widget::handlePolyLine_Left_FV);
    if (m_model) connect(m_model.get(), &SWI_Model::message, this, &SWI_MDI_DC_FV_Widget::handle_message);
    // The flag is true from its initialiser, which makes reload_plot and the message slot return
    // at once while members are still being created. It must drop before the call below, or the
    // first reload would do nothing.
    m_building = false;
    reload_plot();
}

SWI_MDI_DC_FV_Widget::~SWI_MDI_DC_FV_Widget() = default;

void SWI_MDI_DC_FV_Widget::repaint_plot()
{
    m_plot->repaintPlot();
}

void SWI_MDI_DC_FV_Widget::handle_message()
{
    if (m_building || !m_model) return;
    // The slot takes no arguments: the number and its values are read from the model's message
    // store. A store without a number gives -999, which matches no case.
    switch (m_model->m_message->value_get_int("Message", -999)) {
        case 1:
        case 6:
        case 8:
            reload_plot();
            break;
        case 3:
            repaint_plot();
            break;
        case 7:
            // Mouse moves over this plane come back here too, so the cursor follows the message
            // whichever sender wrote it.
            m_plot->moveTrackCursor(m_model->m_message->value_get_double("Frequency", 0.0),
                                    m_model->m_message->value_get_double("PhaseVelocity", 0.0));
            repaint_plot();
            break;
        default:
            break;
    }
}

void SWI_MDI_DC_FV_Widget::reload_plot()
{
    if (m_building) return;
    ++m_reload_count;
    m_plot->clearPlot();
    // The floor of 0.0001 keeps the axis from collapsing to zero width when the maximum frequency
    // is 0 or negative.
    m_plot->m_viewport2D->lockX(0.0, std::max(m_max_frequency, 0.0001));
    // Dropped ahead of the early returns, so key F cannot pick along a curve tracked on an earlier
    // image.
    m_tracked_curve.reset();
    if (!m_computer) {
        m_plot->mooz();
        return;
    }
    if (!m_computer->computed || !m_computer->image_fv) {
        repaint_plot();
        return;
    }
    const double df = SWI_Settings::instance().frequency_step;
    // The image starts at 0 Hz and vmin and steps by df and dv: with df = 0.5, sample 20 along the
    // frequency axis lies at 10 Hz.
    m_image = std::make_shared<PR_Array2D>(m_computer->image_fv, 0.0, m_computer->vmin, df, m_computer->dv);
    m_plot->addRenderable(m_image, 1000);
    // The pick renderable outlives the reload, so it has to be pointed at the active location's
    // list again; otherwise it would go on drawing the list it held before. Its moveout is zero
    // because this plane is not sheared.
    m_picks->m_pickList = m_model ? m_model->m_active_picklist : nullptr;
    m_picks->m_lmoSlope = 0.0;
    m_picks->m_lmoIntercept = 0.0;
    m_plot->addOverlay(m_picks, 1000);

    const double unitFactor = m_model ? m_model->m_unit_factor : 1.0;
    if (m_overlay_interpolated_picks) overlay_interpolated_picks();
    if (m_overlay_layer_builder && m_layer_builder_forward) overlay_layer_builder(unitFactor);
    if (m_overlay_masw_solution && !m_masw_solution_name.empty()) overlay_masw_solution(unitFactor);
    // The curves predicted by the last interactive inversion.
    if (SWI_PredictedCurves* predicted = SWI_PredictedCurves::of(m_model.get()))
        for (const auto& [mode, curve] : predicted->velocity) m_plot->addOverlay(curve, 1000);

    // The event handlers are attached on this full path only; a reload that stopped early attaches
    // none.
    m_polyline->reset();
    m_plot->addUIH(m_click);
    m_plot->addUIH(m_move);
    m_plot->addUIH(m_key);
    m_plot->addUIH(m_polyline);
    m_plot->setScaleMethod_1();
    m_plot->setVerticalAxisTitle("Phase velocity");
    m_plot->setHorizontalAxisTitle(QString("Frequency (Computed with %1 traces)").arg(m_computer->trace_count));
    m_plot->mooz();
}

void SWI_MDI_DC_FV_Widget::overlay_interpolated_picks()
{
    if (!m_model) return;
    // Runs before the lookup so that the map is up to date when it is read. A missing entry for
    // mode 0 becomes null and is handed on as such.
    m_model->interpolations_update();
    const auto found = m_model->m_interp_neighbours.find(0);
    const auto predicted = found == m_model->m_interp_neighbours.end() ? nullptr : found->second;
    SWI_CurveMarks cross;
    cross.cross = true;
    m_plot->addOverlay(make_pick_list_interpolation_renderable(predicted, QColor(0, 0, 0), cross), 1000);
    auto guided = make_pick_list_interpolation(0);
    m_tracked_curve = make_pick_list_interpolation(0);
    // The limits are members of a computer that others may hold too, so they are written right
    // before the tracking that depends on them.
    m_computer->max_frequency_change = m_interp_max_freq_change;
    m_computer->tracking_percent = m_interp_amplitude_percent;
    // The prediction steers the search: the guided curve takes the peaks found from it, the
    // tracked curve the ridge followed from those. The second is kept as a member for key F.
    m_computer->track_fv(predicted, guided, m_tracked_curve);
    SWI_CurveMarks square;
    square.square = true;
    SWI_CurveMarks line;
    line.line = true;
    m_plot->addOverlay(make_pick_list_interpolation_renderable(guided, QColor(255, 0, 255), square), 1000);
    m_plot->addOverlay(make_pick_list_interpolation_renderable(m_tracked_curve, QColor(255, 0, 0), line), 1000);
}

void SWI_MDI_DC_FV_Widget::overlay_layer_builder(double unitFactor)
{
    const auto& forward = m_layer_builder_forward;
    forward->compute_range(m_layer_builder_mode_count, 4.0, 20.0, 0.5, 100.0, 6000.0, 2.0);
    // The bound is inclusive, so the member acts as the highest mode number: 2 draws modes 0, 1
    // and 2. A mode without a curve is skipped.
    for (int32_t i = 0; i <= m_layer_builder_mode_count; ++i) {
        const auto it = forward->curves.find(i);
        if (it == forward->curves.end() || !it->second) continue;
        // The overlay joins points in list order, so the picks are sorted first. This reorders the
        // forward computation's own list, not a copy.
        it->second->sort();
        auto points = curveOverlay(SWI_GlobalSettings::mode_color(i), 5);
        for (const auto& p : it->second->picks)
            if (p) points->addPoint(p->frequency, unitFactor * p->velocity);
        m_plot->addOverlay(points, 1000);
    }
}

void SWI_MDI_DC_FV_Widget::overlay_masw_solution(double unitFactor)
{
    auto points = curveOverlay(QColor(0, 0, 255), 5);
    // The lower limit is included and the upper is not: with 4 and 18 on the 0.5 Hz curve, 4.0 is
    // drawn, 17.5 is the last point and 18.0 is left out.
    for (const auto& [f, v] : masw_solution_curve(m_model, m_masw_solution_name, m_masw_failed_name, 200.0, 2500.0, 20.0))
        if (m_masw_min_frequency <= f && f < m_masw_max_frequency) points->addPoint(f, unitFactor * v);
    m_plot->addOverlay(points, 1000);
}

void SWI_MDI_DC_FV_Widget::handlePolyLine_Left_FV(UIH*)
{
    // Acting while the line is still being picked would turn half of it into picks and then reset
    // it.
    if (m_building || m_polyline->Picking || m_polyline->EventCode < 1000) return;
    if (!m_computer || !m_computer->computed || !m_model || !m_model->m_active_picklist) return;
    const UID* input = m_polyline->m_data.get();
    const bool shift = input && input->ShiftPressed;
    const SWI_Settings& settings = SWI_Settings::instance();
    const auto& picks = m_model->m_active_picklist;
    const int32_t mode = m_model->m_pick_mode;
    // The line is sampled at the grid frequencies, not at its corners: with a step of 0.5, a line
    // from 5.2 to 6.8 Hz can give picks at 5.5, 6.0 and 6.5.
    for (int32_t i = 0; i < settings.frequency_count; ++i) {
        const double f = i * settings.frequency_step;
        bool found = false;
        double v = m_polyline->valueAt(f, found);
        if (!found) continue;
        // Without Shift the line is only a guide and the pick moves to the peak found from it;
        // with Shift the line's own velocity is kept.
        if (!shift) v = m_computer->pick_fv(f, v);
        // The strict limit drops 220 and below, and with it the -9999 of a frequency without a
        // peak.
        if (v > 220.0) picks->add_pick(mode, f, v);
    }
    // Announced once after the loop, so listeners respond to the whole line and not to each pick.
    m_model->notify(3);
    m_polyline->reset();
    repaint_plot();
}

void SWI_MDI_DC_FV_Widget::handlePolyLine_Key_FV(UIH*) {}

// A click alone leaves the picks as they are; edits come from keys and poly-lines.
void SWI_MDI_DC_FV_Widget::handleMouseClick_FV(UIH*) {}

void SWI_MDI_DC_FV_Widget::handleMouseMove_FV(UIH*)
{
    if (m_building || !m_computer || !m_computer->computed || !m_model) return;
    const double f = m_computer->set_frequency(m_move->WorldX);
    // Both values must be in the store before message 7 goes out, because the receivers read them
    // from there. The frequency is the one the computer returned, not the raw cursor position.
    m_model->m_message->value_set_double("Frequency", f);
    m_model->m_message->value_set_double("PhaseVelocity", m_move->WorldY);
    m_model->send_message(7);
}

void SWI_MDI_DC_FV_Widget::handleKeyClick_FV(UIH*)
{
    if (m_building || !m_model) return;
    // These keys come first because they need neither an image nor a pick list: a location without
    // a computed image can still be left with the arrows.
    if (handle_hot_keys(m_model, m_key)) return;
    if (!m_computer || !m_computer->computed || !m_model->m_active_picklist) return;
    const auto& picks = m_model->m_active_picklist;
    const double df = SWI_Settings::instance().frequency_step;
    const double f = m_computer->set_frequency(m_key->WorldX);
    const double v = m_key->WorldY;
    const int32_t mode = m_model->m_pick_mode;
    switch (m_key->Key) {
        case Qt::Key_A: {
            // A stores the peak found from the cursor and adds nothing without one, while Z stores
            // the cursor's velocity unchanged.
            const double peak = m_computer->pick_fv(f, v);
            if (peak > kNoPeak) picks->add_pick(mode, f, peak);
            break;
        }
        case Qt::Key_Z:
            picks->add_pick(mode, f, v);
            break;
        default: {
            // The sample index is ignored because pick_fv works from the frequency itself.
            const auto along = [this](int32_t, double g, double velocity) {
                return m_computer->pick_fv(g, velocity);
            };
            if (!apply_pick_edit_key(m_key->Key, *picks, mode, f, df, m_tracked_curve, along)) return;
            break;
        }
    }
    m_model->notify(3);
}

}  // namespace Tarnwick
