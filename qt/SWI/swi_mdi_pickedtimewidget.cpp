/*
 * Maps the surface-wave picks of one mode, as phase velocity at a chosen frequency or as the
 * lowest or highest picked frequency, above a frequency section along the model's line.
 * reload_plot draws the map from the controls and handle_new_line draws the section, so a change
 * of frequency leaves the section alone. A dragged line goes into the shared model and comes back
 * as message 0. pick_smooth_one_freq is the one path here that alters picks: it grids them twice,
 * writes the result back and notifies the model. Redraws are held back while m_loading is set.
 */
#include "qt/SWI/swi_mdi_pickedtimewidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/swi_renderables.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QRadioButton>

#include <cmath>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "qt/SWI/swi_mdi_pickedtimewidget";

// The largest work grid of the smoothing, as the collection grids.
constexpr double kMaxSmoothingCells = SWI_Settings::kMaxGridCells;
constexpr double kMaxSmoothingSide = SWI_Settings::kMaxGridSide;

bool hasPolygon(const SWI_Model& model) { return model.m_polygon && model.m_polygon->pointCount() >= 3; }

std::shared_ptr<PR_Table> pointsOf(const std::shared_ptr<const Table>& table)
{
    auto r = std::make_shared<PR_Table>(table);
    r->m_xColumn = "Easting";
    r->m_yColumn = "Northing";
    // The elevation column is named but has no effect on the colour while m_colorByColumn is
    // false, so the points are black.
    r->m_colorColumn = "Elevation";
    r->m_colorByColumn = false;
    r->m_color = QColor(0, 0, 0);
    r->m_symbolSize = 3;
    return r;
}

}  // namespace

// Cuts the frequency to hundredths instead of rounding it: index 3 with a step of 0.333 is 0.999,
// which becomes 99 hundredths and the text "0.990000". The map and the smoothing read the
// frequency back from this text, so they work with the cut value.
QString SWI_MDI_PickedTimeWidget::frequency_text(int index, double df)
{
    const double hundredths = std::trunc(index * df * 100.0);
    return QString::asprintf("%f", hundredths * 0.01);
}

SWI_MDI_PickedTimeWidget::SWI_MDI_PickedTimeWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model, const std::shared_ptr<SWI_DispersionCurveComputer>& computer)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_model(model), m_computer(computer)
{
    setObjectName("SWI_MDI_PickedTimeWidget");

    m_map_move = std::make_shared<MouseMoveUIH>();
    m_map_click = std::make_shared<MouseClickUIH>();
    m_map_drag = std::make_shared<LineDragUIH>();
    m_profile_move = std::make_shared<MouseMoveUIH>();
    m_profile_click = std::make_shared<MouseClickUIH>();
    connect(m_map_move.get(), &UIH::userEvent, this, &SWI_MDI_PickedTimeWidget::handleMapMove);
    connect(m_map_click.get(), &UIH::userEvent, this, &SWI_MDI_PickedTimeWidget::handleMapClick);
    connect(m_map_drag.get(), &UIH::userEvent, this, &SWI_MDI_PickedTimeWidget::handleMapLineDrag);
    connect(m_profile_move.get(), &UIH::userEvent, this, &SWI_MDI_PickedTimeWidget::handleProfileMove);
    connect(m_profile_click.get(), &UIH::userEvent, this, &SWI_MDI_PickedTimeWidget::handleProfileClick);

    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* g = panel->addGridLayoutWidget(0, 3, 3);
    // The list position is itself the mode number that is handed to the map, the line
    // interpolation and the pick smoothing.
    m_mode = g->addLabeledComboStringListItems("Mode", 0, {"Mode 0", "Mode 1 ", "Mode 2 ", "Mode 3 "}, this,
                                               SLOT(reload_plot()));
    g->addToolButton(QIcon(":Images/42a.png"), "Reload", 0, 2, this, SLOT(reload_plot()));
    g->addLabel(" ", 1, 0);
    m_rb_velocity = g->addRadioButton("Display picked phase velocity", 2, 1, this, SLOT(reload_plot()));
    m_rb_velocity->setChecked(true);
    m_rb_minimum = g->addRadioButton("Display minimum picked frequency", 3, 1, this, SLOT(reload_plot()));
    m_rb_maximum = g->addRadioButton("Display maximum picked frequency", 4, 1, this, SLOT(reload_plot()));
    m_frequency = g->addLabeledComboStringList("Frequency", 5, this, SLOT(reload_plot()));
    g->addToolButton(QIcon(":Images/54.png"), "Decrease velocity", 5, 2, this, SLOT(prior_freq()));
    g->addToolButton(QIcon(":Images/55.png"), "Increase velocity", 5, 3, this, SLOT(next_freq()));
    g->addLabel(" ", 6, 0);
    m_cb_sources = g->addCheckBox("Show sources", 7, 1, this, SLOT(reload_plot()));
    m_cb_stations = g->addCheckBox("Show stations", 8, 1, this, SLOT(reload_plot()));
    m_cb_picked = g->addCheckBox("Show picked locations", 9, 1, this, SLOT(reload_plot()));
    m_cb_picked->setChecked(true);
    g->addLabel(" ", 10, 0);
    // This list calls load_uih directly, as a change of mouse mode swaps handlers and needs no
    // redraw.
    m_mouse_mode = g->addLabeledComboStringListItems("Mouse Mode", 11, {"Select location", "Draw profile line "},
                                                     this, SLOT(load_uih()));
    g->addLabel(" ", 12, 0);
    m_le_radius = g->addLabeledLineEdit("Pick edit radius (ft/m)", "500", 13);
    // A tenth of this radius becomes the grid cell in pick_smooth_one_freq, so the 500 offered at
    // first gives cells of 50. The limits allow cells from 1 to 100.
    checkNumberOnAccept(m_le_radius, "Pick edit radius (ft/m)", 10.0, 1000.0);
    g->addPushButton("Edit the selected frequency", 14, 1, this, SLOT(pick_smooth_one_freq()));
    const int stretches[] = {0, 10, 0, 0};
    for (int c = 0; c < 4; ++c) g->m_layout->setColumnStretch(c, stretches[c]);
    panel->addSpacing(20);
    m_cb_auto_reload = panel->addCheckBox("Automaticlly reload plot when picks updated", 0);
    panel->addSpacing(20);
    panel->addPushButton("Reload map and profile", 0, this, SLOT(reload_all()));
    panel->addStretch(10);

    auto* plots = new QSplitter(Qt::Vertical);
    plots->setMinimumWidth(300);
    m_map = new Painter_CompositeWidget(nullptr, false, true, 10010, 4);
    m_map->m_showTopLabel = true;
    m_map->placeWidgets();
    m_profile = new Painter_CompositeWidget(nullptr, false, true, 103010, 4);
    m_profile->m_showTopLabel = true;
    m_profile->setHorizontalAxisTitle("Distance along profile");
    m_profile->setVerticalAxisTitle("Frequency");
    m_profile->placeWidgets();
    plots->addWidget(m_map);
    plots->addWidget(m_profile);
    plots->setStretchFactor(0, 10);
    plots->setStretchFactor(1, 0);

    addWidget(panel);
    addWidget(plots);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    if (m_model) {
        connect(m_model.get(), &SWI_Model::message, this, &SWI_MDI_PickedTimeWidget::handle_message);
        // The copy lets the first map show a line the model already has. The section is not drawn
        // here; it waits for message 0 or the "Reload map and profile" button.
        if (m_model->m_line) m_line = m_model->m_line->clone();
    }

    const SWI_Settings& settings = SWI_Settings::instance();
    QStringList frequencies;
    // The list is filled once, from the settings in force now, and before the first reload_plot,
    // which draws no picks with fewer than 3 frequencies.
    for (int i = 0; i < settings.frequency_count; ++i) frequencies << frequency_text(i, settings.frequency_step);
    m_frequency->setStrings(frequencies);

    m_loading = false;
    reload_plot();
}

SWI_MDI_PickedTimeWidget::~SWI_MDI_PickedTimeWidget() = default;

// ============================================================================
// Map
// ============================================================================

void SWI_MDI_PickedTimeWidget::reload_plot()
{
    // Rebuilds the map and its overlays from the controls; the section is left as it is.
    if (m_loading) return;
    // The lowest and highest picked frequency do not depend on a chosen frequency, so the list is
    // disabled for them.
    m_frequency->setEnabled(m_rb_velocity->isChecked());
    m_map->m_plot->clearRenderables();
    m_map->clearRenderables();
    m_map->m_showTopLabel = true;
    m_map->placeWidgets();
    // The map is cleared before this test, so when something is missing the user sees an empty
    // plot and not the previous one.
    if (!m_computer || !m_model || m_frequency->count() < 3) {
        m_map->mooz();
        m_map->repaintPlot();
        return;
    }
    if (m_cb_picked->isChecked()) {
        auto picked = std::make_shared<SWI_ShotPickLocations_PR>();
        picked->m_model = m_model;
        picked->m_showActiveGather = false;
        picked->m_symbolSize = 3;
        picked->m_color = QColor(0, 0, 0, 255);
        m_map->addOverlay(picked, 1000);
    }
    if (m_line)
        m_map->addOverlay(std::make_shared<PR_LineSegment>(m_line->x1, m_line->y1, m_line->x2, m_line->y2,
                                                           QColor(0, 0, 0), 2.0f),
                          1000);
    const int mode = m_mode->currentIndex();
    const double frequency = m_frequency->currentText().toDouble();
    auto map = std::make_shared<SWI_PickedTime_PR>(m_model, m_computer, mode, frequency);
    // The radio buttons are copied into three flags of the renderable. The mode and frequency are
    // passed in all three cases, though the frequency matters just for the velocity display.
    map->m_showMinimum = m_rb_minimum->isChecked();
    map->m_showMaximum = m_rb_maximum->isChecked();
    map->m_showVelocity = m_rb_velocity->isChecked();
    map->m_prepared = false;
    m_map->addRenderable(map, 1000);

    QString label = "Minimum picked frequency";
    if (m_rb_maximum->isChecked()) label = "Maximum picked frequency";
    if (m_rb_velocity->isChecked()) label = "Picked phase velocity at frequency = " + QString::number(frequency, 'g', 6);
    label_setText_blue(m_map->m_topLabel, label);

    if (m_merge && m_cb_sources->isChecked()) m_map->addRenderable(pointsOf(m_merge->shot_table()), 0);
    if (m_merge && m_cb_stations->isChecked()) m_map->addRenderable(pointsOf(m_merge->station_table()), 0);
    if (hasPolygon(*m_model)) m_map->addOverlay(std::make_shared<PR_Polygon>(m_model->m_polygon), 0);
    m_map->setColorBarTitle("Phase velocity");
    // Both map axes get the same scale, so distances and the profile line keep their true
    // proportions.
    m_map->m_viewport2D->setScaleMethod(Viewport2D_EqualAspect);
    m_map->mooz();
    m_map->repaintPlot();
    load_uih();
}

void SWI_MDI_PickedTimeWidget::reload_overlay()
{
    m_map->clearRenderables();
    if (m_line) {
        auto lines = std::make_shared<PR_LineCollection>();
        lines->addLine(m_line);
        m_map->addOverlay(lines, 0);
    }
    m_map->repaintPlot();
}

void SWI_MDI_PickedTimeWidget::load_uih()
{
    // Click and drag are attached one at a time, so a press on the map either selects a location
    // or starts a line. The reset comes first, otherwise the handler of the former mode would stay
    // active.
    m_map->resetUIHs();
    m_map->addUIH(m_map_move);
    if (m_mouse_mode->currentIndex() == 0) m_map->addUIH(m_map_click);
    else m_map->addUIH(m_map_drag);
}

void SWI_MDI_PickedTimeWidget::reload_all()
{
    // The map comes first because handle_new_line then replaces its overlays with ones drawn for
    // the renewed line.
    reload_plot();
    handle_new_line();
}

// Matches the conditions on the computer and the frequency count under which reload_plot draws
// picks, so the buttons do nothing while the map would stay empty.
bool SWI_MDI_PickedTimeWidget::stepping_allowed() const { return m_computer && m_frequency->count() >= 3; }

void SWI_MDI_PickedTimeWidget::prior_freq()
{
    if (!stepping_allowed()) return;
    const int i = m_frequency->currentIndex();
    if (i <= 0) return;
    // The list's own signal would already call reload_plot. Blocking it around the change leaves
    // the one explicit call below, so a step draws the map once.
    m_frequency->blockSignals(true);
    m_frequency->setCurrentIndex(i - 1);
    m_frequency->blockSignals(false);
    reload_plot();
}

void SWI_MDI_PickedTimeWidget::next_freq()
{
    if (!stepping_allowed()) return;
    const int i = m_frequency->currentIndex();
    // The step stops at the last entry and does not wrap; this also keeps the index within the
    // list.
    if (i >= m_frequency->count() - 1) return;
    m_frequency->blockSignals(true);
    m_frequency->setCurrentIndex(i + 1);
    m_frequency->blockSignals(false);
    reload_plot();
}

// ============================================================================
// Profile
// ============================================================================

void SWI_MDI_PickedTimeWidget::handle_new_line()
{
    // Draws the section for the present mode along the model's line and replaces the map overlays
    // to suit. Called on message 0 and by reload_all.
    if (m_loading || !m_model) return;
    m_profile->resetUIHs();
    m_profile->clearRenderables();
    m_profile->m_plot->clearRenderables();
    m_profile->m_showTopLabel = true;
    m_profile->placeWidgets();
    m_map->clearRenderables();
    // The widget works on its own copy, so the cursor mapping in profile_point stays with the line
    // on display until the next call. A model without a line clears the copy too.
    m_line = m_model->m_line ? m_model->m_line->clone() : nullptr;

    const int mode = m_mode->currentIndex();
    Stopwatch watch;
    // Brings the model's interpolation for this mode up to date; the lookup below depends on it
    // and would otherwise find an old result or none.
    m_model->line_interpolation_update(mode);
    elapsed_print_microsec(watch, "SWI_MDI_PickedTimeWidget::handle_new_line()");

    auto section = std::make_shared<SWI_PickList_Interpolation_Line_PR>();
    const auto found = m_model->m_interp_line.find(mode);
    // When the model has no entry for the mode, the section keeps no line data; find is used so
    // that the lookup does not add an empty entry to the map.
    if (found != m_model->m_interp_line.end()) section->m_line = found->second;
    m_profile->addRenderable(section, 1000);
    m_profile->addOverlay(std::make_shared<PR_AxisLines>(true, false), 1000);
    label_setText_blue(m_profile->m_topLabel, "Color scale is the picked phase velocity");
    m_profile->m_viewport2D->setScaleMethod(Viewport2D_Up);
    m_profile->mooz();
    m_profile->addUIH(m_profile_click);
    m_profile->addUIH(m_profile_move);
    m_profile->repaintPlot();

    auto picked = std::make_shared<SWI_ShotPickLocations_PR>();
    picked->m_model = m_model;
    m_map->addOverlay(picked, 1000);
    if (hasPolygon(*m_model)) m_map->addOverlay(std::make_shared<PR_Polygon>(m_model->m_polygon), 0);
    if (m_line)
        m_map->addOverlay(std::make_shared<PR_LineSegment>(m_line->x1, m_line->y1, m_line->x2, m_line->y2,
                                                           QColor(0, 0, 0), 3.0f),
                          1000);
    m_map->repaintPlot();
}

// ============================================================================
// Messages and the mouse
// ============================================================================

void SWI_MDI_PickedTimeWidget::handle_message()
{
    if (m_loading || !m_model) return;
    switch (m_model->m_message->value_get_int("Message", -999)) {
        case 0:
            handle_new_line();
            break;
        case 3:
            // With the box clear, the map keeps showing the old picks until the user reloads it,
            // which spares a redraw on each pick change.
            if (m_cb_auto_reload->isChecked()) reload_plot();
            break;
        case 9:
            reload_plot();
            break;
        default:
            break;
    }
}

void SWI_MDI_PickedTimeWidget::handleMapClick(UIH*)
{
    if (m_loading || !m_model) return;
    // Asks for the keyboard state at this moment, not the one stored with the mouse event.
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    m_model->select_nearest_supergather(m_map_click->WorldX, m_map_click->WorldY, shift);
}

void SWI_MDI_PickedTimeWidget::handleMapMove(UIH*) {}

void SWI_MDI_PickedTimeWidget::handleKeyMapClick(UIH*) {}

void SWI_MDI_PickedTimeWidget::handleMapLineDrag(UIH*)
{
    if (m_loading || !m_model) return;
    // Moves while dragging and releases within 12 pixels of the press are
    // reported too.
    if (m_map_drag->Dragging || m_map_drag->Click) return;
    m_model->m_line = m_map_drag->segment();
    // Results kept for the former line are dropped before message 0 goes out, since
    // handle_new_line asks the model for the interpolation as soon as that message arrives.
    m_model->line_interpolations_reset();
    m_model->send_message(0);
}

bool SWI_MDI_PickedTimeWidget::profile_point(double& x, double& y) const
{
    if (!m_line) return false;
    // The section's horizontal axis is the distance along the line, so the cursor position needs
    // no further conversion. Without a line, x and y stay untouched and the caller must not use
    // them.
    const double d = m_profile_move->WorldX;
    x = m_line->x_at(d);
    y = m_line->y_at(d);
    return true;
}

void SWI_MDI_PickedTimeWidget::handleProfileMove(UIH*)
{
    if (m_loading) return;
    double x = 0.0, y = 0.0;
    if (!profile_point(x, y)) return;
    // Publishes the map point below the cursor through Messenger; the selection in the model does
    // not change.
    Q_EMIT Messenger::instance().ipc_mouseMove_XY(x, y);
}

void SWI_MDI_PickedTimeWidget::handleProfileClick(UIH*)
{
    if (m_loading || !m_model || !m_line) return;
    // Takes the distance from the click itself and not from the last cursor move that
    // profile_point uses.
    const double d = m_profile_click->WorldX;
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    m_model->select_nearest_supergather(m_line->x_at(d), m_line->y_at(d), shift);
}

// ============================================================================
// Pick smoothing at one frequency
// ============================================================================

void SWI_MDI_PickedTimeWidget::pick_smooth_one_freq()
{
    // Replaces the picked velocities of one mode and frequency by values from a smooth surface. A
    // first grid with equal weights shows the trend, a second one gives picks far from that trend
    // little weight, and the second is written back.
    if (m_loading || !m_model) return;
    // A refused radius changes and saves no pick.
    if (!fieldsAccepted(m_le_radius)) return;
    SWI_Model& model = *m_model;
    const int mode = m_mode->currentIndex();
    const double radius = acceptedNumber(m_le_radius);
    const double frequency = m_frequency->currentText().toDouble();
    const double cell = radius * 0.1;

    Bounds xr, yr;
    for (const auto& [id, info] : model.MapShotGatherInfo) {
        if (!info) continue;
        // Three cells of margin keep each location away from the grid edge. A single location at x
        // = 1000 with cells of 50 gives the range 850 to 1150.
        xr.update(info->x - 3.0 * cell);
        xr.update(info->x + 3.0 * cell);
        yr.update(info->y - 3.0 * cell);
        yr.update(info->y + 3.0 * cell);
    }
    // Just over half a step, so a pick still matches although the listed frequency was cut to
    // hundredths. With a step of 0.5 the tolerance is 0.275: for 10.0 a pick at 10.2 matches and
    // one at 10.5 does not.
    const double tolerance = 0.55 * SWI_Settings::instance().frequency_step;
    const auto selected = [&](const SWI_Pick& p) {
        return p.mode == mode && std::fabs(p.frequency - frequency) < tolerance;
    };

    // Keeps each pick list with its grid node, so both passes and the write-back use the same
    // node.
    struct Location {
        std::shared_ptr<SWI_PickList> list;
        int32_t ix, iy;
    };
    std::vector<Location> located;
    bool grid = xr.valid && yr.valid;
    double fx = 0.0, fy = 0.0;
    if (grid) {
        // A range of 300 with cells of 50 gives 6 + 2 = 8 nodes. The size stays a double until it
        // has passed the limits, because converting too large a value to int32_t is undefined.
        fx = std::trunc((xr.max - xr.min) / cell) + 2.0;
        fy = std::trunc((yr.max - yr.min) / cell) + 2.0;
        // The side tests are negated so that a NaN, for which every comparison is false, is
        // refused as well.
        if (!(fx <= kMaxSmoothingSide) || !(fy <= kMaxSmoothingSide) || fx * fy > kMaxSmoothingCells) {
            // The radius is typed: the user is told, the reporter is not.
            AskUser::instance().critical(this, QStringLiteral("Cannot smooth picks"),
                                         QStringLiteral("Pick edit radius too small for the survey: grid not made"));
            grid = false;
        }
    }
    if (grid) {
        const int32_t nx = static_cast<int32_t>(fx);
        const int32_t ny = static_cast<int32_t>(fy);
        // Each problem once per operation, whatever the number of lists.
        bool reportedId = false, reportedX = false, reportedY = false;
        for (const auto& [id, list] : model.MapShotPicks) {
            if (!list) continue;
            const auto info = model.MapShotGatherInfo.find(id);
            // Picks whose gather is unknown have no position. They are left out of the grids and
            // keep their velocities.
            if (info == model.MapShotGatherInfo.end() || !info->second) {
                if (!reportedId) VELMORA_REPORT("BAD ID");
                reportedId = true;
                continue;
            }
            // Rounds to the nearest node: x = 1000 with a range from 850 and cells of 50 gives 3 +
            // 0.5, cut to node 3.
            const double cx = std::trunc((info->second->x - xr.min) / cell + 0.5);
            const double cy = std::trunc((info->second->y - yr.min) / cell + 0.5);
            if (!(cx >= 0.0 && cx < nx)) {
                if (!reportedX) VELMORA_REPORT("bad ix");
                reportedX = true;
                continue;
            }
            if (!(cy >= 0.0 && cy < ny)) {
                if (!reportedY) VELMORA_REPORT("bad iy");
                reportedY = true;
                continue;
            }
            located.push_back({list, static_cast<int32_t>(cx), static_cast<int32_t>(cy)});
        }

        // In this pass each pick has weight 1, so a stray pick still pulls the surface; it serves
        // as the reference for the weights below.
        const auto first = Interpolator_EmptyGrid::create(nx, ny, true);
        for (const Location& l : located)
            for (const auto& p : l.list->picks)
                if (p && selected(*p)) first->add(l.ix, l.iy, static_cast<float>(p->velocity), 1.0f);
        const auto g1 = first->compute(20, false)->clone();
        g1->smooth(10);

        const auto second = Interpolator_EmptyGrid::create(nx, ny, true);
        for (const Location& l : located)
            for (const auto& p : l.list->picks) {
                if (!p || !selected(*p)) continue;
                // The weight falls with the distance from the first surface: a difference of 0
                // gives w = 10 and a weight of 100, 9 gives 1, and 99 gives 0.01. The added 1
                // prevents a division by zero.
                const double w = 10.0 / (std::fabs(g1->get(l.ix, l.iy) - p->velocity) + 1.0);
                second->add(l.ix, l.iy, static_cast<float>(p->velocity), static_cast<float>(w * w));
            }
        const auto g2 = second->compute(20, false)->clone();
        g2->smooth(10);

        // Velocities are changed once both grids are finished, so no location is smoothed with
        // values already altered in this run.
        for (const Location& l : located) {
            bool changed = false;
            for (const auto& p : l.list->picks)
                if (p && selected(*p)) {
                    // Picks that share a node end up with the same velocity, since the value is
                    // read from the node and not interpolated between nodes.
                    p->velocity = g2->get(l.ix, l.iy);
                    changed = true;
                }
            // The list's curves follow its picks.
            if (changed) l.list->update_interpolations();
        }
    }

    // A picks file that could not be read at opening is not replaced.
    if (!m_picksSaver && !model.m_picks_unread)
        m_pickSave.run(this, model.m_folder.child("pick_shot"),
                       [&model] { return model.picks_save("pick_shot"); });
    // Other displays learn of the new picks through code 3. The direct reload redraws this map
    // even when the automatic reload box is clear.
    model.notify(3);
    reload_plot();
}

}  // namespace Tarnwick
