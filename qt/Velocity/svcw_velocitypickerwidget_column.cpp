/*
 * Runs one plot column of a velocity picking panel: it turns the shared analysis gather into a
 * moveout-corrected wiggle display or a semblance panel, and turns mouse and key input into picks.
 * compute() is the hub: it clears the plot, refreshes the cached moveout and semblance engines,
 * branches on the column kind, then attaches the input handlers again. The handlers change the
 * current pick location or the shared state and emit a numbered message on the project object;
 * they do not call compute() themselves. Settings, gathers and semblance panels live in the shared
 * state object, so what one column stores there is visible to others holding the same object.
 * Clearing the plot also drops its handlers, so a rebuild has to end in handlers_add().
 */
#include "qt/Velocity/svcw_velocitypickerwidget_column.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Velocity/actionintegralpicker.h"
#include "data/Velocity/moveout.h"
#include "data/Velocity/moveout_picker.h"
#include "data/Velocity/pick_autoupdate.h"
#include "data/Velocity/semblance.h"
#include "data/Velocity/velocity_ic.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Velocity/pr_vic.h"
#include "qt/Velocity/svcw_velocitypickerwidget.h"
#include "qt/Velocity/svcw_velocityshareddata.h"

#include <QCheckBox>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "qt/Velocity/svcw_velocitypickerwidget_column";

// Passes null through, so callers can assign and test the result in one condition when they fall
// back from one function to the next. The clone keeps the function table's own array apart from
// the one handed to the calculations.
std::shared_ptr<Array_Float_1D> copyOf(const std::shared_ptr<Array_Float_1D>& a)
{
    return a ? a->clone() : nullptr;
}

}  // namespace

// Builds the controls for one kind, leaving the label and check box pointers of the other kinds
// null. The compute_* and handler branches dereference these pointers unchecked, so each has to
// run for its own kind. The box from toolbox(kind) must exist before this runs.
SVCW_VelocityPickerWidget_Column::SVCW_VelocityPickerWidget_Column(int kind, std::shared_ptr<SVCW_SharedData> project,
                                                                   std::shared_ptr<SVCW_VelocitySharedData> state,
                                                                   Painter_VerticalWidgets* plots)
    : QObject(nullptr),
      m_kind(kind),
      m_project(std::move(project)),
      m_state(std::move(state)),
      m_plots(plots),
      m_uihWheel(std::make_shared<WheelViewportUIH>()),
      m_uihMouseMove(std::make_shared<MouseMoveUIH>()),
      m_uihLeftClick(std::make_shared<MouseClickUIH>()),
      m_uihKey(std::make_shared<KeyClickUIH>()),
      m_uihPolyLine(std::make_shared<PolyLineUIH>(Qt::LeftButton, false, true))
{
    m_uihPolyLine->m_pen = QPen(QColor(255, 0, 0), 3);
    BoxLayoutWidget* box = m_plots->toolbox(kind);
    auto* row = box->addHBoxLayoutWidget(0, 0, 3);
    // All three kinds get this box, but compute_gather() is where its state is read.
    m_chkTrackMouse = row->addCheckBox("Track mouse", 0, this, SLOT(compute()));
    auto* labels = box->addHBoxLayoutWidget(0, 0, 3);
    if (kind == KindGather) {
        m_chkUniformSpacing = row->addCheckBox("Uniform trace spacing", 0, this, SLOT(reload_gather()));
        m_chkUniformSpacing->setChecked(true);
        row->addStretch(10);
        m_moveoutLabel = labels->addColorLabel("", 10, Qt::AlignLeft);
        m_etaLabel = labels->addColorLabel("", 10, Qt::AlignRight);
    } else if (kind == KindVelocity) {
        m_chkApplyEta = row->addCheckBox("Apply eta", 0, this, SLOT(compute()));
        m_chkApplyEta->setChecked(true);
        row->addStretch(10);
        m_etaLabel = labels->addColorLabel("", 10, Qt::AlignLeft);
    } else {
        row->addStretch(10);
        m_velocityLabel = labels->addColorLabel("", 10, Qt::AlignLeft);
    }
    box->addStretch(10);
    // These connections are matched by name at run time, so renaming a slot here or in the class
    // needs both sides changed. The mouse-move handler matters beyond its own slot: the click and
    // key slots read their position from it.
    connect(m_uihKey.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleKeyClick(UIH*)));
    connect(m_uihWheel.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleWheel(UIH*)));
    connect(m_uihMouseMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMouseMove(UIH*)));
    connect(m_uihLeftClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleLeftClick(UIH*)));
    connect(m_uihPolyLine.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handlePolyLine_Left(UIH*)));
    // Cleared last, once every control exists. Until then usable() is false and compute() stops
    // after emptying the plot, so a slot fired during construction cannot reach a control that is
    // still null.
    m_building = false;
}

SVCW_VelocityPickerWidget_Column::~SVCW_VelocityPickerWidget_Column() = default;

// Hands out the stored array itself, not a clone. Callers that pass it on to a calculation clone
// it first; the overlays draw from it directly.
std::shared_ptr<Array_Float_1D> SVCW_VelocityPickerWidget_Column::function(int key) const
{
    const auto found = m_functions.find(key);
    return found == m_functions.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------------------
// Picking by mouse and keys
// ---------------------------------------------------------------------------

bool SVCW_VelocityPickerWidget_Column::usable() const
{
    // Gate for the input handlers: construction must be over and the project must report itself
    // consistent before picks or shared state are touched.
    return !m_building && m_project->isConsistent();
}

void SVCW_VelocityPickerWidget_Column::picks_saved()
{
    // The version is saved before the message goes out, so receivers of 11 find the save already
    // done. A column without a panel just emits.
    if (m_panel) m_panel->save_current_version();
    Q_EMIT m_project->message(11);
}

void SVCW_VelocityPickerWidget_Column::reload_plot()
{
    auto* plot = m_plots->widget(m_kind)->m_plot;
    plot->clearRenderables();
    plot->clearOverlays();
    // Without handlers the plot no longer reaches this column's slots; handlers_add() has to
    // follow before input works again.
    plot->clearUIHs();
}

void SVCW_VelocityPickerWidget_Column::handlePolyLine_Left(UIH*) {}

void SVCW_VelocityPickerWidget_Column::handleWheel(UIH* sender)
{
    if (!usable()) return;
    const auto* wheel = static_cast<WheelViewportUIH*>(sender);
    // A zero delta has no direction, and the sign test below would count it as +1.
    if (wheel->Delta == 0) return;
    // Just the sign is kept: a delta of -240 and one of -120 both store -1.
    m_project->m_wheelDirection = wheel->Delta < 0 ? -1 : 1;
    Q_EMIT m_project->message(16);
}

void SVCW_VelocityPickerWidget_Column::handleMouseMove(UIH*)
{
    if (!usable()) return;
    // The gather column adds no working pick; moving over it can at most refresh the trace header
    // table.
    if (m_kind == KindGather) {
        track_trace_headers(m_uihMouseMove->ScreenX);
        return;
    }
    const auto location = m_project->currentPickCollection()->location_current();
    if (!location) return;
    const double time = m_uihMouseMove->WorldY, value = m_uihMouseMove->WorldX;
    const double separation = m_state->m_pick_separation;
    const bool velocity = m_kind == KindVelocity;
    // Feeds the live position into this column's own list as a working pick. With "Track mouse"
    // checked, compute_gather() samples that working list ahead of the stored picks.
    location->list_get(velocity ? "Velocity" : "Eta")->working_add(time, value, separation);
    // Emptying the other list leaves one quantity under mouse control. compute_gather() then sees
    // that list empty and takes picked or interpolated values for it instead.
    location->list_get(velocity ? "Eta" : "Velocity")->working_reset();
    Q_EMIT m_project->message(velocity ? 13 : 14);
}

void SVCW_VelocityPickerWidget_Column::track_trace_headers(int screenX)
{
    const SVCW_VelocitySharedData& s = *m_state;
    if (!s.m_track_trace_headers || !s.m_track_trace_headers->isChecked() || !s.m_trace_header_view) return;
    if (!s.m_gather_display || s.m_gather_display->traceCount() < 1) return;
    Gather& g = *s.m_gather_display;
    // -1 means no displayed trace found yet, which lets the first candidate in whatever its
    // distance. If it is still -1 at the end, the table stays as it was.
    int nearest = -1;
    int distance = 0;
    for (int i = 0; i < g.traceCount(); ++i) {
        const auto trace = g.getTrace(i, false);
        if (!trace || !trace->m_displayed) continue;
        const int d = std::abs(trace->m_screenColumn - screenX);
        // Strict comparison keeps the earlier trace on a tie: with columns 100 and 110 and the
        // mouse at 105, both distances are 5 and the trace at 100 stays.
        if (nearest < 0 || d < distance) {
            nearest = i;
            distance = d;
        }
    }
    if (nearest >= 0) s.m_trace_header_view->setTable(g.header_view_table(nearest));
}

void SVCW_VelocityPickerWidget_Column::handleLeftClick(UIH*)
{
    // Comes before any read of the shared state, so the pick separation used below is the one in
    // force after the panel has updated.
    if (m_panel) m_panel->update_picker();
    if (!usable() || !m_uihLeftClick->LeftButton) return;
    const auto location = m_project->currentPickCollection()->location_current();
    if (!location) return;
    const double time = m_uihMouseMove->WorldY, value = m_uihMouseMove->WorldX;
    const double separation = m_state->m_pick_separation;
    if (m_kind == KindGather) {
        std::cout << "handle_gather_click " << std::endl;
        // Tested before anything is added, so a refused click changes no pick, saves no version
        // and emits no message.
        if (m_chkUniformSpacing->isChecked()) {
            refuse_uniform_pick();
            return;
        }
        location->list_get("MaxOffset")->pick_add(time, value, separation);
        if (m_panel) {
            m_panel->save_current_version();
            m_panel->compute_max_offset_functions();
        }
        Q_EMIT m_project->message(11);
        return;
    }
    location->list_get(m_kind == KindVelocity ? "Velocity" : "Eta")->pick_add(time, value, separation);
    picks_saved();
}

void SVCW_VelocityPickerWidget_Column::refuse_uniform_pick()
{
    label_setText_red(m_moveoutLabel, kUniformSpacingRefusal);
}

void SVCW_VelocityPickerWidget_Column::handleKeyClick(UIH*)
{
    if (m_panel) m_panel->update_picker();
    if (!usable()) return;
    const int key = m_uihKey->Key;
    const double time = m_uihMouseMove->WorldY, value = m_uihMouseMove->WorldX;
    // Needs no pick location, so it is handled ahead of the location test. Control then runs on
    // into the key methods, where Z matches nothing and returns without saving.
    if (key == Qt::Key_Z) {
        m_state->m_veta_time = time;
        Q_EMIT m_project->message(17);
    }
    const auto location = m_project->currentPickCollection()->location_current();
    if (!location) return;
    if (m_kind == KindGather) key_gather(key, *location, time, value);
    else key_semblance(key, *location, time, value);
}

void SVCW_VelocityPickerWidget_Column::key_gather(int key, VIC_PickLocation& location, double time, double value)
{
    const auto list = location.list_get("MaxOffset");
    if (key == Qt::Key_A && m_chkUniformSpacing->isChecked()) {
        // The plot's x is then a trace position, not an offset.
        refuse_uniform_pick();
        return;
    }
    if (key == Qt::Key_A) list->pick_add(time, value, m_state->m_pick_separation);
    else if (key == Qt::Key_C) list->m_picks.clear();
    else if (key == Qt::Key_D) list->pick_remove_nearest(time, 1e20);
    else return;
    if (m_panel) m_panel->compute_max_offset_functions();
    picks_saved();
}

void SVCW_VelocityPickerWidget_Column::key_semblance(int key, VIC_PickLocation& location, double time, double value)
{
    SVCW_VelocitySharedData& s = *m_state;
    // At least five traces are required. The test stands before the switch, so it covers clearing
    // and deleting as well as the automatic pickers.
    if (!s.m_gather || s.m_gather->traceCount() <= 4) return;
    const auto list = location.list_get(m_kind == KindVelocity ? "Velocity" : "Eta");
    // Cases that break have edited picks and go on to picks_saved(); cases that return skip it. A
    // new key has to choose between the two in the same way.
    switch (key) {
    case Qt::Key_A:
        list->pick_add(time, value, s.m_pick_separation);
        break;
    case Qt::Key_C:
        list->m_picks.clear();
        break;
    case Qt::Key_D:
        list->pick_remove_nearest(time, 1e20);
        break;
    case Qt::Key_Q:
        // Q, T, Y and P start from velocity picking, so in the eta column they leave without a
        // save.
        if (m_kind != KindVelocity) return;
        auto_pick(location, time, value);
        break;
    case Qt::Key_T:
    case Qt::Key_Y:
        if (m_kind != KindVelocity) return;
        auto_update(location, key == Qt::Key_Y);
        break;
    case Qt::Key_P:
        if (m_kind != KindVelocity) return;
        // Fetches the location again as a shared pointer because the picker keeps it beyond this
        // call, while the parameter here is a plain reference that owns nothing.
        action_integral_pick(m_project->currentPickCollection()->location_current());
        break;
    default:
        return;
    }
    picks_saved();
}

void SVCW_VelocityPickerWidget_Column::auto_pick(VIC_PickLocation& location, double time, double velocity)
{
    const SVCW_VelocitySharedData& s = *m_state;
    // The picker is kept between key presses and replaced when the sample count differs at all, or
    // when start time or interval moves by more than 0.1. Going from an interval of 4 to 2
    // rebuilds it; float noise does not.
    if (!m_picker || m_picker->m_count != s.m_sample_count || std::fabs(m_picker->m_time0 - s.m_start_time) > 0.1f ||
        std::fabs(m_picker->m_digi - s.m_sample_interval) > 0.1f)
        m_picker = std::make_shared<Moveout_Picker>(s.m_start_time, s.m_sample_interval, s.m_sample_count);
    // Gather and options are set on every call, since a reused picker would otherwise still hold
    // those of the previous pick.
    m_picker->gather_set(s.m_gather);
    m_picker->m_windowLength = static_cast<float>(s.m_analysis_window);
    // Turns a percentage into a ratio: a stretch mute of 30 becomes a limit of 1.3.
    m_picker->m_stretchLimit = static_cast<float>(1.0 + s.m_stretch_mute * 0.01);
    m_picker->m_offsetWeighting = s.m_offset_weighting;
    // The velocity bounds lie 1000 either side of the mouse position, so a key press at 2500
    // passes 1500 and 3500.
    m_picker->pick(static_cast<float>(time), -0.3f, 0.35f, static_cast<float>(velocity - 1000.0),
                   static_cast<float>(velocity + 1000.0));
    // One search yields a velocity and an eta together, so both lists get a pick at the same time.
    // This is why Q in the velocity column also changes the eta picks.
    location.list_get("Velocity")->pick_add(time, m_picker->m_velocityPicked, s.m_pick_separation);
    location.list_get("Eta")->pick_add(time, m_picker->m_etaPicked, s.m_pick_separation);
}

void SVCW_VelocityPickerWidget_Column::auto_update(VIC_PickLocation& location, bool crossCorrelation)
{
    // Must precede the assignments below: they copy the options by value, so a later refresh would
    // not reach this run.
    if (m_panel) m_panel->update_auto_options();
    const SVCW_VelocitySharedData& s = *m_state;
    Pick_AutoUpdate update;
    update.m_pickInterval = s.m_picked_time_interval;
    update.m_passes = s.m_update_loop_count;
    update.m_stretchMute = s.m_auto_stretch_mute;
    const auto mute = function(FunctionMaxOffset);
    // The user's limit is used when mute method 1 is selected and a function exists; otherwise the
    // updater keeps its own default. The clone keeps the stored function separate from the
    // updater's.
    if (s.m_mute_method == 1 && mute) update.m_offsetLimit = mute->clone();
    update.m_crossCorrWindow = s.m_xcorr_window;
    update.m_etaWindowFirst = s.m_eta_update_time_min;
    update.m_etaWindowLast = s.m_eta_update_time_max;
    update.m_velocityWindowFirst = s.m_vel_update_time_min;
    update.m_velocityWindowLast = s.m_vel_update_time_max;
    update.m_velocityIncrement = s.m_vel_update_increment;
    update.m_etaIncrement = s.m_eta_update_increment;
    update.m_positive_eta = s.m_force_positive_eta;
    // Input and output are the same collection, so the update works in place and the picks_saved()
    // that follows in key_semblance() covers its result.
    update.m_input = update.m_output = m_project->currentPickCollection();
    // Both variants take the same location, timing and gather and differ in the update method: Y
    // arrives here as true, T as false.
    if (crossCorrelation)
        update.update_picks_crosscorr(location.m_inline, location.m_crossline, s.m_start_time, s.m_sample_interval,
                                      s.m_sample_count, s.m_gather);
    else
        update.update_picks(location.m_inline, location.m_crossline, s.m_start_time, s.m_sample_interval,
                            s.m_sample_count, s.m_gather);
}

void SVCW_VelocityPickerWidget_Column::action_integral_pick(const std::shared_ptr<VIC_PickLocation>& location)
{
    if (m_panel) m_panel->update_auto_options();
    SVCW_VelocitySharedData& s = *m_state;
    auto picker = std::make_shared<ActionIntegralPicker>();
    // Held in the shared state as well as locally, so the picker and its results outlive this
    // call. A new press of P replaces the previous one.
    s.m_action_integral_picker = picker;
    picker->m_location = location;
    picker->m_collection = m_project->currentPickCollection();
    picker->update(s.m_start_time, s.m_sample_interval, static_cast<double>(s.m_sample_count), s.m_gather);
}

void SVCW_VelocityPickerWidget_Column::reload_gather() { compute(); }

// The plot's handler list was emptied by reload_plot(), so adding here does not stack duplicates.
// Calling it twice without a clear in between would.
void SVCW_VelocityPickerWidget_Column::handlers_add()
{
    auto* plot = m_plots->widget(m_kind)->m_plot;
    plot->addUIH(m_uihWheel);
    plot->addUIH(m_uihMouseMove);
    plot->addUIH(m_uihLeftClick);
    plot->addUIH(m_uihKey);
}

void SVCW_VelocityPickerWidget_Column::compute()
{
    auto* plot = m_plots->widget(m_kind)->m_plot;
    // Clearing comes before every early return, so a column that cannot be computed shows an empty
    // plot instead of the previous gather's.
    reload_plot();
    if (m_building) return;
    SVCW_VelocitySharedData& s = *m_state;
    // At least two traces are needed. This path returns without handlers, so the plot takes no
    // input through this column until a later compute() gets further.
    if (!s.m_gather || !m_project->isConsistent() || s.m_gather->traceCount() < 2) {
        plot->m_image->m_needsRepaint = true;
        plot->update();
        return;
    }
    const float start = s.m_start_time, interval = s.m_sample_interval;
    const int count = s.m_sample_count;
    // Both engines are cached across calls and rebuilt on a timing change. They are built from the
    // same start, interval and count, so that sample k means the same time in each; the two tests
    // should stay alike.
    if (!m_semblance || m_semblance->m_count != count || std::fabs(m_semblance->m_digi - interval) > 0.1f ||
        std::fabs(m_semblance->m_time0 - start) > 0.1f)
        m_semblance = std::make_shared<Semblance>(start, interval, count);
    if (!m_moveout || m_moveout->m_count != count || std::fabs(m_moveout->m_digi - interval) > 0.1f ||
        std::fabs(m_moveout->m_time0 - start) > 0.1f)
        m_moveout = std::make_shared<Moveout_Array>(start, interval, count);

    // May be null, and the branches differ on it: the gather is still drawn but without picks,
    // while the semblance kinds draw nothing.
    const auto location = m_project->currentPickCollection()->location_current();
    if (m_kind == KindGather) compute_gather(location);
    else if (m_kind == KindVelocity) compute_vel_semb(location);
    else compute_eta_semb(location);
    // Also reached when a branch above gave up early, for example for lack of a velocity, so keys
    // and mouse keep working on an empty semblance plot.
    handlers_add();
}

void SVCW_VelocityPickerWidget_Column::offset_limit_apply()
{
    // This array belongs to the most recent moveout, so the method has to run after the apply call
    // of the trial being measured and before its coherence.
    std::shared_ptr<Array_Float_1D> limit = m_moveout->m_maxOffset;
    const auto userLimit = function(FunctionMaxOffset);
    if (m_state->m_mute_method == 1 && userLimit) limit = userLimit->clone();
    m_semblance->offset_limit_set(limit);
}

// The first flag set wins, in the order below, so setting two has the effect of the earlier one.
// The minimum offset percentage reaches just the plain semblance, and the deviation measure
// ignores the window too.
std::shared_ptr<Array_Float_1D> SVCW_VelocityPickerWidget_Column::coherence(int window, double minOffsetPercent)
{
    const SVCW_VelocitySharedData& s = *m_state;
    if (s.m_xcorr_semblance) return m_semblance->compute_pairs(m_moveout, window);
    if (s.m_simple_count) return m_semblance->compute_deviation(m_moveout);
    if (s.m_ab_semblance) return m_semblance->compute_avo(m_moveout, window, s.m_ab_mode);
    return m_semblance->compute(m_moveout, window, static_cast<float>(minOffsetPercent));
}

bool SVCW_VelocityPickerWidget_Column::store_trial(int trial, int window, double minOffsetPercent)
{
    // Tested for trial 0 alone, so a gather that cannot be corrected gives one report and ends the
    // caller's loop at once instead of repeating for each trial.
    if (trial == 0 && (m_moveout->m_correctedCount == 0 || !m_moveout->m_corrected)) {
        VELMORA_REPORT("moveout.isNull()");
        return false;
    }
    offset_limit_apply();
    const auto trace = coherence(window, minOffsetPercent);
    const bool velocity = m_kind == KindVelocity;
    Array_Float_2D& pass = velocity ? *m_state->m_vel_semblance_pass : *m_state->m_eta_semblance_pass;
    const int count = m_state->m_sample_count;
    // Samples the trace does not hold stay 0 and are not read.
    const int n = trace && trace->m_data ? static_cast<int>(std::min<uint64_t>(trace->length, uint64_t(count))) : 0;
    if (trial >= 0 && trial < pass.length1) {
        float* row = pass.m_data[trial];
        // Bounded by the row as well as the trace. With a 500-sample trace and a row of 1000, 500
        // values are copied and the other 500 are zeroed; the fill also removes anything left from
        // an earlier run.
        const int stored = std::min(n, pass.length2);
        std::copy(trace ? trace->m_data : nullptr, trace ? trace->m_data + stored : nullptr, row);
        std::fill(row + std::max(stored, 0), row + pass.length2, 0.0f);
    }
    return true;
}

void SVCW_VelocityPickerWidget_Column::compute_vel_semb(const std::shared_ptr<VIC_PickLocation>& location)
{
    if (!location) return;
    SVCW_VelocitySharedData& s = *m_state;
    SVCW_VelocitySharedData::panels_fit(s.m_vel_semblance, s.m_vel_semblance_pass, s.m_vel_count, s.m_sample_count);
    s.m_vel_semblance->fill(0.0f);
    // Trials include both ends of the range: 1500 to 4500 with 31 trials gives a step of 100. With
    // one trial the divisor stays 1 and the single value is the minimum.
    const double dv = (s.m_vel_max - s.m_vel_min) / std::max(1, s.m_vel_count - 1);

    // Set first as the default; the branches below overwrite it when an eta function is found.
    label_setText_red(m_etaLabel, "Eta not applied!");
    std::shared_ptr<Array_Float_1D> eta;
    if (m_chkApplyEta->isChecked()) {
        // Picked eta takes precedence over interpolated. If neither exists, or the box is
        // unchecked, eta stays null and the trials use velocity alone.
        eta = m_project->currentPickCollection()->current_function("Eta", s.m_start_time, s.m_sample_interval,
                                                                   s.m_sample_count);
        if (eta) {
            label_setText_blue(m_etaLabel, "Picked eta applied!");
        } else if ((eta = copyOf(function(FunctionInterpolatedEta)))) {
            label_setText_blue(m_etaLabel, "Interpolated eta applied!");
        }
    }

    Stopwatch watch;
    s.m_vel_semblance_pass->fill(0.0f);
    const float stretch = static_cast<float>(s.m_stretch_mute);
    for (int t = 0; t < s.m_vel_count; ++t) {
        const float v = static_cast<float>(s.m_vel_min + t * dv);
        if (eta) m_moveout->apply_v_efunc(s.m_gather, stretch, v, eta);
        else m_moveout->apply_v(s.m_gather, stretch, v);
        // Leaving here skips the add after the loop, so the displayed panel keeps the zeros it was
        // filled with and no partial result is shown.
        if (!store_trial(t, s.m_vel_window, s.m_vel_min_offset_percent)) return;
    }
    s.m_vel_semblance->add(s.m_vel_semblance_pass, 1.0f);
    elapsed_print_millisec(watch, "SVCW_VelocityPickerWidget_Column::compute_vel_semb()");

    auto picks = std::make_shared<PR_VIC_PickLocation>();
    picks->m_location = location;
    picks->m_kind = "Velocity";
    // Gets the same minimum and step as the trial loop, so row t of the panel is drawn at the
    // velocity it was computed with. Changing one without the other would shift picks against the
    // semblance.
    m_plots->addRenderable(m_kind, std::make_shared<PR_VIC_Semblance>(s.m_vel_semblance, s.m_start_time,
                                                                       s.m_sample_interval,
                                                                       static_cast<float>(s.m_vel_min),
                                                                       static_cast<float>(dv)),
                           0);
    m_plots->addRenderable(m_kind, picks, PR_VIC_PickLocation::kSemblancePanel);
    m_plots->addOverlay(m_kind, picks, PR_VIC_PickLocation::kSemblancePanel);
    m_plots->addOverlay(m_kind, std::make_shared<PR_AxisLines>(true, true, QColor(200, 200, 200, 255), 10),
                        PR_VIC_PickLocation::kSemblancePanel);
    if (const auto interpolated = function(FunctionInterpolatedVelocity))
        m_plots->addOverlay(m_kind,
                            std::make_shared<PR_VIC_Interpolated>(interpolated, s.m_start_time, s.m_sample_interval,
                                                                  QColor(0, 255, 255, 128), 2.0f),
                            PR_VIC_PickLocation::kSemblancePanel);
    m_plots->unzoomColumn(m_kind);
    m_plots->setLabel(m_kind, "Velocity");
}

void SVCW_VelocityPickerWidget_Column::compute_eta_semb(const std::shared_ptr<VIC_PickLocation>& location)
{
    if (!location) {
        m_plots->unzoomColumn(m_kind);
        return;
    }
    SVCW_VelocitySharedData& s = *m_state;
    // Velocity is held fixed while eta varies, so this column needs a velocity function: picked
    // first, then interpolated. Without one there is nothing to scan and the method stops with a
    // red label.
    auto velocity = m_project->currentPickCollection()->current_function("Velocity", s.m_start_time,
                                                                         s.m_sample_interval, s.m_sample_count);
    if (velocity) {
        label_setText_blue(m_velocityLabel, "Picked velocity used to compute semblance");
    } else if ((velocity = copyOf(function(FunctionInterpolatedVelocity)))) {
        label_setText_blue(m_velocityLabel, "Interpolated velocity used to compute semblance");
    } else {
        m_plots->unzoomColumn(m_kind);
        label_setText_red(m_velocityLabel, "Eta semblance not computed - no valid velocity");
        std::cout << "compute_eta_semb array_vel.get() == nullptr" << std::endl;
        return;
    }
    SVCW_VelocitySharedData::panels_fit(s.m_eta_semblance, s.m_eta_semblance_pass, s.m_eta_count, s.m_sample_count);
    s.m_eta_semblance->fill(0.0f);
    // Same stepping as for velocity: -0.1 to 0.5 with 61 trials gives 0.01.
    const double de = (s.m_eta_max - s.m_eta_min) / std::max(1, s.m_eta_count - 1);
    s.m_eta_semblance_pass->fill(0.0f);
    const float stretch = static_cast<float>(s.m_stretch_mute);
    for (int t = 0; t < s.m_eta_count; ++t) {
        const float e = static_cast<float>(s.m_eta_min + t * de);
        m_moveout->apply_vfunc_eta(s.m_gather, stretch, velocity, e);
        // As in the velocity scan, a failed first trial leaves the panel at zero and adds nothing
        // to the plot.
        if (!store_trial(t, s.m_eta_window, s.m_eta_min_offset_percent)) return;
    }
    s.m_eta_semblance->add(s.m_eta_semblance_pass, 1.0f);

    auto picks = std::make_shared<PR_VIC_PickLocation>();
    picks->m_location = location;
    picks->m_kind = "Eta";
    m_plots->addRenderable(m_kind, std::make_shared<PR_VIC_Semblance>(s.m_eta_semblance, s.m_start_time,
                                                                       s.m_sample_interval,
                                                                       static_cast<float>(s.m_eta_min),
                                                                       static_cast<float>(de)),
                           0);
    m_plots->addRenderable(m_kind, picks, PR_VIC_PickLocation::kSemblancePanel);
    m_plots->addOverlay(m_kind, picks, PR_VIC_PickLocation::kSemblancePanel);
    m_plots->addOverlay(m_kind, std::make_shared<PR_AxisLines>(true, true, QColor(200, 200, 200, 255), 10),
                        PR_VIC_PickLocation::kSemblancePanel);
    if (const auto interpolated = function(FunctionInterpolatedEta))
        m_plots->addOverlay(m_kind,
                            std::make_shared<PR_VIC_Interpolated>(interpolated, s.m_start_time, s.m_sample_interval,
                                                                  QColor(0, 255, 255, 128), 4.0f),
                            PR_VIC_PickLocation::kSemblancePanel);
    m_plots->unzoomColumn(m_kind);
    m_plots->setLabel(m_kind, "Eta");
}

void SVCW_VelocityPickerWidget_Column::compute_gather(const std::shared_ptr<VIC_PickLocation>& location)
{
    SVCW_VelocitySharedData& s = *m_state;
    // Starts as an empty gather, so a zero trace count later means that no correction was made in
    // this run.
    s.m_gather_moveout = std::make_shared<Gather>();
    // Shares the analysis gather instead of copying it. Unless a corrected gather replaces it
    // below, the sort further down acts on the analysis gather itself.
    s.m_gather_display = s.m_gather;
    m_maxOffsetLine.reset();
    label_setText_red(m_moveoutLabel, "No moveout applied");
    label_setText_red(m_etaLabel, "Eta not applied");
    const auto collection = m_project->currentPickCollection();
    const float t0 = s.m_start_time, dt = s.m_sample_interval;
    const int n = s.m_sample_count;

    std::shared_ptr<Array_Float_1D> velocity, eta;
    // Sources are tried in the order mouse, picked, interpolated, separately for velocity and eta,
    // so a mouse velocity can be combined with a picked eta.
    if (m_chkTrackMouse->isChecked() && location) {
        const auto vList = location->list_get("Velocity");
        if (!vList->m_working.empty()) {
            velocity = copyOf(vList->sample_working(1000.0f, t0, dt, n));
            label_setText_blue(m_moveoutLabel, "MOUSE velocity applied");
        }
        const auto eList = location->list_get("Eta");
        if (!eList->m_working.empty()) {
            eta = copyOf(eList->sample_working(0.0f, t0, dt, n));
            label_setText_blue(m_etaLabel, "MOUSE eta applied");
        }
    }
    if (!velocity) {
        if ((velocity = collection->current_function("Velocity", t0, dt, n)))
            label_setText_blue(m_moveoutLabel, "PICKED velocity applied");
        else if ((velocity = copyOf(function(FunctionInterpolatedVelocity))))
            label_setText_blue(m_moveoutLabel, "INTERPOLATED velocity applied");
    }
    // Eta is looked up when a velocity was found, because the correction below does not run
    // without one.
    if (velocity && !eta) {
        if ((eta = collection->current_function("Eta", t0, dt, n)))
            label_setText_blue(m_etaLabel, "PICKED eta applied");
        else if ((eta = copyOf(function(FunctionInterpolatedEta))))
            label_setText_blue(m_etaLabel, "INTERPOLATED eta applied");
    }

    const float stretch = static_cast<float>(s.m_stretch_mute);
    if (velocity && s.m_gather_display) {
        if (eta) m_moveout->apply_vfunc_efunc(s.m_gather_display, stretch, velocity, eta);
        else m_moveout->apply_vfunc(s.m_gather_display, stretch, velocity);
        auto corrected = m_moveout->gather_corrected();
        // An empty result is ignored, which keeps the uncorrected gather on display.
        if (corrected && corrected->traceCount() > 0) {
            corrected->sortTwoHeaders(Hdr::Trace, Hdr::Offset, Hdr::Trace, Hdr::Inline, true);
            s.m_gather_moveout = corrected;
            s.m_gather_display = corrected;
        }
        m_maxOffsetLine = copyOf(m_moveout->m_maxOffset);
    }
    const bool hasCdp = s.m_gather_display->headerExists(Hdr::Trace, "Cdp");
    // Offset stays the first sort key. The mute line conversion below relies on this, since it
    // searches for neighbouring offsets that enclose a limit.
    s.m_gather_display->sortTwoHeaders(Hdr::Trace, Hdr::Offset, Hdr::Trace, hasCdp ? "Cdp" : Hdr::Inline, true);

    if (!m_wiggles) m_wiggles = std::make_shared<PR_Wiggles>();
    m_wiggles->setGather(s.m_gather_display);
    m_project->applyWiggleOptions(*m_wiggles);

    const bool uniform = m_chkUniformSpacing->isChecked();
    m_wiggles->m_axisMode = uniform ? 0 : 1;
    m_wiggles->m_axisTable = Hdr::Trace;
    m_wiggles->m_axisColumn = Hdr::Offset;
    m_plots->addRenderable(m_kind, m_wiggles, 0);
    // Added when x carries offsets; on uniform spacing x is a trace position and an offset range
    // would not fit the axis. A largest offset of 3000 is passed as 3800.
    if (!uniform) m_plots->addRenderable(m_kind, std::make_shared<PR_VIC_OffsetRangeExpander>(s.m_offset_max + 800.0), 1);

    const auto userLimit = function(FunctionMaxOffset);
    // Replaces the moveout's limit, and also supplies a line when no velocity was available to
    // produce one.
    if (s.m_mute_method == 1 && userLimit) m_maxOffsetLine = userLimit->clone();
    if (m_maxOffsetLine) {
        const bool corrected = s.m_gather_moveout && s.m_gather_moveout->traceCount() > 0;
        std::shared_ptr<Array_Float_1D> line;
        // Limits are stored as offsets, so uniform spacing needs them converted to trace
        // positions. If spacing is uniform but nothing was corrected, line stays null and no mute
        // overlay is added.
        if (uniform && corrected) {
            Gather& g = *s.m_gather_moveout;
            const int traces = g.traceCount();
            std::vector<double> offsets(static_cast<size_t>(traces));
            for (int i = 0; i < traces; ++i) offsets[static_cast<size_t>(i)] = g.getHeader(i, Hdr::Trace, Hdr::Offset);
            line = std::make_shared<Array_Float_1D>(m_maxOffsetLine->length);
            for (uint64_t k = 0; k < m_maxOffsetLine->length; ++k) {
                const double L = m_maxOffsetLine->m_data[k];
                // Default for a limit beyond the last offset. With offsets 100, 200, 300 and 400,
                // a limit of 500 finds no enclosing pair and gives 4.5, past the last trace; a
                // limit of 50 gives -0.5, before the first.
                double position = traces + 0.5;
                if (L < offsets.front()) {
                    position = -0.5;
                } else {
                    // Finds the first neighbouring pair enclosing the limit, both ends included.
                    // With the offsets above, 250 lies between indexes 1 and 2 and gives 1.5;
                    // exactly 200 already matches the first pair and gives 0.5. Indexing offsets
                    // by front() and i + 1 holds because the corrected gather has at least one
                    // trace here.
                    for (int i = 0; i + 1 < traces; ++i)
                        if (offsets[static_cast<size_t>(i)] <= L && L <= offsets[static_cast<size_t>(i) + 1]) {
                            position = i + 0.5;
                            break;
                        }
                }
                line->m_data[k] = static_cast<float>(position);
            }
        } else if (!uniform) {
            // The x axis is already in offsets, so the limits are drawn unconverted.
            line = m_maxOffsetLine;
        }
        if (line) {
            auto mute = std::make_shared<PR_VIC_PickLocation_MaxOff>();
            mute->m_function = line;
            mute->m_startTime = t0;
            mute->m_sampleInterval = dt;
            m_plots->addOverlay(m_kind, mute, PR_VIC_PickLocation::kSemblancePanel);
        }
    }
    if (location) {
        auto picks = std::make_shared<PR_VIC_PickLocation>();
        picks->m_location = location;
        // The gather shows the velocity picks, although clicks and keys in this column edit the
        // "MaxOffset" list.
        picks->m_kind = "Velocity";
        m_plots->addOverlay(m_kind, picks, PR_VIC_PickLocation::kGatherPanel);
        m_plots->addRenderable(m_kind, picks, PR_VIC_PickLocation::kGatherPanel);
    }
    m_plots->unzoomColumn(m_kind);
    m_plots->setLabel(m_kind, uniform ? "Offset sorted" : "Offset");
}

}  // namespace Tarnwick
