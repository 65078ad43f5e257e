/*
 * Plots velocity against depth or elevation at one map position, next to a basemap on which that
 * position and an imported profile are chosen. The map handlers and the shared data's signals
 * change m_x, m_y or m_profileIndex, and reload_profile then redraws the curves from those
 * members. Cursor moves take a detour: the map handler only hands them to the shared data, and
 * handle_mouse_move reads the position back from there. reload_basemap rebuilds the map itself,
 * while the two marker objects live as long as the widget and merely have their points replaced.
 * Both reload methods do nothing while m_busy is set.
 */
#include "qt/Velocity/vcw_verticalprofilewidget.h"

#include "data/Seismic/compressedvolume.h"
#include "data/Shared/bounds.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/location.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_locations.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Velocity/pr_range.h"
#include "qt/Velocity/vcw_shareddata.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSplitter>

#include <algorithm>

namespace Tarnwick {

namespace {

// Gives a plain connected line without symbols; callers add points as (velocity, vertical
// position).
std::shared_ptr<PR_Points> curve(const QColor& colour, int width)
{
    auto points = std::make_shared<PR_Points>();
    points->m_symbols = false;
    points->m_connect = true;
    points->m_pen = QPen(colour, width);
    return points;
}

// Two radio buttons in a row of their own group.
void radioRow(GridLayoutWidget* grid, int row, const QString& label, const QString& a, const QString& b,
              QRadioButton*& first, QRadioButton*& second, QObject* receiver, const char* slot)
{
    grid->addLabel(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // Qt makes radio buttons with the same parent exclusive, so a separate box per row keeps the
    // choices in one row from switching off those in another.
    auto* box = new BoxLayoutWidget(new QHBoxLayout, 0, 3);
    first = box->addRadioButton(a, 0, receiver, slot);
    second = box->addRadioButton(b, 0, receiver, slot);
    box->addStretch(10);
    grid->addWidget(box, row, 1);
}

}  // namespace

// The order matters: the input handlers and markers are made first because reload_basemap attaches
// them, and build_controls must have created the buttons, check boxes and basemap before either
// reload runs.
VCW_VerticalProfileWidget::VCW_VerticalProfileWidget(int number, std::shared_ptr<VCW_SharedData> data)
    : VCW_ChildWidget(number, std::move(data))
{
    m_kind = "Vertical";
    setObjectName(QStringLiteral("VCW_VerticalProfileWidget"));
    m_keyUIH = std::make_shared<KeyClickUIH>();
    m_clickUIH = std::make_shared<MouseClickUIH>();
    m_moveUIH = std::make_shared<MouseMoveUIH>();
    connect(m_keyUIH.get(), &UIH::userEvent, this, &VCW_VerticalProfileWidget::handleMap_KeyClick);
    connect(m_clickUIH.get(), &UIH::userEvent, this, &VCW_VerticalProfileWidget::handleMap_MouseClick);
    connect(m_moveUIH.get(), &UIH::userEvent, this, &VCW_VerticalProfileWidget::handleMap_MouseMove);

    // Lives in the overlay only. reload_profile changes its point and refreshes the basemap, so a
    // new position does not need the grid and tables to be rebuilt.
    m_locationMarker = std::make_shared<PR_Points>();
    m_locationMarker->m_inBase = false;
    m_locationMarker->m_inOverlay = true;
    m_locationMarker->m_connect = false;
    m_locationMarker->m_cross = true;
    m_locationMarker->m_symbolSize = 15;
    m_locationMarker->m_symbolColor = QColor(0, 0, 0);
    m_locationMarker->m_pen = QPen(QColor(0, 0, 0), 2);
    // Half-transparent red ring around the chosen imported profile, drawn with circles instead of
    // symbols so that what lies beneath stays visible.
    m_profileMarker = std::make_shared<PR_Points>();
    m_profileMarker->m_inBase = false;
    m_profileMarker->m_inOverlay = true;
    m_profileMarker->m_connect = false;
    m_profileMarker->m_symbols = false;
    m_profileMarker->m_circles = true;
    m_profileMarker->m_symbolSize = 17;
    m_profileMarker->m_circleColor = QColor(255, 0, 0, 120);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(build_controls());
    auto* right = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    right->setMinimumWidth(300);
    m_profilePlot = new Painter_CompositeWidget(nullptr, false, false, 0, 0);
    right->addWidget(m_profilePlot, 10);
    splitter->addWidget(right);
    // Extra width goes to the plot side; the controls have stretch 0.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 10);
    addWidget(splitter, 10);

    connect(m_data.get(), &VCW_SharedData::changed, this, &VCW_VerticalProfileWidget::handle_changed);
    connect(m_data.get(), &VCW_SharedData::pro_changed, this, &VCW_VerticalProfileWidget::handle_pro_changed);
    connect(m_data.get(), &VCW_SharedData::mousemove, this, &VCW_VerticalProfileWidget::handle_mouse_move);
    connect(m_data.get(), &VCW_SharedData::mouseclick, this, &VCW_VerticalProfileWidget::handle_mouse_click);
    // Both reload methods return at once while m_busy is set, so it has to be cleared before the
    // two calls below. By now the plots, buttons and markers they use all exist.
    m_busy = false;
    reload_basemap();
    reload_profile();
}

VCW_VerticalProfileWidget::~VCW_VerticalProfileWidget() = default;

// Builds the left panel and sets the button, check box and basemap members that the reload methods
// and event handlers read without testing for null.
QWidget* VCW_VerticalProfileWidget::build_controls()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0);
    // This row has no slot: its buttons are only read when a click or move arrives, so switching
    // them redraws nothing by itself.
    radioRow(grid, 0, QStringLiteral("Location selection"), QStringLiteral("Left-click     "),
             QStringLiteral("Cursor movement"), m_radioLocationClick, m_radioLocationMove, nullptr, nullptr);
    radioRow(grid, 1, QStringLiteral("Vertical profile selection"), QStringLiteral("Click 'A' key"),
             QStringLiteral("Cursor movement"), m_radioProfileKey, m_radioProfileMove, this, SLOT(reload_profile()));
    grid->addLabel(QStringLiteral(), 2, 0);
    radioRow(grid, 3, QStringLiteral("Vertical axis direction"), QStringLiteral("Elevation"), QStringLiteral("Depth"),
             m_radioElevation, m_radioDepth, this, SLOT(reload_profile()));
    if (auto* layout = qobject_cast<QGridLayout*>(grid->layout())) {
        layout->setColumnStretch(0, 0);
        layout->setColumnStretch(1, 10);
    }
    m_radioLocationClick->setChecked(true);
    m_radioProfileKey->setChecked(true);
    m_radioDepth->setChecked(true);
    panel->addSpacing(50);
    BoxLayoutWidget* row1 = panel->addHBoxLayoutWidget(0);
    m_checkShots = row1->addCheckBox(QStringLiteral("Show shots"), 0, this, SLOT(reload_basemap()));
    m_checkStations = row1->addCheckBox(QStringLiteral("Show stations"), 0, this, SLOT(reload_basemap()));
    row1->addStretch(10);
    BoxLayoutWidget* row2 = panel->addHBoxLayoutWidget(0);
    m_checkProfiles = row2->addCheckBox(QStringLiteral("Imported profile locations"), 0, this, SLOT(reload_basemap()));
    m_checkLabels = row2->addCheckBox(QStringLiteral("Show labels"), 0, this, SLOT(reload_basemap()));
    row2->addStretch(10);
    m_basemap = new Painter_CompositeWidget(nullptr, false, true, 0, 0);
    m_basemap->m_colorArray->setTwoColors(50, QColor(200, 200, 200), QColor(111, 111, 111));
    m_basemap->setMinimumWidth(300);
    panel->addWidget(m_basemap, 10);
    return panel;
}

// Starts from a cleared plot and adds everything again, so each check box can simply call it.
// Without a first volume or its grid the map is left empty and the method returns before markers
// and handlers are added.
void VCW_VerticalProfileWidget::reload_basemap()
{
    if (m_busy) return;
    m_basemap->clearPlot();
    const auto v1 = m_data ? m_data->m_volume1 : nullptr;
    if (!v1 || !v1->m_grid) {
        m_basemap->mooz();
        return;
    }
    auto grid = std::make_shared<PR_Grid3D>(v1->m_grid);
    grid->m_showValues = true;
    grid->m_valuesName = "Elevation";
    grid->m_useMask = true;
    grid->m_maskName = "Valid";
    m_basemap->setColorBarTitle(QStringLiteral("Elevation"));
    m_basemap->addRenderable(grid, 1000);
    if (m_checkShots->isChecked() && m_data->m_shots)
        m_basemap->addRenderable(std::make_shared<PR_Table>(m_data->m_shots), 1000);
    if (m_checkStations->isChecked() && m_data->m_stations)
        m_basemap->addRenderable(std::make_shared<PR_Table>(m_data->m_stations), 1000);
    if (m_checkProfiles->isChecked()) {
        auto locations = std::make_shared<PR_Location_Map>();
        locations->m_locations = m_data->m_profiles;
        // Labels belong to the profile locations, so this box has no effect while those are
        // hidden.
        locations->m_showNames = m_checkLabels->isChecked();
        m_basemap->addOverlay(locations, 1000);
    }
    // The marker objects are added again after each clear and keep their points, so the chosen
    // position survives a rebuild.
    m_basemap->addOverlay(m_locationMarker, 1000);
    if (m_checkProfiles->isChecked()) m_basemap->addOverlay(m_profileMarker, 1000);
    m_basemap->setScaleMethod_0();
    m_basemap->mooz();
    m_basemap->addUIH(m_keyUIH);
    m_basemap->addUIH(m_clickUIH);
    m_basemap->addUIH(m_moveUIH);
}

// Redraws the curves for (m_x, m_y). The location marker is cleared first and gets its point back
// only if the first volume has a profile there, so a position without one shows neither marker nor
// curves.
void VCW_VerticalProfileWidget::reload_profile()
{
    if (m_busy) return;
    m_locationMarker->clear();
    m_profilePlot->m_plot->clearRenderables();
    m_profilePlot->clearRenderables();
    // Shared by both exits, so that the early return also puts the emptied plot and the cleared
    // marker on screen.
    const auto done = [this]() {
        m_profilePlot->mooz();
        m_basemap->refresh();
    };
    const auto v1 = m_data ? m_data->m_volume1 : nullptr;
    // This call must come before the curves are drawn: the m_profile_by_depth,
    // m_profile_by_elevation and m_profile_surface members read below hold its result for this
    // position.
    if (!v1 || !v1->profile(m_x, m_y)) {
        done();
        return;
    }
    m_locationMarker->addPoint(m_x, m_y);
    const bool elevation = m_radioElevation->isChecked();
    auto range = std::make_shared<PR_Range>();
    // The velocity range comes from the bounds of whole volumes, not from the curves drawn, so it
    // stays the same while the position moves. An imported profile adds nothing to it.
    if (v1->m_bounds) range->m_x->merge(v1->m_bounds);
    const auto v2 = m_data->m_volume2_converted;
    if (v2 && v2->m_bounds) range->m_x->merge(v2->m_bounds);

    auto legend = std::make_shared<PR_Legend>();
    // Adds one curve and its legend entry. The legend's names, colours and widths are parallel
    // lists, so all three must grow together.
    const auto add = [&](CompressedVolume& v, const QColor& colour, int width, const std::string& name) {
        auto c = curve(colour, width);
        if (elevation)
            for (const auto& [z, vel] : v.m_profile_by_elevation) c->addPoint(vel, z);
        else
            for (const auto& [d, vel] : v.m_profile_by_depth) c->addPoint(vel, d);
        m_profilePlot->addRenderable(c, 1000);
        legend->m_names.push_back(QString::fromStdString(name));
        legend->m_colors.push_back(colour);
        legend->m_widths.push_back(static_cast<float>(width));
    };
    add(*v1, QColor(0, 0, 255), 2, v1->m_name);
    // Surface elevation of the first volume at this position; it serves both the imported profile
    // and the surface line below.
    const double surface = v1->m_profile_surface;
    // The curve is taken from the converted volume, but the legend shows the name of m_volume2
    // when that is set. A second volume with no profile here is left out without affecting the
    // first.
    if (v2 && v2->profile(m_x, m_y))
        add(*v2, QColor(255, 0, 0), 2, m_data->m_volume2 ? m_data->m_volume2->m_name : v2->m_name);
    // The lower test rejects the negative value that means no selection, and the upper one an
    // index left over from a longer list.
    if (m_checkProfiles->isChecked() && m_profileIndex >= 0 &&
        m_profileIndex < static_cast<int>(m_data->m_profiles.size())) {
        const auto& p = m_data->m_profiles[static_cast<size_t>(m_profileIndex)];
        auto c = curve(QColor(0, 0, 0), 1);
        // Imported pairs are stored by depth, so elevation mode subtracts them from the surface:
        // with a surface of 1200, a depth of 300 is plotted at 900.
        for (const auto& [d, vel] : p->m_pairs) c->addPoint(vel, elevation ? surface - d : d);
        m_profilePlot->addRenderable(c, 1000);
        legend->m_names.push_back(QString::fromStdString(p->m_name));
        legend->m_colors.push_back(QColor(0, 0, 0));
        legend->m_widths.push_back(1.0f);
    }
    m_profilePlot->addRenderable(legend, 1000);
    m_profilePlot->addRenderable(range, 1000);
    m_profilePlot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 11);
    m_profilePlot->setHorizontalAxisTitle(QStringLiteral("Velocity"));
    if (elevation) {
        // Draws the ground surface as a horizontal line across the velocity range; without a valid
        // range there are no end points to use.
        if (range->m_x->valid) {
            auto line = curve(QColor(0, 0, 0), 2);
            line->addPoint(range->m_x->min, surface);
            line->addPoint(range->m_x->max, surface);
            m_profilePlot->addRenderable(line, 1000);
        }
        m_profilePlot->setScaleMethod_1();
        m_profilePlot->setVerticalAxisTitle(QStringLiteral("Elevation"));
    } else {
        m_profilePlot->setScaleMethod_2();
        m_profilePlot->setVerticalAxisTitle(QStringLiteral("Depth"));
    }
    done();
}

// Scans the list for the profile closest to (x, y), marks it and redraws. Nothing changes when
// profile locations are hidden or the list is empty.
void VCW_VerticalProfileWidget::select_nearest_profile(double x, double y)
{
    if (!m_checkProfiles->isChecked() || !m_data || m_data->m_profiles.empty()) return;
    double best = 1e60;
    int index = 0;
    for (size_t i = 0; i < m_data->m_profiles.size(); ++i) {
        const auto& p = m_data->m_profiles[i];
        // Squared distance gives the same order as distance, so no root is needed. Seen from (0,
        // 0), profiles at (3, 4) and (6, 0) score 25 and 36 and the first is chosen. The strict
        // comparison below keeps the earlier one on a tie.
        const double d = (p->m_x - x) * (p->m_x - x) + (p->m_y - y) * (p->m_y - y);
        if (d < best) {
            best = d;
            index = static_cast<int>(i);
        }
    }
    m_profileIndex = std::clamp(index, 0, static_cast<int>(m_data->m_profiles.size()) - 1);
    const auto& chosen = m_data->m_profiles[static_cast<size_t>(m_profileIndex)];
    // The marker is moved before reload_profile because the basemap refresh at the end of that
    // call is what displays it.
    m_profileMarker->clear();
    m_profileMarker->addPoint(chosen->m_x, chosen->m_y);
    reload_profile();
}

// Keeps the chosen profile index; reload_profile checks it against the current list size.
void VCW_VerticalProfileWidget::handle_changed()
{
    reload_basemap();
    reload_profile();
}

void VCW_VerticalProfileWidget::handle_pro_changed()
{
    // The index is a position in m_profiles and may mean another profile once the list changes, so
    // the selection is dropped along with its marker. Any negative value counts as none.
    m_profileIndex = -9999;
    m_profileMarker->clear();
    reload_basemap();
    reload_profile();
}

void VCW_VerticalProfileWidget::handle_mouse_move()
{
    if (m_radioProfileMove->isChecked()) select_nearest_profile(m_x, m_y);
    if (m_radioLocationMove->isChecked()) {
        // Takes the position held by the shared data, not the one in this map's own move handler.
        m_x = m_data->m_move_x;
        m_y = m_data->m_move_y;
        reload_profile();
    }
}

void VCW_VerticalProfileWidget::handle_mouse_click() {}

// In cursor mode a click is ignored altogether: it neither moves the position nor reaches the
// shared data.
void VCW_VerticalProfileWidget::handleMap_MouseClick(UIH*)
{
    if (!m_radioLocationClick->isChecked()) return;
    m_x = m_clickUIH->WorldX;
    m_y = m_clickUIH->WorldY;
    reload_profile();
    // Passed on last, when this widget already shows the new position.
    if (m_data) m_data->setClickXY(m_x, m_y);
}

// Draws nothing itself; the redraw happens in handle_mouse_move, which answers the shared data's
// mousemove signal.
void VCW_VerticalProfileWidget::handleMap_MouseMove(UIH*)
{
    if (m_data) m_data->setMoveXY(m_moveUIH->WorldX, m_moveUIH->WorldY);
}

void VCW_VerticalProfileWidget::handleMap_KeyClick(UIH*)
{
    // Searches from the position carried by the key event, not from m_x and m_y, so a profile can
    // be picked without moving the location.
    if (m_radioProfileKey->isChecked()) select_nearest_profile(m_keyUIH->WorldX, m_keyUIH->WorldY);
}

}  // namespace Tarnwick
