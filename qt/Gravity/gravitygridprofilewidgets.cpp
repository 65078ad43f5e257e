/*
 * Samples several grids of one model along a single line and plots them as curves over distance. A
 * line dragged on the map and one received from another process both end in handleLine, which
 * stores it as the current line, repaints the map and calls reload_plots. That method has the
 * model lay out the sample points once, then reads each visible grid at the same points. The
 * choices of a curve sit in parallel vectors with one flat index, so the order in which the
 * constructor fills them matters to the sampling loop.
 */
#include "qt/Gravity/gravitygridprofilewidgets.h"

#include "data/Gravity/gravity.h"
#include "data/Gravity/gravitymodel.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/damagedfiles.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/line.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Gravity/pr_gravitygrid.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Tarnwick {

namespace {

const char* kSource = "qt/Gravity/gravitygridprofilewidgets";

// Starting colours by slot within a plot, repeated after five: the sixth slot (s = 5) takes 5 % 5
// = 0, black again. Slots at the same place in different plots start out alike.
const QColor kSlotColours[5] = {QColor(0, 0, 0, 255), QColor(0, 0, 255, 255), QColor(255, 0, 255, 255),
                                QColor(0, 255, 255, 255), QColor(0, 255, 0, 255)};

}  // namespace

// Both counts are raised to at least 1, so a call with 0 and 0 still builds one plot with one grid
// slot. The loops here and in reload_plots use the clamped members, not the arguments.
GravityGridProfileWidgets::GravityGridProfileWidgets(std::shared_ptr<GravityProject> project,
                                                     std::shared_ptr<GravityModel> model, int32_t plotCount,
                                                     int32_t gridsPerPlot)
    : QSplitter(Qt::Horizontal), m_project(std::move(project)), m_model(std::move(model)),
      m_plotCount(std::max(1, plotCount)), m_gridsPerPlot(std::max(1, gridsPerPlot))
{
    m_lineHandler = std::make_shared<LineDragUIH>();
    m_lineCollection = std::make_shared<PR_LineCollection>();
    m_lineCollection->m_pen = solidPen(QColor(0, 0, 0, 255), 2);

    // The map column: the basemap choice over the map.
    auto* mapSplitter = new QSplitter(Qt::Vertical);
    auto* top = new BoxLayoutWidget(new QVBoxLayout);
    top->addPushButton(QStringLiteral("Reload all combo boxes"), 0, this, SLOT(reload_combos()));
    top->addStretch(10);
    BoxLayoutWidget* row = top->addHBoxLayoutWidget(0);
    row->addLabel(QStringLiteral("Select basemap grid"), 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_basemap = row->addComboStringList(10, this, SLOT(reload_map()));
    mapSplitter->addWidget(top);
    m_map = new Painter_CompositeWidget(nullptr, false, true, 1000, 4);
    m_map->setMinimumHeight(200);
    mapSplitter->addWidget(m_map);
    Tools_Qt::adjustFontSize(mapSplitter, -1, true);
    mapSplitter->setMinimumWidth(300);
    addWidget(mapSplitter);

    // The grid choices of every plot.
    auto* selection = new BoxLayoutWidget(new QVBoxLayout);
    // The push order fixes the flat index that reload_plots computes: plot by plot, and slot by
    // slot within a plot. Swapping these loops would pair curves with the wrong combo, colour and
    // box.
    for (int32_t p = 0; p < m_plotCount; ++p) {
        GridLayoutWidget* grid = selection->addGridLayoutWidget(0, 3, 3);
        for (int32_t s = 0; s < m_gridsPerPlot; ++s) {
            grid->addLabel(QStringLiteral("Grid number %1").arg(s + 1), 2 * s, 0);
            m_gridCombos.push_back(grid->addComboStringList(2 * s, 1, this, SLOT(reload_plots())));
            auto* picker = new ColorPicker(kSlotColours[s % 5]);
            grid->addWidget(picker, 2 * s, 2);
            connect(picker, SIGNAL(colorChanged()), this, SLOT(reload_plots()));
            m_colorPickers.push_back(picker);
            m_visibleBoxes.push_back(grid->addCheckBox(QStringLiteral("Visible"), 2 * s, 3, this, SLOT(reload_plots())));
        }
        // One box for a whole plot, so this vector is indexed by plot alone. With 4 slots in rows
        // 0, 2, 4 and 6 it lands in row 8, below them.
        m_tieBoxes.push_back(
            grid->addCheckBox(QStringLiteral("Tie values"), 2 * m_gridsPerPlot, 1, this, SLOT(reload_plots())));
    }
    selection->addStretch(10);
    Tools_Qt::adjustFontSize(selection, -1, true);
    selection->setMinimumWidth(300);
    addWidget(selection);

    // The profile plots.
    auto* plots = new BoxLayoutWidget(new QVBoxLayout);
    for (int32_t p = 0; p < m_plotCount; ++p) {
        auto* plot = new Painter_CompositeWidget(nullptr, false, false, p, 4);
        plots->addWidget(plot, 10);
        m_plots.push_back(plot);
    }
    plots->setMinimumWidth(300);
    addWidget(plots);

    // Extra width goes to the profile plots; the map and the grid choices have stretch 0.
    setStretchFactor(0, 0);
    setStretchFactor(1, 0);
    setStretchFactor(2, 10);

    connect(m_lineHandler.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleLineUIH(UIH*)));
    // Has to wait until the combos and the map exist, as it fills the first and redraws the
    // second.
    reload_combos();
    connect(IPC_Receiver::instance(), SIGNAL(ipc_line(double, double, double, double)), this,
            SLOT(ipc_line(double, double, double, double)));
}

GravityGridProfileWidgets::~GravityGridProfileWidgets() = default;

void GravityGridProfileWidgets::reload_combos()
{
    // Read before anything is filled, and the basemap is filled after the loop, so its emptiness
    // marks the first fill for all slots. Later reloads set no index here and so don't force the
    // second entry on the user again.
    const bool firstFill = m_basemap->count() < 1;
    const QStringList names = m_model ? Tools_Qt::toStringList(m_model->grid_list()) : QStringList();
    for (ComboStringList* combo : m_gridCombos) {
        combo->setStrings(names);
        if (firstFill && names.size() >= 3) {
            // No line yet: nothing to redraw.
            combo->m_reloading = true;
            combo->setCurrentIndex(1);
            combo->m_reloading = false;
        }
    }
    m_basemap->setStrings(names);
    reload_map();
    // The change redraws the map with that grid.
    if (firstFill && names.size() >= 3) m_basemap->setCurrentIndex(1);
}

// Rebuilds the map from nothing, so the line overlay and the drag handler have to be attached
// again each time. The overlay is the same m_lineCollection object throughout, which keeps the
// current line visible when the basemap changes.
void GravityGridProfileWidgets::reload_map()
{
    m_map->clearPlot();
    if (m_model) {
        const auto grid = m_model->grid_get(m_basemap->currentText().toStdString())->clone();
        auto layer = std::make_shared<PR_GravityModel_Grid>(grid, m_model->m_originX, m_model->m_originY,
                                                            m_model->m_size);
        m_map->addRenderable(layer, 1000);
    }
    m_map->addOverlay(m_lineCollection, 1000);
    m_map->setScaleMethod_0();
    m_map->mooz();
    m_map->addUIH(m_lineHandler);
}

void GravityGridProfileWidgets::handleLineUIH(UIH*)
{
    // Events during the drag are dropped, so the sampling runs when the drag ends and not at each
    // mouse step. With 4 plots of 4 visible slots, one run takes up to 16 x 1000 x 4 = 64,000
    // corner values.
    if (m_lineHandler->Dragging) return;
    m_currentLine = m_lineHandler->segment();
    handleLine(m_currentLine);
}

void GravityGridProfileWidgets::handleLine(std::shared_ptr<Line> line)
{
    // A null line leaves the drawn line and the curves as they are.
    if (!line) return;
    m_currentLine = line;
    // The collection would otherwise gather old lines; the map shows just the one being profiled.
    // Since the map already holds this collection, a repaint is enough and reload_map isn't
    // needed.
    m_lineCollection->m_lines.clear();
    m_lineCollection->addLine(m_currentLine);
    m_map->repaintPlot();
    reload_plots();
}

void GravityGridProfileWidgets::ipc_line(double x1, double y1, double x2, double y2)
{
    m_receivedLine = std::make_shared<Line>(x1, y1, x2, y2);
    handleLine(m_receivedLine);
}

void GravityGridProfileWidgets::iam_lineSegment(bool, std::shared_ptr<Line> line) { m_receivedLine = line; }

void GravityGridProfileWidgets::reload_plots()
{
    for (Painter_CompositeWidget* plot : m_plots) plot->clearPlot();
    if (m_currentLine && m_model) {
        // The points are kept in the model, not here, so they are laid out anew for the current
        // line before any slot reads them. Each carries its distance, four lattice corners and
        // their weights, which serve all the grids alike.
        m_model->profile_define(m_currentLine->x1, m_currentLine->y1, m_currentLine->x2, m_currentLine->y2,
                                kProfilePoints);
        for (int32_t p = 0; p < m_plotCount; ++p) {
            for (int32_t s = 0; s < m_gridsPerPlot; ++s) {
                // With 4 grids per plot, slot 2 of plot 1 is 2 + 4 x 1 = 6.
                const size_t slot = static_cast<size_t>(s + m_gridsPerPlot * p);
                if (!m_visibleBoxes[slot]->isChecked()) continue;
                const auto grid = m_model->grid_get(m_gridCombos[slot]->currentText().toStdString())->clone();
                const QColor colour = m_colorPickers[slot]->m_color;
                auto curve = std::make_shared<PR_Points>();
                curve->m_symbols = false;
                curve->m_connect = true;
                curve->m_symbolColor = colour;
                curve->m_pen = solidPen(colour, 2);
                // A grid smaller than the lattice: corners outside it count
                // as -999999, reported the first time the grid is drawn, not
                // on every reload or line.
                bool outside = false;
                const Array_Double_2D* values = grid->values.get();
                // Never reads past the vector, whatever profile_count says: 1000 points with a
                // count of 800 give 800 samples, and a count of -1 gives none.
                const size_t count = std::min(m_model->profile.size(), size_t(std::max(0, m_model->profile_count)));
                for (size_t k = 0; k < count; ++k) {
                    const auto& point = m_model->profile[k];
                    double y = 0.0;
                    // The sample is the weighted sum of its four corners. One corner outside is
                    // enough to pull it far down: with weights of 0.25 and three corners at 10, it
                    // is 7.5 - 249999.75 = -249992.25.
                    for (int c = 0; c < 4; ++c) {
                        const int32_t i = point->ix[c], j = point->iy[c];
                        double v = -999999.0;
                        // A grid without values fails this test at each corner, so it is treated
                        // like one that lies wholly outside.
                        if (values && i >= 0 && j >= 0 && i < values->length1 && j < values->length2)
                            v = values->m_data[i][j];
                        else
                            outside = true;
                        y += point->w[c] * v;
                    }
                    curve->addPoint(point->distance, y);
                }
                const std::string gridName = m_gridCombos[slot]->currentText().toStdString();
                // The test of outside comes first, so a grid that covers the profile is never
                // noted. The key joins the model's folder and the grid name, which keeps grids of
                // the same name in different models apart.
                if (outside &&
                    DamagedFiles::instance().note(
                        m_model->folder.child("grids.data").text() + " " + gridName))
                    VELMORA_REPORT("Bad index");
                // Done after the last point, because the mean is taken over the whole curve: 10,
                // 12, 14 becomes -2, 0, 2. Each curve loses its own mean, so only the shapes
                // remain to be compared.
                if (m_tieBoxes[static_cast<size_t>(p)]->isChecked()) curve->removeMeanY();
                m_plots[static_cast<size_t>(p)]->addRenderable(curve, 1000);
            }
        }
    }
    // Runs without a line or a model too, so empty plots still get their title and axes. The
    // scaling follows the curves, since it depends on what has been added.
    for (Painter_CompositeWidget* plot : m_plots) {
        plot->setHorizontalAxisTitle(QStringLiteral("Distance along profile"));
        plot->setScaleMethod_1();
        plot->addOverlay(std::make_shared<PR_AxisLines>(true, false), 1);
        plot->mooz();
    }
}

}  // namespace Tarnwick
