/*
 * Builds the tabbed map of shots and stations with its histogram, and turns clicks, keys, drags
 * and project signals into selections, gathers, polygons and lines. Most changes funnel into
 * reloadColorCombo, which rebuilds the column list and calls reloadPlot; that refills the two
 * table layers, lays the overlays over them and ends in resetHandlers, so the handlers always
 * match the mouse action. A click runs from handleLeftClick through leftClick to loadOrderGather
 * or loadCmpGather, which leave their result in m_gather and the public selection fields before
 * mapClicked is emitted. The mouse-action combo is the one record of the current mode. The project
 * pointer may be null, and the code that uses it checks for this first.
 */
#include "qt/Refraction/refractionmapwidget.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Seismic/cmpsortmanager.h"
#include "data/Shared/damagedfiles.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/modelselectors.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <iostream>
#include <limits>

namespace Tarnwick {

RefractionMapWidget::RefractionMapWidget(const std::shared_ptr<Program_Merge>& merge,
                                         const std::shared_ptr<Model_Base>& model, bool modelChoice, bool tabsOnly,
                                         const std::string& gatherType)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_project(merge), m_gatherType(gatherType), m_model(model)
{
    create_all_widgets(modelChoice, tabsOnly);
}

// Differs from the five-argument constructor only by count: the third argument here is tabsOnly,
// not modelChoice, and the model chooser is never built. Two bools and a string select the other
// overload, so adding or dropping one bool in a call silently changes what the remaining one
// means.
RefractionMapWidget::RefractionMapWidget(const std::shared_ptr<Program_Merge>& merge,
                                         const std::shared_ptr<Model_Base>& model, bool tabsOnly,
                                         const std::string& gatherType)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_project(merge), m_gatherType(gatherType), m_model(model)
{
    create_all_widgets(false, tabsOnly);
}

RefractionMapWidget::~RefractionMapWidget() = default;

bool RefractionMapWidget::trace() const { return VelmoraAppData::instance().m_verbose; }

// ---- construction ---------------------------------------------------------------------------

void RefractionMapWidget::create_all_widgets(bool modelChoice, bool tabsOnly)
{
    setObjectName("RefractionMapWidget");
    if (trace()) std::cout << "RefractionMapWidget::create_all_widgets 1" << std::endl;
    // Holds back handleMouseCombo until the widgets and handlers it touches exist.
    m_constructing = true;
    m_firstColorLoad = true;
    m_forwardClicks = false;
    m_loadGatherOnClick = false;
    m_gatherFlag = false;
    m_gather = std::make_shared<Gather>();
    m_line = std::make_shared<Line>(0.0, 0.0, 0.0, 0.0);

    // The two layers are created once and refilled by each reloadPlot, so a pointer taken to them
    // stays good across reloads.
    m_shotLayer = std::make_shared<PR_Table>();
    m_stationLayer = std::make_shared<PR_Table>();
    m_shotLayer->m_colorByColumn = m_stationLayer->m_colorByColumn = true;

    // Map tab.
    m_tabs = new QTabWidget;
    auto* mapTab = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    BoxLayoutWidget* row = mapTab->addHBoxLayoutWidget(0, 3, 3);
    m_buttonRow = row;
    m_chkShots = row->addCheckBox("Shots", 0, this, SLOT(handleOptions()));
    m_chkStations = row->addCheckBox("Stations", 0, this, SLOT(handleOptions()));
    // The box of the gather type's own layer is ticked and locked, because leftClick searches with
    // that layer's m_drawn mask; the other layer stays optional.
    if (m_gatherType == "Shot") {
        m_chkShots->setChecked(true);
        m_chkShots->setEnabled(false);
    }
    if (m_gatherType == "Station") {
        m_chkStations->setChecked(true);
        m_chkStations->setEnabled(false);
    }
    m_colorCombo = row->addComboStringList(10, this, SLOT(reloadPlot()));
    m_leSize = row->addLineEdit("5", 0, this, SLOT(reloadPlot()));
    m_leSize->setMaximumWidth(40);
    m_plot = new Painter_CompositeWidget(nullptr, true, false, 1001, 4);
    m_cursorTrack = m_plot->m_cursorTrack;
    mapTab->addWidget(m_plot, 10);
    Tools_Qt::adjustFontSize(mapTab, -1, true);
    m_tabs->addTab(mapTab, "Map");

    // Options tab.
    auto* options = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* actionRow = options->addHBoxLayoutWidget(0, 0, 3);
    actionRow->addLabel("Mouse action:", 0, Qt::AlignCenter);
    m_mouseCombo = actionRow->addComboStringList(10);
    // Filled before the connection below is made, and m_cmpCombo, which handleMouseCombo uses,
    // does not exist yet at this point.
    reloadMouseCombo();
    connect(m_mouseCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &RefractionMapWidget::handleMouseCombo);
    m_chkDecimate = options->addCheckBox("Automatically decimate very large surveys", 0, this, SLOT(reloadPlot()));
    m_chkDecimate->setChecked(true);
    m_chkMouseMotion = options->addCheckBox("Display mouse motion on map", 0, this, SLOT(reloadPlot()));
    m_chkAxes = options->addCheckBox("Display horizontal and vertical axes", 0, this, SLOT(handle_axes()));
    m_chkAxes->setChecked(true);
    m_chkGridBoundary = options->addCheckBox("Display grid boundary", 0, this, SLOT(reloadPlot()));
    options->addPushButton("Clear project polygon", 0, this, SLOT(polygon_clear()));
    options->addSpacing(20);
    BoxLayoutWidget* cmpRow = options->addHBoxLayoutWidget(0, 0, 3);
    cmpRow->addLabel("CMP gather:", 0);
    m_cmpCombo = cmpRow->addComboStringList(10, this, SLOT(cmp_handle_combo()));
    // Enabled by handleMouseCombo only while the mouse action is the CMP one.
    m_cmpCombo->setEnabled(false);
    cmpRow->addPushButton("Reload", 0, this, SLOT(cmp_reload_combo()));
    // Once the chooser exists, currentModel asks it alone and m_model is no longer consulted.
    if (modelChoice) {
        options->addSpacing(20);
        m_modelSelection = new ModelSelectionWidget(m_project, new QHBoxLayout, "Use model", true);
        options->addWidget(m_modelSelection, 0);
        connect(m_modelSelection, &ModelSelectionWidget::selectionChanged, this,
                &RefractionMapWidget::reloadColorCombo);
    }
    options->addStretch(10);
    m_tabs->addTab(options, "Options");

    // Histogram.
    m_histogram = new Painter_ColorHistogram_BoxWidget();
    m_histogram->setMinimumHeight(250);
    m_histogram->setColorArray(m_plot->m_colorArray);
    m_plot->m_plot->m_histogramBox = m_histogram;
    if (tabsOnly) {
        m_tabs->addTab(m_histogram, "Histogram");
        addWidget(m_tabs, 10);
    } else {
        // The tab widget and the splitter take ownership of what is added to them, so nothing here
        // needs deleting. Stretch 10 against 0 gives extra width to the tabs and leaves the
        // histogram at its own width.
        auto* splitter = new QSplitter(Qt::Horizontal);
        splitter->addWidget(m_tabs);
        splitter->addWidget(m_histogram);
        splitter->setStretchFactor(0, 10);
        splitter->setStretchFactor(1, 0);
        addWidget(splitter, 10);
    }

    // Handlers.
    m_mouseClickUIH = std::make_shared<MouseClickUIH>();
    m_mouseMoveUIH = std::make_shared<MouseMoveUIH>();
    m_polyLineUIH = std::make_shared<PolyLineUIH>();
    m_lineDragUIH = std::make_shared<LineDragUIH>();
    m_keyClickUIH = std::make_shared<KeyClickUIH>();
    connect(m_mouseClickUIH.get(), &UIH::userEvent, this, &RefractionMapWidget::handleLeftClick);
    connect(m_mouseMoveUIH.get(), &UIH::userEvent, this, &RefractionMapWidget::handleMouseMove);
    connect(m_polyLineUIH.get(), &UIH::userEvent, this, &RefractionMapWidget::handlePolyLine);
    connect(m_lineDragUIH.get(), &UIH::userEvent, this, &RefractionMapWidget::handleLineDrag);
    connect(m_keyClickUIH.get(), &UIH::userEvent, this, &RefractionMapWidget::handleKeyClick);

    reloadColorCombo();
    if (m_project) {
        connect(m_project.get(), &Program_Merge::ipc_polygon_changed, this, &RefractionMapWidget::ipc_polygon_changed);
        connect(IPC_Receiver::instance(), &IPC_Receiver::ipc_mergeGeometryUpdated, this,
                &RefractionMapWidget::ipc_mergeGeometryUpdated);
    }
    m_constructing = false;
    // These signals lead to reloads and repaints of the whole map, so they are connected after the
    // first load has put everything in place.
    if (m_project) {
        Program_Merge* merge = m_project.get();
        connect(merge, &Program_Merge::signal_database_modified, this, &RefractionMapWidget::reloadColorCombo);
        connect(merge, &Program_Merge::signal_grid_modified, this, &RefractionMapWidget::handle_project_grid_changed);
        connect(merge, &Program_Merge::signal_shot_moved, this, &RefractionMapWidget::handle_shot_moved);
        connect(merge, &Program_Merge::signal_station_moved, this, &RefractionMapWidget::handle_station_moved);
        connect(merge, &Program_Merge::signal_paint_basemaps, this, &RefractionMapWidget::call_widget_draw);
    }
    // Lists the sorts but opens none yet: the combo starts on the select action, and
    // cmp_handle_combo opens a sort only in CMP mode.
    cmp_reload_combo();
    if (trace()) std::cout << "RefractionMapWidget::create_all_widgets success" << std::endl;
}

// ---- host operations ------------------------------------------------------------------------

std::shared_ptr<Gather> RefractionMapWidget::currentGather()
{
    // m_gather is null after a click that was only forwarded, so callers get an empty gather
    // instead of a null pointer. That substitute is not stored; whatever a caller puts into it is
    // not seen by the next call.
    return m_gather ? m_gather : std::make_shared<Gather>();
}

void RefractionMapWidget::setLoadGatherOnClick(bool load, bool flag)
{
    m_loadGatherOnClick = load;
    m_gatherFlag = flag;
}

void RefractionMapWidget::setColorSource(const std::shared_ptr<Model_Base>& model)
{
    m_model = model;
    reloadColorCombo();
}

void RefractionMapWidget::setGreyColorScale()
{
    m_plot->m_colorArray->setThreeColors(50, QColor(128, 128, 128), QColor(178, 178, 178), QColor(222, 222, 222));
}

void RefractionMapWidget::setDivergingColorScale()
{
    m_plot->m_colorArray->setThreeColors(51, QColor(255, 128, 128), QColor(128, 128, 128), QColor(128, 128, 255));
}

void RefractionMapWidget::addExtraOverlay(const std::shared_ptr<PRInterface>& overlay)
{
    if (overlay) m_extraOverlays.push_back(overlay);
}

void RefractionMapWidget::addExtraHandler(const std::shared_ptr<UIH>& handler)
{
    if (!handler) return;
    m_extraHandlers.push_back(handler);
    // Installs the new handler at once; later resets take it from m_extraHandlers again, since
    // each reset empties the plot's handler list first.
    resetHandlers();
}

void RefractionMapWidget::forceLineMode()
{
    // Index 2 is "Define line" in the order reloadMouseCombo adds the items, so the two must
    // change together. Qt emits no change signal if that index is already current, hence the
    // explicit resetHandlers below.
    m_mouseCombo->setCurrentIndex(2);
    m_mouseCombo->setEnabled(false);
    resetHandlers();
}

// The mode is found by comparing the combo's text with the m_text strings, so each string must
// stay identical to the item added from it. Changing one without refilling the combo makes its
// mode unreachable.
QString RefractionMapWidget::modeText() const { return m_mouseCombo->currentText(); }
bool RefractionMapWidget::selectMode() const { return modeText() == m_textSelect; }
bool RefractionMapWidget::cmpMode() const { return modeText() == m_textCmp; }

// ---- mouse actions and handlers -------------------------------------------------------------

void RefractionMapWidget::reloadMouseCombo()
{
    // Clearing and refilling move the current index, and each move would otherwise run
    // handleMouseCombo halfway through the refill.
    m_mouseCombo->blockSignals(true);
    m_mouseCombo->clear();
    m_textSelect = m_gatherType == "Shot" ? QStringLiteral("Select shot") : QStringLiteral("Select station");
    m_mouseCombo->addItems({m_textSelect, m_textPolygon, m_textLine, m_textCmp});
    m_mouseCombo->setCurrentIndex(0);
    m_mouseCombo->blockSignals(false);
}

void RefractionMapWidget::handleMouseCombo(int /*index*/)
{
    if (m_constructing) return;
    m_cmpCombo->setEnabled(cmpMode());
    reloadColorCombo();
    resetHandlers();
    // A sort is not opened while another mouse action is chosen, so entering CMP mode has to open
    // the one shown in the combo.
    if (cmpMode()) cmp_handle_combo();
    Q_EMIT mouseComboChanged();
}

// Runs after mode changes and at the end of every reloadPlot. Extra handlers go in ahead of the
// mode's own, and only one of line, polygon and click is installed at a time, so a drag cannot
// also count as a selection.
void RefractionMapWidget::resetHandlers()
{
    m_plot->resetUIHs();
    for (const auto& handler : m_extraHandlers) m_plot->addUIH(handler);
    // Both drawing handlers are reset whichever mode is current, so a shape begun in one mode does
    // not carry over into the next. A plot reload therefore also drops a shape that is still being
    // drawn.
    m_lineDragUIH->reset();
    m_polyLineUIH->reset();
    const QString mode = modeText();
    // The select and CMP actions share the click handler; leftClick tells them apart by mode.
    if (mode == m_textLine)
        m_plot->addUIH(m_lineDragUIH);
    else if (mode == m_textPolygon)
        m_plot->addUIH(m_polyLineUIH);
    else
        m_plot->addUIH(m_mouseClickUIH);
    m_plot->addUIH(m_mouseMoveUIH);
    m_plot->addUIH(m_keyClickUIH);
}

// ---- colours and the plot -------------------------------------------------------------------

std::shared_ptr<Model_Base> RefractionMapWidget::currentModel()
{
    if (m_modelSelection) return m_modelSelection->model();
    return m_model;
}

void RefractionMapWidget::currentTables(std::shared_ptr<const Table>& shots, std::shared_ptr<const Table>& stations)
{
    shots.reset();
    stations.reset();
    // A model takes precedence completely: if it has no shot or station table, that output stays
    // null and the project's table is not used in its place.
    if (std::shared_ptr<Model_Base> model = currentModel()) {
        shots = model->table_shot();
        stations = model->table_station();
    } else if (m_project) {
        shots = m_project->shot_table();
        stations = m_project->station_table();
    }
}

void RefractionMapWidget::handleOptions() { reloadColorCombo(); }

void RefractionMapWidget::handleProjectChanged() { reloadColorCombo(); }

void RefractionMapWidget::reloadColorCombo()
{
    std::shared_ptr<const Table> shots, stations;
    currentTables(shots, stations);
    std::vector<std::string> names;
    const bool withShots = m_chkShots->isChecked() && shots;
    const bool withStations = m_chkStations->isChecked() && stations;
    // With both layers shown, only columns found in both tables are offered, because one column
    // colours both. Stations with Elevation, Depth, Line and shots with Line, Elevation give
    // Elevation, Line.
    if (withShots && withStations) {
        // In station-table order (the common-names helper sorts).
        for (const std::string& name : stations->column_names())
            if (shots->column_exists(name)) names.push_back(name);
    } else if (withShots) {
        names = shots->column_names();
    } else if (withStations) {
        names = stations->column_names();
    }
    m_colorCombo->setStrings(Tools_Qt::toStringList(names));
    // The default column is chosen on the first load alone, so later reloads do not force the
    // user's choice back to it. The flag is used up even if that first list is empty.
    if (m_firstColorLoad) {
        m_colorCombo->selectText("Elevation");
        m_firstColorLoad = false;
    }
    reloadPlot();
}

// Rebuilds the base plot from the current boxes and tables. The order matters: the layers are set
// up first, then added, then the overlays, and only then the titles and the scale.
void RefractionMapWidget::reloadPlot()
{
    // Stays false while the renderables are incomplete, for code that reads this public flag.
    m_plotReady = false;
    m_plot->m_plot->clearRenderables();
    if (m_chkGridBoundary->isChecked() && m_project) {
        auto grid = std::make_shared<PR_ModelGrid>(m_project);
        grid->m_nodeLineColor = grid->m_cellLineColor = QColor(188, 188, 188);
        grid->m_nodeLines = grid->m_cellLines = true;
        m_plot->addRenderable(grid, 1000);
    }
    std::shared_ptr<const Table> shots, stations;
    currentTables(shots, stations);
    const std::string x = Hdr::Easting, y = Hdr::Northing;
    const std::string colour = m_colorCombo->currentText().toStdString();
    const int size = Tools_Qt::readIntClamped(m_leSize, 3, 3, 15);
    // Both layers are configured even if their box is off. The pairs hold copies of the shared
    // pointers, so the loop still changes the member layers themselves.
    for (auto [layer, table] : {std::pair{m_stationLayer, stations}, std::pair{m_shotLayer, shots}}) {
        layer->m_thinOut = m_chkDecimate->isChecked();
        layer->m_symbolSize = size;
        layer->m_colorByColumn = true;
        layer->m_color = QColor(200, 200, 200);
        // Without a table the layer keeps its former one, which is why the addRenderable calls
        // below test the table pointer as well as the box.
        if (table) layer->setTable(table);
        layer->m_xColumn = x;
        layer->m_yColumn = y;
        layer->m_colorColumn = colour;
        layer->m_showMoves = m_chkMouseMotion->isChecked();
    }
    if (m_chkStations->isChecked() && stations) m_plot->addRenderable(m_stationLayer, 0);
    if (m_chkShots->isChecked() && shots) m_plot->addRenderable(m_shotLayer, 0);
    // Comes after the loop because addTableOverlays asks the layers whether their columns are
    // valid. No refresh is wanted yet, as the titles and the scale are still to be set.
    reloadOverlays(false);
    m_plot->setHorizontalAxisTitle(QString::fromStdString(x));
    m_plot->setVerticalAxisTitle(QString::fromStdString(y));
    m_plot->setColorBarTitle(QString::fromStdString(colour));
    m_plotReady = true;
    m_plot->setScaleMethod_0();
    m_plot->mooz();
    resetHandlers();
}

void RefractionMapWidget::reloadOverlays(bool repaint)
{
    // Empties the composite's overlay set; the base layers belong to the inner plot, which
    // reloadPlot clears separately.
    m_plot->clearRenderables();
    for (const auto& overlay : m_extraOverlays) m_plot->addOverlay(overlay, 1000);
    addPolygonOverlay();
    addTableOverlays();
    if (repaint) m_plot->refresh();
}

void RefractionMapWidget::repaintBase()
{
    // The flags are cleared again right after the paint, so this depends on repaint() painting
    // before it returns. With a queued update() the layers would already be marked unmodified when
    // the paint came.
    for (const auto& layer : {m_shotLayer, m_stationLayer})
        if (layer) layer->pri_SetModified(true);
    m_plot->m_plot->m_image->m_needsRepaint = true;
    m_plot->m_plot->repaint();
    for (const auto& layer : {m_shotLayer, m_stationLayer})
        if (layer) layer->pri_SetModified(false);
}

void RefractionMapWidget::addPolygonOverlay()
{
    if (!m_project || !m_project->polygon_valid()) return;
    m_plot->addOverlay(std::make_shared<PR_Polygon>(m_project->polygon()), 0);
}

void RefractionMapWidget::addTableOverlays()
{
    if (!m_chkMouseMotion->isChecked()) return;
    if (m_chkStations->isChecked() && m_stationLayer->columnsValid()) m_plot->addOverlay(m_stationLayer, 0);
    if (m_chkShots->isChecked() && m_shotLayer->columnsValid()) m_plot->addOverlay(m_shotLayer, 0);
}

void RefractionMapWidget::forcePaint()
{
    m_plot->repaintPlot();
}

void RefractionMapWidget::call_widget_draw() { m_plot->m_plot->update(); }

void RefractionMapWidget::handle_project_grid_changed()
{
    // With the boundary hidden the grid is not among the renderables, so a changed grid needs no
    // repaint.
    if (m_chkGridBoundary->isChecked()) forcePaint();
}

void RefractionMapWidget::handle_axes()
{
    m_plot->m_showAxes = m_chkAxes->isChecked();
    m_plot->placeWidgets();
}

void RefractionMapWidget::load_time_widget() {}

void RefractionMapWidget::reloadUpholeCombo() {}

void RefractionMapWidget::reloadLocations()
{
    if (m_project) m_project->locations_load();
    reloadPlot();
}

// ---- selection ------------------------------------------------------------------------------

int32_t RefractionMapWidget::gridNode(double fractional)
{
    // Adding a half and truncating picks the nearest node for indices from zero up: 2.4 becomes
    // 2.9 and gives 2, 2.5 becomes 3.0 and gives 3. Truncation goes toward zero, so -0.7 becomes
    // -0.2 and gives 0.
    const double v = fractional + 0.5;
    // Tested before the clamp, since a NaN passes through this min and max unchanged and
    // converting it to an integer is undefined behaviour. The same holds for values beyond the
    // int32 range, hence the clamp ahead of the cast; both limits are exact in a double.
    if (std::isnan(v)) return -9999;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::trunc(std::min(std::max(v, lo), hi)));
}

void RefractionMapWidget::gridNodes(const ModelGrid& grid, double x, double y, int32_t& nodeX, int32_t& nodeY)
{
    double fx = 0.0, fy = 0.0;
    grid.fractional(x, y, fx, fy);
    nodeX = gridNode(fx);
    nodeY = gridNode(fy);
}

void RefractionMapWidget::handleLeftClick(UIH* /*sender*/)
{
    // The old gather goes before anything else is decided, so a host that receives a forwarded
    // click does not find the previous selection's gather.
    m_gather.reset();
    if (trace()) std::cout << "RefractionMapWidget::handleLeftClick" << std::endl;
    if (!m_mouseClickUIH->LeftButton || !m_project) return;
    if (m_forwardClicks) {
        Q_EMIT leftClickSignal(m_mouseClickUIH->WorldX, m_mouseClickUIH->WorldY);
        return;
    }
    leftClick(m_mouseClickUIH->WorldX, m_mouseClickUIH->WorldY);
    if (trace()) std::cout << "RefractionMapWidget::handleLeftClick success" << std::endl;
}

void RefractionMapWidget::leftClick(double x, double y)
{
    const bool tr = trace();
    if (tr) std::cout << "RefractionMapWidget::leftClick" << std::endl;
    m_selectedX = x;
    m_selectedY = y;
    // Set again only in select mode, so after a click in another mode reloadGather and the next
    // and prior moves do nothing.
    m_selectionMade = false;
    m_gather = std::make_shared<Gather>();
    if (!m_project) return;
    // The project grid node is kept up to date in every mode, separately from the CMP bin, which
    // is taken from the sort's own grid. Without a project grid the previous node stays.
    if (std::shared_ptr<ModelGrid> grid = m_project->model_grid()) gridNodes(*grid, x, y, m_gridNodeX, m_gridNodeY);

    if (cmpMode()) {
        if (!m_cmpSort) return;
        if (m_cmpSort->m_grid) gridNodes(*m_cmpSort->m_grid, x, y, m_cmpBinX, m_cmpBinY);
        loadCmpGather();
        if (m_gather && !m_forwardClicks) Q_EMIT mapClicked();
        return;
    }
    std::shared_ptr<Model_Base> model = currentModel();
    if (selectMode()) {
        m_selectionMade = true;
        const bool station = m_gatherType == "Station";
        std::shared_ptr<const Table> table;
        // The same choice between model and project as in currentTables, from which reloadPlot
        // fills the layers, so the m_drawn mask used below belongs to the rows of this table.
        if (model)
            table = station ? model->table_station() : model->table_shot();
        else
            table = station ? m_project->station_table() : m_project->shot_table();
        if (tr) std::cout << "RefractionMapWidget::leftClick table" << std::endl;
        if (!table) return;
        if (tr) std::cout << "RefractionMapWidget::leftClick table ok" << std::endl;
        table->closest_row_masked(x, y, (station ? m_stationLayer : m_shotLayer)->m_drawn);
        // The search leaves its result in the table's m_closest fields, so they are read before
        // anything else can search the same table. On a hit the selected position becomes that of
        // the point found, not that of the click.
        if (table->m_closestFound) {
            ClickSelectedID = table->m_closestID;
            m_selectedX = table->m_closestEasting;
            m_selectedY = table->m_closestNorthing;
            m_selectedLine = table->m_closestLineNumber;
            m_selectedPoint = table->m_closestPointNumber;
        } else {
            // A negative ID makes loadOrderGather return at once, which leaves the empty gather
            // made above.
            ClickSelectedID = -1;
        }
        loadOrderGather(false);
        if (tr) std::cout << "RefractionMapWidget::leftClick loadOrderGather" << std::endl;
    }
    if (model && m_gather) model->gather_update(m_gather, 0);
    if (m_gather && !m_forwardClicks) Q_EMIT mapClicked();
    if (tr) std::cout << "RefractionMapWidget::leftClick success" << std::endl;
}

// Loads the gather of ClickSelectedID into m_gather if loading on click is switched on, and
// otherwise just announces the selection. With emitSignal set, mapClicked goes out even when
// clicks are being forwarded or no gather resulted.
void RefractionMapWidget::loadOrderGather(bool emitSignal)
{
    if (ClickSelectedID < 0 || !m_project) return;
    const bool tr = trace();
    if (tr) std::cout << "RefractionMapWidget::loadOrderGather ClickSelectedID >= 0" << std::endl;
    if (m_loadGatherOnClick) {
        if (!m_gather) m_gather = std::make_shared<Gather>();
        // Works on the object that currentGather may already have handed out, so a host still
        // holding it sees its traces disappear.
        m_gather->clearTraces();
        if (m_dafWidget && m_dafWidget->m_chkOn->isChecked()) {
            const DigitalArrayFormingWidget::Options o = m_dafWidget->readOptions();
            // This path replaces m_gather with the returned pointer, while the plain one passes
            // the existing gather in to be filled; hence the null test further down.
            m_gather = m_project->gather_daf(ClickSelectedID, m_gatherType, o.numPrimary, o.numSecondary,
                                             o.maxDistance, o.moveout, o.lmoVelocity, o.minOffset, o.maxOffset,
                                             o.elevationResiduals, o.elevationVelocity, o.rms);
        } else {
            if (tr) std::cout << "RefractionMapWidget::loadOrderGather call m_project->gather" << std::endl;
            std::vector<std::string> names;
            m_project->gather(m_gather, ClickSelectedID, m_gatherType, m_gatherFlag, names, false);
            if (tr) std::cout << "RefractionMapWidget::loadOrderGather m_project->gather ok" << std::endl;
        }
        if (std::shared_ptr<Model_Base> model = currentModel(); model && m_gather) model->gather_update(m_gather, 0);
    }
    if (emitSignal || (m_gather && !m_forwardClicks)) Q_EMIT mapClicked();
}

void RefractionMapWidget::reloadGather(bool emitSignal)
{
    if (m_selectionMade) loadOrderGather(emitSignal);
}

// Takes 64 bits so that one step past the largest int32 ID cannot overflow: 2147483647 + 1 arrives
// whole and is clamped back to 2147483647.
void RefractionMapWidget::moveTo(int64_t candidate)
{
    if (!m_project) return;
    std::shared_ptr<const Table> table = m_gatherType == "Station" ? m_project->station_table() : m_project->shot_table();
    if (!table) return;
    const auto clamp32 = [](int64_t v) {
        return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, std::numeric_limits<int32_t>::min()),
                                                      std::numeric_limits<int32_t>::max()));
    };
    ClickSelectedID = clamp32(candidate);
    // The ID map is prepared only when a lookup misses, then searched again. An ID still unknown
    // is replaced by 1000: stepping on from a last ID of 1050 tries 1051 and lands on 1000. If
    // that is unknown too, no gather is loaded.
    if (table->m_mapID.find(ClickSelectedID) == table->m_mapID.end()) {
        table->prepMapIDForLookup();
        if (table->m_mapID.find(ClickSelectedID) == table->m_mapID.end()) ClickSelectedID = 1000;
    }
    if (table->m_mapID.find(ClickSelectedID) == table->m_mapID.end()) return;
    table->m_closestID = ClickSelectedID;
    loadOrderGather(false);
}

void RefractionMapWidget::moveToNextGather()
{
    if (!m_selectionMade || !selectMode()) return;
    moveTo(static_cast<int64_t>(ClickSelectedID) + 1);
}

void RefractionMapWidget::moveToPriorGather()
{
    if (!m_selectionMade || !selectMode()) return;
    moveTo(static_cast<int64_t>(ClickSelectedID) - 1);
}

void RefractionMapWidget::moveToID(int id)
{
    m_selectionMade = false;
    if (!selectMode()) return;
    // Set before the move so that next and prior can continue from this ID without a click.
    m_selectionMade = true;
    moveTo(id);
}

// ---- CMP gathers ----------------------------------------------------------------------------

void RefractionMapWidget::cmp_reload_combo()
{
    m_cmpCombo->setStrings(m_project ? Tools_Qt::toStringList(m_project->cmpSort_list()) : QStringList());
    cmp_handle_combo();
}

void RefractionMapWidget::cmp_handle_combo()
{
    // The open sort is dropped first, so a sort taken from an earlier list or choice is not kept
    // when the conditions below fail.
    m_cmpSort.reset();
    if (!m_project || !cmpMode() || m_cmpCombo->count() == 0) return;
    m_cmpSort = m_project->cmpSort_get(m_cmpCombo->currentText().toStdString());
    cmp_refuse_damaged();
}

void RefractionMapWidget::cmp_refuse_damaged()
{
    // A damaged sort shows nothing rather than empty bins, told once.
    if (!m_cmpSort || m_cmpSort->whole()) return;
    // The text is fetched before the reset, which may destroy the sort. Dropping the sort ahead of
    // the message means that code running while the message is up finds none open.
    const std::string why = m_cmpSort->damage_text();
    m_cmpSort.reset();
    if (DamagedFiles::instance().note(why))
        AskUser::instance().critical(this, QStringLiteral("Cannot open CMP sort"), QString::fromStdString(why));
}

void RefractionMapWidget::loadCmpGather()
{
    if (!cmpMode() || !m_cmpSort || !m_project) return;
    // An empty gather stands in from the start, so a bin for which the sort returns nothing shows
    // as empty instead of keeping the previous bin's traces.
    m_gather = std::make_shared<Gather>();
    m_project->trace_tables_mark_changed();
    std::shared_ptr<Gather> g = m_cmpSort->gather(m_cmpBinX, m_cmpBinY);
    // Damage may come to light only while the traces are read, so the sort is checked again after
    // the read, although cmp_handle_combo already checked it on opening.
    if (!m_cmpSort->whole()) {
        cmp_refuse_damaged();
        return;
    }
    if (g) {
        m_project->gather_plane(g, true);
        m_gather = g;
    }
    if (std::shared_ptr<Model_Base> model = currentModel(); model && m_gather) model->gather_update(m_gather, 0);
    if (m_gather) Q_EMIT mapClicked();
}

void RefractionMapWidget::moveCmpBin(int32_t dx, int32_t dy)
{
    if (!cmpMode() || !m_cmpSort) return;
    m_cmpBinX += dx;
    m_cmpBinY += dy;
    loadCmpGather();
}

// ---- keys, polygon and line -----------------------------------------------------------------

void RefractionMapWidget::handleKeyClick(UIH* /*sender*/)
{
    std::cout << "RefractionMapWidget::handleKeyClick " << " m_keyClickUIH->ShiftPressed "
              << (m_keyClickUIH->ShiftPressed ? 1 : 0) << std::endl;
    const int key = m_keyClickUIH->Key;
    // Works in every mode, unlike the arrow keys below, which move the CMP bin: from bin (10, 4),
    // Left then Up gives (9, 4) and then (9, 5).
    if (key == Qt::Key_4) {
        std::cout << "RefractionMapWidget::handleKeyClick " << " m_keyClickUIH->Key Key_4 " << std::endl;
        if (m_project) {
            polygonSaveLanded(this, *m_project, m_project->polygon_from_geometry());
            m_project->notify_polygon_changed();
        }
        return;
    }
    if (!cmpMode()) return;
    if (key == Qt::Key_Left) moveCmpBin(-1, 0);
    else if (key == Qt::Key_Right) moveCmpBin(1, 0);
    else if (key == Qt::Key_Up) moveCmpBin(0, 1);
    else if (key == Qt::Key_Down) moveCmpBin(0, -1);
}

void RefractionMapWidget::handleMouseMove(UIH* /*sender*/)
{
    if (!m_mouseMoveUIH || !m_project) return;
    Q_EMIT mouseMoveSignal(m_mouseMoveUIH->WorldX, m_mouseMoveUIH->WorldY);
}

void RefractionMapWidget::handlePolyLine(UIH* /*sender*/)
{
    if (!m_project || m_polyLineUIH->EventCode < 1000) return;
    // The polygon is taken before Points is cleared. Clearing comes ahead of the size test, so an
    // outline of fewer than three points is discarded and does not run into the next one.
    std::shared_ptr<Polygon> polygon = m_polyLineUIH->polygon();
    m_polyLineUIH->Points.clear();
    if (!polygon || polygon->pointCount() < 3) return;
    polygonSaveLanded(this, *m_project, m_project->polygon_set(polygon));
    m_project->notify_polygon_changed();
}

void RefractionMapWidget::polygon_clear()
{
    if (!m_project) return;
    // A null polygon means none; after it, addPolygonOverlay relies on polygon_valid() to add
    // nothing.
    polygonSaveLanded(this, *m_project, m_project->polygon_set(nullptr));
    m_project->notify_polygon_changed();
    reloadPlot();
}

void RefractionMapWidget::handleLineDrag(UIH* /*sender*/)
{
    // Only a finished drag of 12 pixels or more defines a line.
    if (m_lineDragUIH->Dragging || m_lineDragUIH->Click) return;
    // Replaced before the signal, since hosts read m_line from their lineDefined slot.
    m_line = m_lineDragUIH->segment();
    Q_EMIT lineDefined();
}

// ---- merge messages -------------------------------------------------------------------------

void RefractionMapWidget::ipc_polygon_changed(const std::string& merge)
{
    // The message carries a merge name and may concern another merge, which this map ignores.
    if (!m_project || merge != m_project->mergeName()) return;
    // Loaded before the redraw, because addPolygonOverlay draws the polygon the project holds in
    // memory.
    m_project->polygon_load();
    reloadPlot();
}

void RefractionMapWidget::ipc_mergeGeometryUpdated(const std::string& merge)
{
    if (!m_project || merge != m_project->mergeName()) return;
    ipc_log() << "RefractionMapWidget::ipc_mergeGeometryUpdated" << std::endl;
    reloadPlot();
}

void RefractionMapWidget::handle_shot_moved(int64_t id)
{
    if (id == ClickSelectedID) {
        loadOrderGather(false);
        if (std::shared_ptr<Model_Base> model = currentModel(); model && m_gather) model->gather_update(m_gather, 0);
        if (m_gather && !m_forwardClicks) Q_EMIT mapClicked();
    }
    // Outside the test above, since any moved point changes the map, whether or not it is the
    // selected one.
    forcePaint();
}

void RefractionMapWidget::handle_station_moved(int64_t id) { handle_shot_moved(id); }

}  // namespace Tarnwick
