/*
 * Shows one pick attribute of the current version as a time slice on a map and as two vertical
 * sections, one along an inline and one along a crossline. The line edits hold the shared
 * position: mouse events write to them, and the loaders read them, limit them to the grid and
 * write them back. The loaders take their data from volume(), which interpolates an attribute once
 * and keeps it until the timing changes or reload_data() is called. While m_busy is set or the
 * project is unusable, the loaders and mouse handling do nothing.
 */
#include "qt/Velocity/svcw_velocityprofilewidget.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/interpolators.h"
#include "data/Velocity/velocity_ic.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

// Builds the controls and the three empty plots, and connects the mouse and key handlers once.
// Nothing is drawn here: the plots fill when a loader runs, through the reload button, a changed
// field or a caller.
SVCW_VelocityProfileWidget::SVCW_VelocityProfileWidget(std::shared_ptr<SVCW_SharedData> project)
    : QSplitter(Qt::Horizontal), m_project(std::move(project))
{
    setObjectName("SVCW_VelocityProfileWidget");
    auto* left = new QSplitter(Qt::Vertical);
    auto* controls = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    controls->addPushButton("Reload all interpolated volumes", 0, this, SLOT(reload_data()));
    GridLayoutWidget* g = controls->addGridLayoutWidget(0, 3, 3);
    // The numbers here are only starting text. The section loader moves a line number that lies
    // outside the project's grid to the nearest line in it.
    m_leInline = g->addLabeledLineEdit("Inline", "1222", 0, this, SLOT(load_plots()));
    m_leCrossline = g->addLabeledLineEdit("Crossline", "5555", 1, this, SLOT(load_plots()));
    m_leTime = g->addLabeledLineEdit("Time", "1500", 2, this, SLOT(load_plots()));
    g->m_layout->setRowMinimumHeight(3, 8);
    m_leStart = g->addLabeledLineEdit("Interpolation - start time", "0", 4, this, SLOT(load_plots()));
    m_leInterval = g->addLabeledLineEdit("Interpolation - sample interval", "30", 5, this, SLOT(load_plots()));
    m_leEnd = g->addLabeledLineEdit("Interpolation - end time", "3000", 6, this, SLOT(load_plots()));
    g->m_layout->setRowMinimumHeight(7, 8);
    m_cbAttribute = g->addLabeledComboStringList("Attribute", 8, this, SLOT(load_plots()));
    g->m_layout->setRowMinimumHeight(9, 8);
    m_chkTrackTime = new QCheckBox("Track profile cursor time");
    m_chkTrackLines = new QCheckBox("Track map inline/crossline");
    g->addWidget(m_chkTrackTime, 10, 1);
    g->addWidget(m_chkTrackLines, 11, 1);
    controls->addStretch(10);
    left->addWidget(controls);
    m_plotMap = new Painter_CompositeWidget(nullptr, false, true, 100, 4);
    left->addWidget(m_plotMap);
    addWidget(left);

    auto* right = new QSplitter(Qt::Vertical);
    right->setMinimumWidth(500);
    m_plotInline = new Painter_CompositeWidget(nullptr, false, true, 101, 4);
    m_plotCrossline = new Painter_CompositeWidget(nullptr, false, true, 102, 4);
    right->addWidget(m_plotInline);
    right->addWidget(m_plotCrossline);
    addWidget(right);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    // The handlers are members because they outlive the plots' contents: a load clears its plot
    // and adds the same handlers again, while these connections stay in place.
    m_inlineClick = std::make_shared<MouseClickUIH>();
    m_crosslineClick = std::make_shared<MouseClickUIH>();
    m_mapClick = std::make_shared<MouseClickUIH>();
    m_inlineMove = std::make_shared<MouseMoveUIH>();
    m_crosslineMove = std::make_shared<MouseMoveUIH>();
    m_mapMove = std::make_shared<MouseMoveUIH>();
    m_inlineKey = std::make_shared<KeyClickUIH>();
    m_crosslineKey = std::make_shared<KeyClickUIH>();
    m_mapKey = std::make_shared<KeyClickUIH>();
    connect(m_inlineClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleInlineLeftClick(UIH*)));
    connect(m_inlineMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleInlineMouseMove(UIH*)));
    connect(m_inlineKey.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleInlineKeyClick(UIH*)));
    connect(m_crosslineClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleCrosslineLeftClick(UIH*)));
    connect(m_crosslineMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleCrosslineMouseMove(UIH*)));
    connect(m_crosslineKey.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleCrosslineKeyClick(UIH*)));
    connect(m_mapClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapLeftClick(UIH*)));
    connect(m_mapMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapMouseMove(UIH*)));
    connect(m_mapKey.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapKeyClick(UIH*)));
    // Cleared only once the plots and handlers exist, because the loaders test it before they
    // touch them.
    m_busy = false;
    reload_combo();
}

SVCW_VelocityProfileWidget::~SVCW_VelocityProfileWidget() = default;

// The grid is tested as well as the consistency because the loaders dereference m_project->m_grid
// without a further check.
bool SVCW_VelocityProfileWidget::usable() const { return m_project->isConsistent() && m_project->m_grid; }

// Only writes the two fields and calls no loader itself.
void SVCW_VelocityProfileWidget::set_inline_crossline(int32_t inlineNumber, int32_t crosslineNumber)
{
    m_leInline->setText(QString::number(inlineNumber));
    m_leCrossline->setText(QString::number(crosslineNumber));
}

void SVCW_VelocityProfileWidget::unzoom_all()
{
    for (Painter_CompositeWidget* plot : {m_plotMap, m_plotInline, m_plotCrossline}) plot->unzoom(false);
}

// Gives the number of time samples a volume may have so that bins times samples stays within the
// interpolator's cell limit. The bin product is formed in 64 bits, since a large grid could
// overflow 32. A grid of 1000 by 2000 lines allows kMaxCells / 2000000 samples, held between 1 and
// kMaxSamples; an empty or absent grid counts as one bin, which avoids a division by zero.
int32_t SVCW_VelocityProfileWidget::max_samples() const
{
    const Grid3D* grid = m_project->m_grid.get();
    const int64_t bins = grid ? std::max<int64_t>(1, int64_t(grid->inlineCount()) * grid->crosslineCount()) : 1;
    return static_cast<int32_t>(std::clamp<int64_t>(Interpolator_Geometry::kMaxCells / bins, 1, kMaxSamples));
}

// Settles the timing from the three fields first, then returns the attribute's volume from the
// cache or interpolates it. Null means there is nothing to show, so callers must test the result.
std::shared_ptr<Partial3D_Float> SVCW_VelocityProfileWidget::volume()
{
    const double s0 = Tools_Qt::readDoubleClamped(m_leStart, 0.0, 0.0, 100000.0);
    double ds = Tools_Qt::readDoubleClamped(m_leInterval, 0.0, 0.0, 100000.0);
    const double s1 = Tools_Qt::readDoubleClamped(m_leEnd, 0.0, 0.0, 100000.0);
    // Every sample is a grid of the project's size: an interval that would
    // make more samples than max_samples() is raised to the least one that
    // does not, and written back.
    const double least = (s1 - s0) / max_samples();
    if (ds > 0.0 && ds < least) ds = Tools_Qt::readDoubleClamped(m_leInterval, 0.0, least, 100000.0);
    // Rounds to the nearest whole count: 3000 / 30 gives 100. A zero interval is caught before the
    // division.
    const int32_t n = ds > 0.0 ? static_cast<int32_t>((s1 - s0) / ds + 0.5) : 0;
    if (ds <= 0.0 || n < 1) {
        // No sample count follows from these fields: the kept timing stays.
        m_leStart->setText(QString::number(m_start, 'g', 6));
        m_leInterval->setText(QString::number(m_interval, 'g', 6));
        // The end is not stored but worked out from the kept values: start 0, interval 30 and 100
        // samples give 3000 again.
        m_leEnd->setText(QString::number(m_start + double(m_interval) * m_count, 'g', 6));
    } else if (std::fabs(ds - m_interval) > 0.01 || std::fabs(s0 - m_start) > 0.01 || n != m_count) {
        // The cached volumes share one timing, so a change makes them all outdated at once. The
        // 0.01 tolerance in the test keeps the rounding of the stored float values from emptying
        // the cache on every call.
        m_volumes.clear();
        m_start = static_cast<float>(s0);
        m_interval = static_cast<float>(ds);
        m_count = n;
    }
    const std::string name = m_cbAttribute->currentText().toStdString();
    // Keyed by attribute name alone, so switching back to an earlier attribute costs nothing.
    // Changed picks are not noticed here; reload_data() has to empty the cache for them.
    const auto cached = m_volumes.find(name);
    if (cached != m_volumes.end()) return cached->second;
    const auto collection = m_project->currentPickCollection();
    if (!collection || name.empty() || collection->pick_count(name) <= 0) {
        unzoom_all();
        return nullptr;
    }
    std::cout << "SVCW_VelocityProfileWidget::volume " << name << std::endl;
    auto v = collection->interpolate_volume(name, m_start, m_interval, m_count, m_project->m_grid);
    // A failed interpolation is not remembered, so the next call tries again.
    if (v) m_volumes[name] = v;
    return v;
}

void SVCW_VelocityProfileWidget::reload_combo()
{
    if (!usable()) return;
    // Filling the combo can trigger its load_plots() slot; with m_busy set, the loaders return at
    // once instead of drawing from a half-updated list.
    m_busy = true;
    QStringList names;
    if (const auto collection = m_project->currentPickCollection())
        for (const auto& name : collection->list_names()) names << QString::fromStdString(name);
    m_cbAttribute->setStrings(names);
    m_busy = false;
}

// Empties the cache first so that changed picks are interpolated afresh. load_map() then builds
// the volume, and the two sections take it from the cache.
void SVCW_VelocityProfileWidget::reload_data()
{
    m_volumes.clear();
    reload_combo();
    load_map();
    load_inline();
    load_crossline();
}

// Keeps the cached volumes, unlike reload_data(), so a new position or attribute redraws without
// interpolating again where a volume is already held.
void SVCW_VelocityProfileWidget::load_plots()
{
    load_map();
    load_inline();
    load_crossline();
}

void SVCW_VelocityProfileWidget::load_map()
{
    if (m_busy || !usable()) return;
    m_plotMap->clearPlot();
    const auto v = volume();
    if (!v) {
        m_plotMap->unzoom(false);
        return;
    }
    const Grid3D& project = *m_project->m_grid;
    // The slice is written into a grid owned by this widget, so its "Data" and "OK" layers are not
    // added to the project's grid. The clone is reused until the first line or the line count
    // changes in either direction.
    if (!m_mapGrid || m_mapGrid->minInline() != project.minInline() || m_mapGrid->inlineCount() != project.inlineCount() ||
        m_mapGrid->minCrossline() != project.minCrossline() ||
        m_mapGrid->crosslineCount() != project.crosslineCount())
        m_mapGrid = Grid3D::clone(m_project->m_grid);
    const double t = Tools_Qt::readDoubleClamped(m_leTime, 0.0, 0.0, 100000.0);
    // Moves the typed time to the nearest sample: with start 0 and interval 30, 1510 gives 50.33 +
    // 0.5, cut to 50, and the field then shows 1500.
    int32_t k = static_cast<int32_t>((t - m_start) / m_interval + 0.5);
    const int32_t shown = static_cast<int32_t>(k * double(m_interval) + 0.5 + m_start);
    m_leTime->setText(QString::number(shown));
    // Keeps the index inside the volume: with 100 samples, a time of 3000 at interval 30 gives 100
    // and is lowered to 99.
    k = std::clamp(k, 0, std::max(0, v->length3() - 1));
    const auto data = m_mapGrid->array_float("Data", 0.0f);
    const auto ok = m_mapGrid->array_bool("OK", false);
    // Fills the values and, beside them, a mask of the bins that have one. The renderer draws
    // through that mask, so the 0 fill value is not taken for data.
    v->extractPlane3(k, data, ok, 0.0f);
    m_map = std::make_shared<PR_Grid3D>(m_mapGrid);
    m_map->m_showValues = true;
    m_map->m_valuesName = "Data";
    m_map->m_useMask = true;
    m_map->m_maskName = "OK";
    m_map->m_gridLines = false;
    m_map->m_fixedColorBounds = true;
    // The colour range comes from the whole volume and not from this slice, so a colour means the
    // same value at every time.
    m_map->m_colorMin = v->min_value();
    m_map->m_colorMax = v->max_value();
    m_map->m_showInline = m_map->m_showCrossline = true;
    m_map->m_inline = Tools_Qt::readInt(m_leInline, 0);
    m_map->m_crossline = Tools_Qt::readInt(m_leCrossline, 0);
    m_plotMap->addRenderable(m_map, 1000);
    m_plotMap->addOverlay(m_map, 1000);
    m_plotMap->setHorizontalAxisTitle("Easting");
    m_plotMap->setVerticalAxisTitle("Northing");
    m_plotMap->m_showTopLabel = true;
    m_plotMap->placeWidgets();
    label_setText_blue(m_plotMap->m_topLabel, m_cbAttribute->currentText() + " at time " + QString::number(shown));
    m_plotMap->setScaleMethod_0();
    m_plotMap->unzoom(false);
    // clearPlot() at the top empties the plot for the new slice, so the handlers are added again
    // at the end of each load; without them the map would not answer the mouse.
    m_plotMap->addUIH(m_mapClick);
    m_plotMap->addUIH(m_mapMove);
    m_plotMap->addUIH(m_mapKey);
}

void SVCW_VelocityProfileWidget::load_inline() { load_section(true); }

void SVCW_VelocityProfileWidget::load_crossline() { load_section(false); }

// One routine serves both sections; the flag chooses the plot, the field, the extraction direction
// and the handlers. Along an inline the horizontal axis runs over crosslines, and the other way
// round.
void SVCW_VelocityProfileWidget::load_section(bool alongInline)
{
    if (m_busy || !usable()) return;
    Painter_CompositeWidget* plot = alongInline ? m_plotInline : m_plotCrossline;
    plot->clearPlot();
    const auto v = volume();
    if (!v) {
        plot->unzoom(false);
        return;
    }
    const Grid3D& grid = *m_project->m_grid;
    QLineEdit* edit = alongInline ? m_leInline : m_leCrossline;
    const int b = Tools_Qt::readInt(edit, 0);
    const int first = alongInline ? grid.minInline() : grid.minCrossline();
    const int count = alongInline ? v->length1() : v->length2();
    // Limits the line to the grid before it is written back. With a first line of 1000 and 500
    // lines, 1222 gives index 222, 900 gives 0 and shows 1000, and 1700 gives 499 and shows 1499.
    const int index = std::min(count - 1, std::max(0, b - first));
    edit->setText(QString::number(first + index));
    const int across = alongInline ? v->length2() : v->length1();
    auto plane = std::make_shared<Array_Float_2D>(across, v->length3());
    auto valid = std::make_shared<Array_Bool_1D>(static_cast<uint64_t>(across));
    if (alongInline) v->extractPlane1(index, plane, valid, 0.0f);
    else v->extractPlane2(index, plane, valid, 0.0f);
    // The horizontal axis starts at the first line number and advances by 1, and the vertical one
    // starts at m_start with the sample interval. Mouse positions in the plot are therefore line
    // numbers and times, which section_event() relies on.
    auto cells = std::make_shared<PR_Array2D>(plane, alongInline ? grid.minCrossline() : grid.minInline(), m_start,
                                              1.0, m_interval);
    cells->m_rowMask = valid;
    plot->addRenderable(cells, 1000);
    plot->setHorizontalAxisTitle(alongInline ? "Crossline (Inline = " + QString::number(b) + ")"
                                             : "Inline (Crossline = " + QString::number(b) + ")");
    plot->setVerticalAxisTitle("Time");
    plot->setScaleMethod_2();
    plot->unzoom(false);
    if (alongInline) {
        plot->addUIH(m_inlineClick);
        plot->addUIH(m_inlineMove);
        plot->addUIH(m_inlineKey);
    } else {
        plot->addUIH(m_crosslineClick);
        plot->addUIH(m_crosslineMove);
        plot->addUIH(m_crosslineKey);
    }
    // No map exists until load_map() has drawn one. Only the two line markers are moved and the
    // map is repainted, so following the cursor does not extract the slice again.
    if (m_map) {
        m_map->m_showInline = m_map->m_showCrossline = true;
        m_map->m_inline = Tools_Qt::readInt(m_leInline, 0);
        m_map->m_crossline = Tools_Qt::readInt(m_leCrossline, 0);
        m_plotMap->refresh();
    }
}

// Handles clicks and moves together. A tracking box that is ticked makes moves count and clicks do
// nothing; unticked, it is the reverse. That is what comparing isChecked() with moved expresses,
// separately for time and for lines.
void SVCW_VelocityProfileWidget::section_event(bool alongInline, double x, double y, bool moved)
{
    if (m_busy || !usable()) return;
    if (m_chkTrackTime->isChecked() == moved) {
        m_leTime->setText(QString::number(y, 'g', 6));
        // load_map() replaces the raw cursor time in the field with that of the nearest sample.
        load_map();
    }
    if (m_chkTrackLines->isChecked() == moved) {
        // Rounds to the nearest line: 5555.4 gives 5555 and 5555.6 gives 5556. The position on an
        // inline section is a crossline, so it steers the other section and leaves the one under
        // the cursor as it is.
        const QString line = QString::number(static_cast<int>(x + 0.5));
        if (alongInline) {
            m_leCrossline->setText(line);
            load_crossline();
        } else {
            m_leInline->setText(line);
            load_inline();
        }
    }
}

// Converts a map position to the nearest inline and crossline and loads both sections. Each loader
// then limits its own field to the grid, so a point outside the survey ends up on the nearest edge
// line.
void SVCW_VelocityProfileWidget::map_event(double x, double y)
{
    if (m_busy || !usable()) return;
    const Grid3D& grid = *m_project->m_grid;
    m_leInline->setText(QString::number(static_cast<int>(grid.inline_of(x, y) + 0.5)));
    load_inline();
    m_leCrossline->setText(QString::number(static_cast<int>(grid.crossline_of(x, y) + 0.5)));
    load_crossline();
}

// The click takes its position from the move handler of the same plot, so it acts where the mouse
// was last seen moving. The move handler therefore has to stay attached to the plot even when
// tracking is off.
void SVCW_VelocityProfileWidget::handleInlineLeftClick(UIH*)
{
    section_event(true, m_inlineMove->WorldX, m_inlineMove->WorldY, false);
}

void SVCW_VelocityProfileWidget::handleInlineMouseMove(UIH*)
{
    section_event(true, m_inlineMove->WorldX, m_inlineMove->WorldY, true);
}

void SVCW_VelocityProfileWidget::handleCrosslineLeftClick(UIH*)
{
    section_event(false, m_crosslineMove->WorldX, m_crosslineMove->WorldY, false);
}

void SVCW_VelocityProfileWidget::handleCrosslineMouseMove(UIH*)
{
    section_event(false, m_crosslineMove->WorldX, m_crosslineMove->WorldY, true);
}

void SVCW_VelocityProfileWidget::handleMapLeftClick(UIH*)
{
    // Together with the move handler below this follows the rule of section_event(): with line
    // tracking ticked the moves steer the sections, otherwise the clicks do.
    if (!m_chkTrackLines->isChecked()) map_event(m_mapMove->WorldX, m_mapMove->WorldY);
}

void SVCW_VelocityProfileWidget::handleMapMouseMove(UIH*)
{
    if (m_chkTrackLines->isChecked()) map_event(m_mapMove->WorldX, m_mapMove->WorldY);
}

// Key presses in the plots have no effect. The three slots must still exist, because the
// constructor connects to them by name, and a missing one would show up only as a failed
// connection at run time.
void SVCW_VelocityProfileWidget::handleInlineKeyClick(UIH*) {}
void SVCW_VelocityProfileWidget::handleCrosslineKeyClick(UIH*) {}
void SVCW_VelocityProfileWidget::handleMapKeyClick(UIH*) {}

}  // namespace Tarnwick
