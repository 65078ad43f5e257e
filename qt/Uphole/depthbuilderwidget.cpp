/*
 * Lets the user choose a processing grid, a model and a well directory, and shows them on a map
 * page and a wells page. Changes to the grid, the model or the layer boxes all end in reload_map,
 * which redraws the whole map from the current state. load_model fills m_merge, the source of the
 * shot and station tables, and m_model, the source of the surface. The well scan is separate: it
 * fills its own table and does not touch the map.
 */
#include "qt/Uphole/depthbuilderwidget.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/VNS/tomovns.h"
#include "data/WellLog/welllogmanager.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/processinggridimportwidget.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>

namespace Tarnwick {

DepthBuilderWidget::DepthBuilderWidget() : QSplitter(Qt::Horizontal), m_wellLogManager(std::make_shared<WellLogManager>())
{
    setObjectName("DepthBuilderWidget");

    // ---- controls --------------------------------------------------------------------
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_gridSelector = new ProcessingGridImportWidget("Processing grid selection");
    // The selector keeps the chosen grid itself; the slot just redraws, and reload_map reads
    // m_grid from the selector.
    connect(m_gridSelector, &ProcessingGridImportWidget::valueChanged, this, &DepthBuilderWidget::select_grid);
    left->addWidget(m_gridSelector, 0);
    left->addSpacing(30);
    m_modelSelector = new ModelGeometry_ColumnWidget("Select model", true);
    // Copied once, so that the button and the status line are placed relative to the same row.
    const int row = m_modelSelector->m_row;
    m_modelSelector->addPushButton("Load model", row, 1, this, SLOT(load_model()));
    m_lblModelStatus = m_modelSelector->addLabeledValue("Model status", "", row + 1);
    label_setText_red(m_lblModelStatus, "Model not loaded");
    connect(m_modelSelector, &ModelGeometry_ColumnWidget::selectionChanged, this, &DepthBuilderWidget::select_model);
    left->addWidget(m_modelSelector, 0);
    left->addSpacing(30);
    m_wellPath = new FileSelectorWidget("Well path", false);
    connect(m_wellPath, &FileSelectorWidget::valueChanged, this, &DepthBuilderWidget::handle_well_path);
    left->addWidget(m_wellPath, 0);
    left->addPushButton("Scan selected path and subdirectories for well log data", 0, this, SLOT(scan_well_path()));
    m_lblScan = left->addLabel("", 0, Qt::AlignCenter);
    left->addStretch(10);
    Tools_Qt::adjustFontSize(left, -1, true);

    // ---- map and wells -----------------------------------------------------------
    m_tabs = new QTabWidget;
    auto* mapPage = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* top = mapPage->addHBoxLayoutWidget(0, 3, 3);
    auto* layers = top->addVBoxLayoutWidget(0, 3, 3);
    // The four layer boxes share one slot: a click redraws the map from all of them instead of
    // switching a single layer.
    m_chkGrid = layers->addCheckBox("Grid", 0, this, SLOT(reload_map()));
    m_chkShots = layers->addCheckBox("Shots", 0, this, SLOT(reload_map()));
    m_chkStations = layers->addCheckBox("Stations", 0, this, SLOT(reload_map()));
    m_chkSurface = layers->addCheckBox("Surface", 0, this, SLOT(reload_map()));
    layers->addStretch(10);
    top->addSpacing(20);
    auto* readout = top->addVBoxLayoutWidget(0, 3, 3);
    m_lblPosition = readout->addLabel("", 0, Qt::AlignCenter);
    m_lblBin = readout->addLabel("", 0, Qt::AlignCenter);
    readout->addStretch(10);
    top->addStretch(10);
    m_map = new Painter_CompositeWidget(nullptr, false, true, 0, 0);
    m_map->m_showCursor = false;
    m_map->clearRenderables();
    m_map->setHorizontalAxisTitle("Easting");
    m_map->setVerticalAxisTitle("Northing");
    mapPage->addWidget(m_map, 10);
    // One handler lives as long as the widget and is connected once here; reload_map hands the
    // same object to the map each time.
    m_mouseMove = std::make_shared<MouseMoveUIH>();
    connect(m_mouseMove.get(), &UIH::userEvent, this, &DepthBuilderWidget::handleMouseMove);
    Tools_Qt::adjustFontSize(mapPage, -1, true);
    m_tabs->addTab(mapPage, "Map");

    auto* wellsPage = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_wellTable = new SimpleTableWidget;
    wellsPage->addWidget(m_wellTable, 10);
    Tools_Qt::adjustFontSize(wellsPage, -1, true);
    m_tabs->addTab(wellsPage, "Wells");

    addWidget(left);
    addWidget(m_tabs);
    // With factors 0 and 10, extra width goes to the tabs while the controls keep theirs.
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
}

DepthBuilderWidget::~DepthBuilderWidget() = default;

// Resets the general pointer together with the three typed ones, as they share one model and any
// one left set would keep it alive. m_merge stays, so the shots and stations can still be drawn.
void DepthBuilderWidget::forget_model()
{
    label_setText_red(m_lblModelStatus, "Model not loaded");
    m_model.reset();
    m_vnsModel.reset();
    m_aansModel.reset();
    m_dtModel.reset();
}

// Forgets the old model first, so every path that loads nothing leaves the red status and a null
// m_model. At most one of the typed pointers is set afterwards, and m_model points to the same
// object.
void DepthBuilderWidget::load_model()
{
    forget_model();
    const std::string root = m_modelSelector->m_listPath->currentText().toStdString();
    const std::string project = m_modelSelector->m_listProject->currentText().toStdString();
    const std::string name = m_modelSelector->m_listModel->currentText().toStdString();
    // An unusable project or model name ends the load before any project is opened, but the map is
    // still redrawn so that the old surface goes away.
    if (!path_name_valid(project) || !path_name_valid(name)) {
        reload_map();
        return;
    }
    // The project object is kept between loads and built again only when the selected project name
    // or root path differs from its own.
    if (!m_merge || m_merge->mergeName() != project || m_merge->projectPath() != root)
        m_merge = std::make_shared<Program_Merge>(project, VelmoraAppData::data_root(root), false, -9999);
    if (m_modelSelector->isAANS()) {
        // Existence is checked before the model is fetched, and the result is tested again before
        // the status turns blue, so a fetch that yields null still reads as not loaded. The other
        // two kinds follow the same pattern.
        if (m_merge->aans_exists(name)) {
            m_aansModel = m_merge->aans_get(name, false);
            m_model = m_aansModel;
            if (m_model) label_setText_blue(m_lblModelStatus, "AANS model loaded");
        }
    } else if (m_modelSelector->isVNS()) {
        if (m_merge->vns_exists(name)) {
            m_vnsModel = m_merge->vns_get(name, false);
            m_model = m_vnsModel;
            if (m_model) label_setText_blue(m_lblModelStatus, "VNS model loaded");
        }
    } else if (m_modelSelector->isDelayTime()) {
        if (m_merge->delayTime_exists(name)) {
            m_dtModel = m_merge->delayTime_get(name, false);
            m_model = m_dtModel;
            if (m_model) label_setText_blue(m_lblModelStatus, "Delay time model loaded");
        }
    }
    reload_map();
}

// A new selection drops the loaded model at once, so the status and the surface cannot belong to a
// model that is no longer selected. Loading the new one takes the "Load model" button.
void DepthBuilderWidget::select_model()
{
    forget_model();
    reload_map();
}

void DepthBuilderWidget::select_grid()
{
    reload_map();
}

// Rebuilds the map from nothing: the readouts and the plot are cleared, then each checked layer is
// added if its data is there. A layer without data is skipped silently, so this can be called at
// any time after construction.
void DepthBuilderWidget::reload_map()
{
    label_setText_black(m_lblPosition, "");
    label_setText_black(m_lblBin, "");
    m_map->clearPlot();

    // Remembers whether a surface was drawn, because the grid lines below depend on it.
    bool surface = false;
    if (m_chkSurface->isChecked() && m_model && m_model->grid()) {
        const std::shared_ptr<ModelGrid> grid = m_model->grid();
        auto pr = std::make_shared<PR_SimpleGrid>();
        pr->setValues(m_model->grid_get("Elevation"));
        // The surface is placed by the model's own grid, not by the selected processing grid. Both
        // steps take nodeSpacingH, so the cells are square.
        pr->m_x0 = grid->originX();
        pr->m_y0 = grid->originY();
        pr->m_angle = grid->angle();
        pr->m_dx = grid->nodeSpacingH();
        pr->m_dy = grid->nodeSpacingH();
        pr->m_ni = grid->nodeCountX();
        pr->m_nj = grid->nodeCountY();
        pr->m_mask = grid->array_bool("RayPath_Coverage", false);
        pr->m_thresholdOn = true;
        pr->m_threshold = 0.0001f;
        m_map->addRenderable(pr, 0);
        surface = true;
    }
    const std::shared_ptr<Grid3D> grid = m_gridSelector->m_grid;
    if (grid && grid->m_valid && m_chkGrid->isChecked()) {
        auto pr = std::make_shared<PR_Grid3D>(grid);
        pr->m_gridLines = true;
        // Over a surface the lines turn grey with an alpha of 50 out of 255, about 20 percent, so
        // that the colours beneath stay readable.
        if (surface) pr->m_gridLineColor = QColor(100, 100, 100, 50);
        m_map->addRenderable(pr, 1000);
        // The same object is also added as an overlay, so the grid is drawn over the other layers
        // as well.
        m_map->addOverlay(pr, 1000);
    }
    // Stations and shots come from the project, not the model, so they need m_merge but no loaded
    // model.
    if (m_chkStations->isChecked() && m_merge)
        m_map->addRenderable(std::make_shared<PR_Table>(m_merge->station_table()), 1000);
    if (m_chkShots->isChecked() && m_merge)
        m_map->addRenderable(std::make_shared<PR_Table>(m_merge->shot_table()), 1000);
    m_map->addUIH(m_mouseMove);
    m_map->setScaleMethod_0();
    m_map->mooz();
}

// Takes the position from m_mouseMove and ignores the argument. Without a valid processing grid
// neither label changes, not even the position.
void DepthBuilderWidget::handleMouseMove(UIH*)
{
    const std::shared_ptr<Grid3D> grid = m_gridSelector->m_grid;
    if (!grid || !grid->m_valid) return;
    const double x = m_mouseMove->WorldX, y = m_mouseMove->WorldY;
    // Converting a double that long long cannot hold is undefined, so values that are not finite
    // or reach 9e18 become 0. The 0.5 added by the caller turns truncation into rounding: 1234.6
    // becomes 1235.1 and shows as 1235.
    const auto whole = [](double v) {
        return std::isfinite(v) && std::fabs(v) < 9e18 ? static_cast<long long>(v) : 0LL;
    };
    label_setText_black(m_lblPosition, QString::number(whole(x + 0.5)) + "," + QString::number(whole(y + 0.5)));
    label_setText_black(m_lblBin, QString::number(grid->inline_index_of(x, y)) + "," +
                                      QString::number(grid->crossline_index_of(x, y)));
}

void DepthBuilderWidget::handle_well_path(QWidget*) {}

// setPath must run first, since Valid, Wells and Parsers are read as its results. The number in
// the label counts the parsers, not the rows of the table.
void DepthBuilderWidget::scan_well_path()
{
    m_wellLogManager->setPath(VelmoraAppData::root_path_of(m_wellPath->m_lePath->text().toStdString()));
    if (m_wellLogManager->Valid) {
        m_wellTable->setTable(m_wellLogManager->Wells, true, true);
        label_setText_blue(m_lblScan, QString::number(m_wellLogManager->Parsers.size()) + " valid LAS files");
        return;
    }
    label_setText_red(m_lblScan, "Well directory not valid");
    // An empty table replaces the old one, so wells from an earlier scan do not stay on show
    // beside the error.
    m_wellTable->setTable(std::make_shared<Table>("wells", 0), true, true);
}

void DepthBuilderWidget::load_well_coords() {}

}  // namespace Tarnwick
