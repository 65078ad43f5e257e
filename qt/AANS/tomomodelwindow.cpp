/*
 * Runs the map window of a model: it builds the tabs, plot and mouse handlers, fills the combos
 * and map layers, and answers signals from the merge. The construction methods are separate steps
 * that depend on each other, such as buildPlot before hookPlot. Control changes, polygon edits and
 * shared lines end in reload(), while addOverlays puts back the cursor, line, polygon and mouse
 * handlers. The model is not stored here but fetched through windowModel() where it is needed, and
 * it may be null.
 */
#include "qt/AANS/tomomodelwindow.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "qt/AANS/tomoanalysispanel.h"
#include "qt/AANS/tomopickqcwidget.h"
#include "qt/Database/geometrywidget_difference.h"
#include "qt/Database/histogram_boxwidget.h"
#include "qt/Database/model_columnwidget.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

TomoModelWindow::TomoModelWindow(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName,
                                 const Kind& kind)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_modelName(modelName), m_kind(kind)
{
}

TomoModelWindow::~TomoModelWindow() = default;

// ---- construction ----------------------------------------------------------------------------

void TomoModelWindow::addAnalysis(TomoAnalysisPanel* analysis)
{
    // Created before the two camera buttons because they connect to it. The window's shared
    // pointer keeps this receiver alive after the method returns.
    m_screenCapper = std::make_shared<ScreenCapper>(this);
    analysis->addSpacing(40);
    analysis->addPushButton(QStringLiteral("Reload all data"), 0, this, SLOT(reloadCombos()));
    analysis->addToolButton(QIcon(QStringLiteral(":Images/Camera.png")),
                            QStringLiteral("Screen capture - just copy to clipboard"), 0, m_screenCapper.get(),
                            SLOT(screenshot_justclip()));
    analysis->addToolButton(QIcon(QStringLiteral(":Images/66.png")),
                            QStringLiteral("Screen capture - save to disk and copy to clipboard"), 0,
                            m_screenCapper.get(), SLOT(screenshot()));
    addWidget(analysis, 0);
    connect(analysis, SIGNAL(dataModified()), this, SLOT(handleDataModified()));
}

void TomoModelWindow::addHistogramTab()
{
    // The tab widget must already exist. The histogram goes after the tabs added so far, and the
    // finished tab widget then takes the window's free height.
    m_histogram = new Histogram_BoxWidget(nullptr, true);
    m_tabs->addTab(m_histogram, QStringLiteral("Error histogram"));
    connect(m_histogram, SIGNAL(request_reload()), this, SLOT(handle_error_histogram_request()));
    connect(m_histogram, SIGNAL(request_kill_picks()), this, SLOT(handle_error_histogram_request_kill_picks()));
    // Connected after the tab is in place: a QTabWidget can emit currentChanged while tabs are
    // being added, and handleTabs should not run on a half-built window.
    connect(m_tabs, SIGNAL(currentChanged(int)), this, SLOT(handleTabs(int)));
    addWidget(m_tabs, 10);
}

void TomoModelWindow::connectMerge()
{
    // The merge is shared and can outlive this window. Because the window is the receiver, Qt
    // drops these connections when it is destroyed.
    Program_Merge* p = m_merge.get();
    connect(p, &Program_Merge::ipc_line, this, &TomoModelWindow::ipc_line);
    connect(p, &Program_Merge::signal_shot_moved, this, &TomoModelWindow::ipc_shotMoved);
    connect(p, &Program_Merge::signal_station_moved, this, &TomoModelWindow::ipc_stationMoved);
    connect(p, &Program_Merge::ipc_polygon_changed, this, &TomoModelWindow::ipc_polygon_changed);
    connect(p, &Program_Merge::signal_database_modified, this, &TomoModelWindow::reload);
}

void TomoModelWindow::hookPlot()
{
    // Needs the plot, the colour histogram and the difference widget, so it comes after all three
    // have been created. The plot and the histogram are linked both ways: the plot learns its
    // histogram box, and the histogram takes the plot's colour array.
    m_plot->m_plot->m_histogramBox = m_colorHistogram;
    m_colorHistogram->setColorArray(m_plot->m_colorArray);
    connect(m_plot, &Painter_CompositeWidget::update_text_box, this, &TomoModelWindow::handle_update_text_box);
    // Both sides of the difference start on this window's own model. The type is set first, then
    // the name, and handleModelList is called last, when both selections are in place.
    for (Model_ColumnWidget* column : {m_columnDifference->m_columnA, m_columnDifference->m_columnB}) {
        if (!column || !column->m_cmbModelType) continue;
        column->m_cmbModelType->setCurrentIndex(m_kind.modelType);
        column->m_listModel->selectText(QString::fromStdString(m_modelName));
        column->handleModelList();
    }
}

QSplitter* TomoModelWindow::startMapTab(QWidget* display)
{
    // The side tabs become pane 0 and the plot pane 1. A window that wants a third pane adds it to
    // the returned splitter before calling finishMapTab, which addresses panes by index.
    QWidget* history = buildHistoryTab();
    auto* splitter = new QSplitter(Qt::Horizontal);
    auto* sideTabs = new QTabWidget;
    sideTabs->addTab(Tools_Qt::scrollable(display), QStringLiteral("Display"));
    sideTabs->addTab(history, QStringLiteral("History"));
    splitter->addWidget(sideTabs);
    // Creates m_plot, which the next line puts into the splitter; a caller can use the plot only
    // after startMapTab returns.
    buildPlot();
    splitter->addWidget(m_plot);
    return splitter;
}

void TomoModelWindow::finishMapTab(QSplitter* splitter)
{
    // The side tabs keep their width when the window grows. The extra space goes to the other
    // panes, with far more weight on the map than on the pane beside it.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 10);
    splitter->setStretchFactor(2, 2);
}

void TomoModelWindow::buildPlot()
{
    m_plot = new Painter_CompositeWidget(nullptr, false, true, 1, 4);
    m_plot->setScaleMethod_0();
    // The cursor and the handlers are created once and kept for the life of the plot. Redraws add
    // the same objects again, so their connections survive, and so does the last click position
    // that reloadSelectionTables reads.
    m_cursor = std::make_shared<PR_CursorTrack>();
    m_uihMove = std::make_shared<MouseMoveUIH>();
    m_uihClick = std::make_shared<MouseClickUIH>();
    m_uihLine = std::make_shared<LineDragUIH>();
    m_uihPolygon = std::make_shared<PolyLineUIH>();
    m_uihPolygon->Closed = true;
    m_uihKey = std::make_shared<KeyClickUIH>();
    connect(m_uihMove.get(), &UIH::userEvent, this, &TomoModelWindow::handleUIH_MouseMove);
    connect(m_uihClick.get(), &UIH::userEvent, this, &TomoModelWindow::handleUIH_MouseClick);
    connect(m_uihLine.get(), &UIH::userEvent, this, &TomoModelWindow::handleUIH_LineDrag);
    connect(m_uihPolygon.get(), &UIH::userEvent, this, &TomoModelWindow::handleUIH_Polygon);
    connect(m_uihKey.get(), &UIH::userEvent, this, &TomoModelWindow::handleUIH_KeyClick);
}

void TomoModelWindow::addSelectionTabs(QTabWidget* tabs)
{
    Model_Base* model = windowModel();
    // A model must be loaded when the tabs are made; the tables are requested from it without a
    // test.
    m_shotSelection = new TableSelectionWidget(QStringLiteral("Left-click on map to select"));
    m_shotSelection->setTable(model->table_shot());
    m_stationSelection = new TableSelectionWidget(QStringLiteral("Left-click on map to select"));
    m_stationSelection->setTable(model->table_station());
    tabs->addTab(m_shotSelection, QStringLiteral("Shot"));
    tabs->addTab(m_stationSelection, QStringLiteral("Station"));
}

void TomoModelWindow::reloadSelectionTables()
{
    Model_Base* model = windowModel();
    // Also returns while the selection tabs have not been built, so a data reload may come before
    // addSelectionTabs.
    if (!model || !m_shotSelection || !m_stationSelection) return;
    m_shotSelection->setTable(model->table_shot());
    m_stationSelection->setTable(model->table_station());
    // The tabs now hold new tables, so the lookup is repeated at the last clicked map position. A
    // selection list without rows is left as it is.
    for (TableSelectionWidget* selection : {m_shotSelection, m_stationSelection})
        if (m_uihClick && selection->m_tableWidget->rowCount() > 0)
            selection->extractTable(m_uihClick->WorldX, m_uihClick->WorldY);
}

Painter_CompositeWidget* TomoModelWindow::newProfilePlot()
{
    // Made without a parent, so the caller must place it in a layout or another widget that takes
    // ownership.
    auto* plot = new Painter_CompositeWidget(nullptr, false, false, 9091, 4);
    plot->setVerticalAxisTitle(QStringLiteral("Elevation"));
    plot->setHorizontalAxisTitle(QStringLiteral("Velocity"));
    return plot;
}

void TomoModelWindow::addTrackRows(BoxLayoutWidget* panel, int margin)
{
    BoxLayoutWidget* row1 = panel->addHBoxLayoutWidget(0, margin, 3);
    // The two tracking boxes have no slot, so ticking them does not redraw the map. The shot and
    // station boxes below call reload() at once.
    m_chkTrackCursor = row1->addCheckBox(QStringLiteral("Track mouse cursor"), 0);
    m_chkTrackCursor->setChecked(true);
    m_chkTrackZoom = row1->addCheckBox(QStringLiteral("Track shared zoom"), 0);
    m_chkTrackZoom->setChecked(true);
    BoxLayoutWidget* row2 = panel->addHBoxLayoutWidget(0, margin, 3);
    m_chkShowShots = row2->addCheckBox(QStringLiteral("Show shots"), 0, this, SLOT(reload()));
    m_chkShowStations = row2->addCheckBox(QStringLiteral("Show stations"), 0, this, SLOT(reload()));
}

void TomoModelWindow::addPlotRows(GridLayoutHelpers* plot)
{
    m_radGeometry = plot->addRadioButton(QStringLiteral("Shots and stations"), 0, 1, this, SLOT(handleTypeChanged()));
    m_comboColumn = plot->addLabeledComboStringList(QStringLiteral("Select column"), 1, this, SLOT(reload()));
    m_lePixelSize =
        plot->addLabeledLineEdit(QStringLiteral("Pixel size"), QStringLiteral("3"), 2, this, SLOT(reload()));
    m_chkDecimate = plot->addCheckBox(QStringLiteral("Auto decimate large surveys"), 3, 1, this, SLOT(reload()));
    m_chkDecimate->setChecked(true);
    m_pbConvertToGrid = plot->addPushButton(QStringLiteral("Convert to grid"), 4, 1, this, SLOT(convertToGrid()));
    m_rad2D = plot->addRadioButton(QStringLiteral("2D array"), 5, 1, this, SLOT(handleTypeChanged()));
    // The slot is already connected here, so handleTypeChanged may run while the controls are
    // still being made; its guard on m_plot covers that.
    m_rad2D->setChecked(true);
    m_combo2D = plot->addLabeledComboStringList(QStringLiteral("Select 2D array"), 6, this, SLOT(reload()));
}

GridLayoutGroupBox* TomoModelWindow::addUserControls(BoxLayoutWidget* panel)
{
    GridLayoutGroupBox* user = panel->addGridLayoutGroupBox(QStringLiteral("User controls"), 0, 3, 3);
    user->addLabel(QStringLiteral("Select left mouse button"), 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_comboUIH = user->addComboBox(0, 1);
    // The order of these items is what loadBaseUIH goes by: index 0 is the line, 1 the polygon and
    // 2 neither of them. Change both places together.
    m_comboUIH->addItems(
        {QStringLiteral("Drag profile line"), QStringLiteral("Define polygon"), QStringLiteral("Select location")});
    m_comboUIH->setCurrentIndex(0);
    // Connected after the items and the starting index are set, so filling the combo does not call
    // handleComboUIH.
    connect(m_comboUIH, SIGNAL(currentIndexChanged(int)), this, SLOT(handleComboUIH(int)));
    return user;
}

QWidget* TomoModelWindow::buildHistoryTab()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutGroupBox* description = panel->addGridLayoutGroupBox(QStringLiteral("Model description"), 0, 3, 3);
    int row = 0;
    for (const auto& [label, text] : modelDescription())
        label_setText_black(description->addLabeledValue(QString::fromLatin1(label), QString(), row++), text);
    panel->addPushButton(QStringLiteral("Reload history"), 0, this, SLOT(reloadHistory()));
    // The list starts empty; its lines come from reloadHistory.
    m_historyList = new QListWidget;
    panel->addWidget(m_historyList, 10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    return panel;
}

// ---- the map plot ----------------------------------------------------------------------------

std::shared_ptr<PR_SimpleGrid> TomoModelWindow::gridPlot(ModelGrid& grid,
                                                         const std::shared_ptr<Array_Float_2D>& values)
{
    auto plot = std::make_shared<PR_SimpleGrid>();
    // The geometry comes from the grid and the values from the caller, so the array must have the
    // grid's node layout or it is drawn in the wrong place. One spacing serves both axes.
    plot->m_x0 = grid.originX();
    plot->m_y0 = grid.originY();
    plot->m_angle = grid.angle();
    plot->m_dx = plot->m_dy = grid.nodeSpacingH();
    plot->m_firstI = plot->m_firstJ = 0;
    plot->setValues(values);
    plot->m_mask = grid.array_bool(Hdr::RayPath_Coverage, false);
    return plot;
}

void TomoModelWindow::addMergeTables(Painter_CompositeWidget* plot, QCheckBox* shots, QCheckBox* stations,
                                     bool decimate)
{
    // These are the merge's tables, while addGeometry draws the model's own. Each is paired with
    // the box that switches it on.
    const std::pair<QCheckBox*, std::shared_ptr<const Table>> extras[] = {{shots, m_merge->shot_table()},
                                                                          {stations, m_merge->station_table()}};
    for (const auto& [box, table] : extras) {
        if (!box->isChecked() || !table) continue;
        auto layer = std::make_shared<PR_Table>(table);
        layer->m_thinOut = decimate;
        plot->addRenderable(layer, 1);
    }
}

void TomoModelWindow::addGeometry(const std::string& column, bool decimate)
{
    Model_Base* model = windowModel();
    // The symbol size is kept between 3 and 25 whatever is typed, so 40 is drawn as 25.
    const int size = Tools_Qt::readIntClamped(m_lePixelSize, 3, 3, 25);
    for (const std::shared_ptr<Table>& table : {model->table_station(), model->table_shot()}) {
        if (!table) continue;
        auto layer = std::make_shared<PR_Table>(table);
        // Both tables are coloured by the same column, which is why reloadSurveyCombos offers only
        // names common to the two.
        layer->m_colorByColumn = true;
        layer->m_colorColumn = column;
        layer->m_symbolSize = size;
        layer->m_thinOut = decimate;
        m_plot->addRenderable(layer, 0);
    }
}

void TomoModelWindow::addOverlays()
{
    m_plot->addOverlay(m_cursor, 0);
    if (m_line) {
        label_setText_blue(m_lblProfileLength, QString::asprintf("%f", m_line->length));
        auto lines = std::make_shared<PR_LineCollection>();
        lines->addLine(m_line);
        m_plot->addOverlay(lines, 0);
    } else {
        // Without a line the old length must go too, or the label would describe a line no longer
        // shown.
        m_lblProfileLength->clear();
    }
    std::shared_ptr<Polygon> polygon = m_merge->polygon();
    // A cleared polygon is an empty object and not null, so the area test is what keeps it off the
    // map.
    if (polygon && polygon->hasArea()) m_plot->addOverlay(std::make_shared<PR_Polygon>(polygon), 0);
    m_plot->mooz();
    // Done on each redraw, so the mouse mode follows the combo even when the plot has been
    // rebuilt.
    loadBaseUIH();
}

bool TomoModelWindow::reloadSurveyCombos()
{
    Model_Base* model = windowModel();
    if (!model) return false;
    // Takes the intersection of the shot and station columns: a column found in only one of the
    // two tables is not offered.
    m_comboColumn->setStrings(
        Tools_Qt::toStringList(Table::column_names_common(model->table_shot(), model->table_station())));
    m_combo2D->setStrings(Tools_Qt::toStringList(model->grid_names()));
    return true;
}

bool TomoModelWindow::reloadAllModelData()
{
    Model_Base* model = windowModel();
    if (!model) return false;
    // The order matters: the model is read and its outcome reported, the geometry is refreshed,
    // and only then are the selection tabs and combos filled from the new tables. True means that
    // there was a model, not that every part could be read.
    model->reload();
    modelReloadLanded(this, *model);
    model->geom_refresh();
    reloadSelectionTables();
    reloadCombos();
    return true;
}

// ---- slots -----------------------------------------------------------------------------------

void TomoModelWindow::reloadHistory()
{
    Model_Base* model = windowModel();
    if (!model || !m_historyList) return;
    // Emptied first, so pressing the button again does not list the lines twice.
    m_historyList->clear();
    for (const std::string& line : model->history()) m_historyList->addItem(QString::fromStdString(line));
}

void TomoModelWindow::handleTypeChanged()
{
    // Toggles that arrive before the plot or the model exists are ignored.
    if (!m_plot || !windowModel()) return;
    enableControls();
    reload();
}

void TomoModelWindow::convertToGrid()
{
    Model_Base* model = windowModel();
    if (!model) return;
    const std::string column = m_comboColumn->currentText().toStdString();
    std::cout << "DelayTimeMapWidget::convertToGrid " << column << std::endl;
    model->grid_CreateFromTables(column, -1e15f, 1e15f, m_kind.fillRadius);
    // The result of the save is reported, but the method goes on regardless, so the grid is
    // selected for display from memory even when it could not be stored.
    modelSaveLanded(this, *model, model->grids_save());
    // The combos must be refilled before the new grid can be selected, and it is looked up under
    // the column's name. The last step switches the map to 2D arrays and redraws.
    reloadCombos();
    m_combo2D->selectText(QString::fromStdString(column));
    m_rad2D->setChecked(true);
    reload();
}

void TomoModelWindow::clearPolygon()
{
    if (!m_merge) return;
    // An empty polygon replaces the stored one, so later readers of the merge still get an object.
    // It is saved before the others are told.
    polygonSaveLanded(this, *m_merge, m_merge->polygon_set(std::make_shared<Polygon>()));
    m_merge->notify_polygon_changed();
    reload();
}

void TomoModelWindow::handleComboUIH(int) { loadBaseUIH(); }

void TomoModelWindow::loadBaseUIH()
{
    if (!m_plot) return;
    // Starts from no handlers, so the line or polygon handler of the previous mode cannot stay
    // active beside the new one.
    m_plot->resetUIHs();
    const int mode = m_comboUIH->currentIndex();
    if (mode == 0)
        m_plot->addUIH(m_uihLine);
    else if (mode == 1)
        m_plot->addUIH(m_uihPolygon);
    // Both handlers are added in either case; the kind of window decides only which comes first.
    if (m_kind.keyFirst) {
        m_plot->addUIH(m_uihKey);
        m_plot->addUIH(m_uihClick);
    } else {
        m_plot->addUIH(m_uihClick);
        m_plot->addUIH(m_uihKey);
    }
    m_plot->addUIH(m_uihMove);
}

void TomoModelWindow::handle_update_text_box(double x, double y)
{
    Model_Base* model = windowModel();
    if (!m_grid || !m_grid->m_values || !model || !model->grid()) return;
    const ModelGrid& grid = *model->grid();
    const Array_Float_2D& values = *m_grid->m_values;
    // The offset from the origin is turned back by the grid's angle to get distances along the
    // grid's axes. With origin (100, 200), angle 0 and spacing 10, the point (127, 214) gives 27 /
    // 10 + 0.5 = 3.2 and 14 / 10 + 0.5 = 1.9, so i is 3 and j is 1. The half rounds to the nearest
    // node.
    const double c = std::cos(grid.angle()), s = std::sin(grid.angle());
    const double d = grid.nodeSpacingH();
    const double dx = x - grid.originX(), dy = y - grid.originY();
    auto node = [](double v, int32_t n) {
        // Written as a negated test so that NaN goes to node 0 together with zero and negative
        // values. The upper limit is applied before the cast, since a huge double does not fit an
        // int32_t: with 5 nodes, 9.7 gives 4. A point off the grid therefore shows the value of an
        // edge node.
        if (!(v > 0.0)) return 0;
        return static_cast<int32_t>(std::min<double>(v, std::max(n - 1, 0)));
    };
    const int32_t i = node((dx * c + dy * s) / d + 0.5, values.length1);
    const int32_t j = node((dy * c - dx * s) / d + 0.5, values.length2);
    m_plot->m_textBox->m_text = QString::asprintf("%f", static_cast<double>(m_grid->m_values->get(i, j)));
    m_plot->m_plot->update();
}

void TomoModelWindow::handle_error_histogram_request()
{
    // The histogram as the model's folder holds it now (a job may have
    // stored a new one): the model is opened again, every part checked.
    if (!reloadAllModelData()) return;
    // The model needs no test here, because reloadAllModelData returns true only when there is
    // one.
    std::shared_ptr<Array_I64_1D> histogram = windowModel()->histogram();
    // The widget gets a copy, so what it does with the histogram leaves the model's array alone. A
    // model without a histogram passes null.
    m_histogram->setHistogram(histogram ? histogram->clone() : nullptr);
}

void TomoModelWindow::handle_error_histogram_request_kill_picks() { handle_error_histogram_request(); }

void TomoModelWindow::ipc_line(double x1, double y1, double x2, double y2)
{
    // A new line object is made each time; the one held by the current overlay is not altered and
    // goes with the redraw.
    m_line = std::make_shared<Line>(x1, y1, x2, y2);
    reload();
}

void TomoModelWindow::ipc_polygon_changed(const std::string& merge)
{
    // The signal names the merge it concerns, and a change in another merge is ignored.
    if (!m_merge || merge != m_merge->mergeName()) return;
    // The polygon is read again before the redraw, because addOverlays draws the one the merge
    // holds.
    m_merge->polygon_load();
    reload();
}

void TomoModelWindow::ipc_shotMoved(int64_t id)
{
    std::cout << objectName().toStdString() << "::ipc_shotMoved  " << id << std::endl;
    // The id is only logged. The pick display, when there is one, reloads its current object
    // whichever shot moved.
    if (m_pickQC) m_pickQC->reload_current_object();
}

void TomoModelWindow::ipc_stationMoved(int64_t id)
{
    std::cout << objectName().toStdString() << "::ipc_stationMoved  " << id << std::endl;
    if (m_pickQC) m_pickQC->reload_current_object();
}

void TomoModelWindow::handleUIH_MouseClick(UIH*)
{
    // One click serves both tabs, so the shot and station lists describe the same map position.
    m_shotSelection->extractTable(m_uihClick->WorldX, m_uihClick->WorldY);
    m_stationSelection->extractTable(m_uihClick->WorldX, m_uihClick->WorldY);
}

void TomoModelWindow::handleUIH_KeyClick(UIH*)
{
    // Only this key asks for a local profile. It is taken at the map position the key event
    // carries, so no click is needed first.
    if (m_uihKey->Key == 83) profile_local(m_uihKey->WorldX, m_uihKey->WorldY);
}

void TomoModelWindow::handleUIH_Polygon(UIH*)
{
    // Events that arrive while the outline is still being drawn are passed over, and so is an
    // outline with too few points: with a minimum of 3, two points change nothing.
    if (m_uihPolygon->Picking || m_uihPolygon->Points.size() < m_kind.polygonMinPoints) return;
    // Saved before the notification, since a window that receives it loads the polygon again and
    // has to find the new one.
    polygonSaveLanded(this, *m_merge, m_merge->polygon_set(m_uihPolygon->polygon()));
    m_merge->notify_polygon_changed();
    reload();
}

}  // namespace Tarnwick
