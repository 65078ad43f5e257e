/*
 * Shows a grid of small maps that draw a model column, or the difference of two, at the shots and
 * stations of one merge. The display and its cells share one viewport, so a zoom in one cell moves
 * them all; the container places the cells and gives the viewport its pixel size. Each cell keeps
 * its own choice and builds private tables from the merge and the model's files, which its plot
 * layers then draw. Handlers that move the viewport clear m_valid, set the new window, call
 * computeTransform and then repaint the plots, since these are drawn through that transform.
 */
#include "qt/Refraction/modelgriddisplay.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/bounds.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/model_columnwidget.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/courierheighttable.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "qt/Refraction/modelgriddisplay";

// The whole pool of 25 cells is made at the start; the spin boxes only show and hide cells.
constexpr int kPoolColumns = 5;
constexpr int kPoolRows = 5;
// The least width of a viewport window in world units, so a single point or a flat drag does not
// give an empty range.
constexpr double kMinimumWidth = 0.0001;

// The model's table of the listed columns from `folder`. A folder that does
// not exist is not made: it is reported once per load ("Path not valid")
// and gives an empty table.
std::shared_ptr<Table> modelTable(const RootPath& folder, const std::string& tableName,
                                  const std::vector<std::string>& columns, bool& reported)
{
    // `reported` belongs to the caller, which passes it to both the shot and the station load, so
    // one choice gives at most one message.
    if (!folder.valid() || !VelmoraFileSystem::instance().dir_exists(folder)) {
        if (!reported) VELMORA_REPORT("Path not valid");
        reported = true;
        return std::make_shared<Table>(tableName, 0);
    }
    return TableFileManager(folder, tableName).column_list(columns);
}

// Single mode: the merge table's coordinates with the model's value column
// attached, rows matched by order.
std::shared_ptr<Table> singleTable(const std::shared_ptr<const Table>& mergeTable, const std::string& tableName,
                                   const GridCellSelection& value, bool& reported)
{
    if (!mergeTable) return nullptr;
    // A copy: the model's column is appended to it.
    auto table = mergeTable->subset({Hdr::Easting, Hdr::Northing})->buffer();
    auto model = modelTable(value.folder.child(tableName + "Table"), tableName,
                            {value.column}, reported);
    // The append relies on the model table listing its rows in the merge table's order; no ID is
    // compared here. With no column chosen the table keeps only its coordinates.
    if (!value.column.empty()) table->column_append(model->column(value.column));
    return table;
}

// Difference mode: the merge table's IDs and coordinates with A's value and
// "Difference" = A - B, B's value looked up by ID in B's own model table so
// that a point B lacks gets 0 (and no other row is shifted by it).
std::shared_ptr<Table> differenceTable(const std::shared_ptr<const Table>& mergeTable, const std::string& tableName,
                                       const GridCellSelection& a, const GridCellSelection& b, bool& reported)
{
    if (!mergeTable) return nullptr;
    const std::string idName = tableName + "ID";
    const std::string sub = tableName + "Table";
    auto result = mergeTable->subset({idName, Hdr::Easting, Hdr::Northing, a.column, b.column})->buffer();
    auto modelA =
        modelTable(a.folder.child(sub), tableName, {idName, a.column}, reported);
    auto modelB =
        modelTable(b.folder.child(sub), tableName, {idName, b.column}, reported);
    if (modelA->column_exists(a.column)) result->column_append(modelA->column(a.column));

    result->prepMapIDForLookup();
    // Without B's ID column no row can be matched, and the whole "Difference" column is written as
    // 0.
    const bool bMapped = modelB->column_exists(idName) && modelB->prepMapIDForLookup();
    const int32_t colID = result->column_add(idName, ColumnType::Int64);
    const int32_t colA = result->column_add(a.column, ColumnType::Double);
    const int32_t colDiff = result->column_add("Difference", ColumnType::Double);
    const int32_t colB = modelB->column_add(b.column, ColumnType::Double);
    const auto rows = static_cast<uint64_t>(result->row_count());
    // If A holds 12.5 and B holds 10.0 for ID 1007, the row gets 2.5; if B has no ID 1008, that
    // row gets 0. A 0 can therefore mean equal values or a point missing from B.
    for (uint64_t i = 0; i < rows; ++i) {
        double difference = 0.0;
        if (bMapped) {
            // m_mapID leads from an ID to B's row number, so the two tables may differ in length
            // and order.
            const auto found = modelB->m_mapID.find(result->getInt64(i, colID));
            if (found != modelB->m_mapID.end())
                difference = result->getDouble(i, colA) - modelB->getDouble(static_cast<uint64_t>(found->second), colB);
        }
        result->putDouble(i, colDiff, difference);
    }
    return result;
}

// The x and y ranges of the merge's shots and stations, killed rows
// included.
void mergeExtent(const std::shared_ptr<Program_Merge>& merge, Bounds& x, Bounds& y)
{
    x = Bounds();
    y = Bounds();
    if (!merge) return;
    for (const auto& table : {merge->shot_table(), merge->station_table()}) {
        if (!table || table->row_count() == 0) continue;
        if (table->column_exists(Hdr::Easting)) x.merge(table->column_range(Hdr::Easting, false));
        if (table->column_exists(Hdr::Northing)) y.merge(table->column_range(Hdr::Northing, false));
    }
}

}  // namespace

// ============================================================================
// GridCellWidget
// ============================================================================

GridCellWidget::GridCellWidget(const std::shared_ptr<Program_Merge>& merge,
                               const std::shared_ptr<Viewport2D>& viewport, int column, int row)
    : QWidget(nullptr), m_merge(merge), m_viewport(viewport), m_column(column), m_row(row)
{
    // Child widgets get `this` as parent and are deleted by Qt; the axis, cursor and colour
    // objects are held through shared pointers, as the painters refer to them as well.
    m_title = new ColorLabel(QStringLiteral("Please select either \"Single\" or \"Difference\""), this);
    m_btnSingle = new QPushButton(QStringLiteral("Single"), this);
    m_btnDifference = new QPushButton(QStringLiteral("Difference"), this);
    m_colorBar = new Painter_ColorArray_Widget(this);
    m_colorArray = std::make_shared<Painter_ColorArray>();
    // The colour bar and the plot use the same array, so an edit in the bar reaches the plot with
    // its next repaint.
    m_colorBar->m_colorArray = m_colorArray;
    m_hAxis = new Painter_HorizontalWidget(this, m_viewport);
    m_phi = std::make_shared<HorizontalAxisPHI>();
    m_hAxis->addRenderable(m_phi);
    m_hAxis->m_title = QStringLiteral("Easting");
    m_vAxis = new Painter_VerticalWidget(this, m_viewport);
    m_pvi = std::make_shared<VerticalAxisPVI>();
    m_vAxis->addRenderable(m_pvi);
    m_vAxis->m_title = QStringLiteral("Northing");
    m_plot = new Painter_Widget(this, m_viewport, m_colorArray);
    m_cursor = std::make_shared<PR_CursorTrack>();

    connect(m_btnSingle, SIGNAL(pressed()), this, SLOT(options_single()));
    connect(m_btnDifference, SIGNAL(pressed()), this, SLOT(options_diff()));
    connect(m_colorBar, SIGNAL(colorsModified(Painter_ColorArray_Widget*)), this,
            SLOT(handleColorScaleModified(Painter_ColorArray_Widget*)));
    connect(m_plot, SIGNAL(justPainted(Painter_Widget*)), this, SLOT(handleWidgetJustPainted(Painter_Widget*)));
    // The cell's tables are copies, so a change in the merge shows only after they are rebuilt.
    if (m_merge) {
        connect(m_merge.get(), &Program_Merge::signal_shot_moved, this, &GridCellWidget::handleMergeModified);
        connect(m_merge.get(), &Program_Merge::signal_station_moved, this, &GridCellWidget::handleMergeModified);
        connect(m_merge.get(), &Program_Merge::signal_database_modified, this, &GridCellWidget::handleMergeModified);
    }
    reload_plot();
}

GridCellWidget::~GridCellWidget() = default;

// Redraws the points as well as the overlay: the flag marks the plot's image as stale, whereas
// update() alone schedules a paint that can reuse it. handleMouseMove relies on that difference to
// move the cursor cheaply.
void GridCellWidget::repaintPlot()
{
    m_plot->m_image->m_needsRepaint = true;
    m_plot->update();
}

// Copies the dialog's choice into a plain value that outlives the dialog, so handleMergeModified
// can apply it again later.
GridCellSelection GridCellWidget::selectionOf(const Model_ColumnWidget& selector)
{
    GridCellSelection s;
    s.typeIndex = selector.modelTypeIndex();
    s.name = selector.modelName();
    s.folder = selector.modelFolder();
    s.column = selector.colorColumn();
    return s;
}

// Rebuilds the plot's layers from the tables already in memory and loads no model files, so it is
// enough when just a drawing setting such as m_decimate changes.
void GridCellWidget::reload_plot()
{
    m_plot->clearRenderables();
    m_plot->clearOverlays();
    auto add = [this](const std::shared_ptr<Table>& table, const std::string& colour) {
        if (!table) return;
        auto layer = std::make_shared<PR_Table>();
        layer->setTable(table);
        layer->m_xColumn = Hdr::Easting;
        layer->m_yColumn = Hdr::Northing;
        layer->m_colorColumn = colour;
        layer->m_colorByColumn = true;
        layer->m_symbolSize = m_symbolSize;
        layer->m_thinOut = m_decimate;
        m_plot->addRenderable(layer, 1000);
    };
    if (m_mode == ModeDifference) {
        add(m_diffShotTable, "Difference");
        add(m_diffStationTable, "Difference");
    } else if (m_mode == ModeSingle) {
        add(m_singleShotTable, m_single.column);
        add(m_singleStationTable, m_single.column);
    }
    // clearOverlays removed the cursor too, so it has to be added again whatever the mode.
    m_plot->addOverlay(m_cursor, 0);
    repaintPlot();
}

// Stores its arguments in the cell before loading, which lets handleMergeModified repeat the call.
// `value` may be m_single itself, so m_single must not be cleared or altered before the last use
// of `value`.
void GridCellWidget::applySingle(const GridCellSelection& value, bool shots, bool stations)
{
    m_singleShotTable.reset();
    m_singleStationTable.reset();
    m_mode = ModeSingle;
    m_single = value;
    m_single_model_path = value.folder;
    m_singleShots = shots;
    m_singleStations = stations;
    std::cout << "GridCellWidget::options_single() " << " m_single_model_path " << m_single_model_path.text() << std::endl;
    bool reported = false;
    if (m_merge && shots) m_singleShotTable = singleTable(m_merge->shot_table(), Hdr::Shot, value, reported);
    if (m_merge && stations)
        m_singleStationTable = singleTable(m_merge->station_table(), Hdr::Station, value, reported);
    label_setText_blue(m_title, QString::fromStdString(" " + value.name + " - " + value.column));
    reload_plot();
}

// Difference counterpart of applySingle, under the same rule: `a` and `b` may be m_diffA and
// m_diffB. The tables of the other mode stay in memory but are not drawn, as reload_plot goes by
// m_mode.
void GridCellWidget::applyDifference(const GridCellSelection& a, const GridCellSelection& b, bool shots,
                                     bool stations)
{
    m_diffShotTable.reset();
    m_diffStationTable.reset();
    m_mode = ModeDifference;
    m_diffA = a;
    m_diffB = b;
    m_diffShots = shots;
    m_diffStations = stations;
    bool reported = false;
    if (m_merge && shots) m_diffShotTable = differenceTable(m_merge->shot_table(), Hdr::Shot, a, b, reported);
    if (m_merge && stations)
        m_diffStationTable = differenceTable(m_merge->station_table(), Hdr::Station, a, b, reported);
    label_setText_blue(m_title, QString::fromStdString("(" + a.name + " - " + a.column + ") MINUS (" + b.name +
                                                       " - " + b.column + ")"));
    reload_plot();
}

// Runs the last choice again on the changed merge, loading the model's columns anew. A cell
// without a choice does nothing.
void GridCellWidget::handleMergeModified()
{
    if (m_mode == ModeSingle) applySingle(m_single, m_singleShots, m_singleStations);
    else if (m_mode == ModeDifference) applyDifference(m_diffA, m_diffB, m_diffShots, m_diffStations);
}

void GridCellWidget::options_single()
{
    auto* box = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* selector = new Model_ColumnWidget(m_merge, QStringLiteral("Select value"), 0);
    box->addWidget(selector, 0);
    box->addStretch(10);
    WidgetDialog dialog(this, QStringLiteral("Select model value"), box);
    dialog.exec();
    if (!dialog.m_accepted) return;
    applySingle(selectionOf(*selector), selector->usesShotTable(), selector->usesStationTable());
}

void GridCellWidget::options_diff()
{
    auto* box = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* first = new Model_ColumnWidget(m_merge, QStringLiteral("Select value"), 0);
    box->addWidget(first, 0);
    box->addSpacing(20);
    box->addLabel(QStringLiteral("Subtract this value from the above value:"));
    box->addSpacing(20);
    auto* second = new Model_ColumnWidget(m_merge, QStringLiteral("Select value"), 0);
    box->addWidget(second, 0);
    box->addStretch(10);
    WidgetDialog dialog(this, QStringLiteral("Model difference plot"), box);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // A difference needs both values, so a table is used only when both selectors include it:
    // shots and stations above but only stations below gives a station plot.
    applyDifference(selectionOf(*first), selectionOf(*second), first->usesShotTable() && second->usesShotTable(),
                    first->usesStationTable() && second->usesStationTable());
}

// Lays the cell out by hand: title and horizontal axis above the plot, vertical axis on its left,
// buttons and colour bar in a column on the right. For 600 by 400 pixels, buttons of 80 by 25, and
// axes 50 wide and 40 high, the plot gets 600 - 80 - 50 = 470 by 400 - 25 - 40 = 335.
void GridCellWidget::placeWidgets()
{
    const int W = width();
    const int H = height();
    const int hB = m_btnSingle->sizeHint().height();
    const int wB = m_btnDifference->sizeHint().width();
    const int hH = axisRoom().height();
    const int wV = axisRoom().width();
    m_plotWidth = W - wB - wV;
    m_plotHeight = H - hB - hH;
    // Too small to lay out: the children keep their old places, but the plot size is already
    // stored and may be negative, which placeCells allows for.
    if (m_plotWidth < 10 || m_plotHeight < 10) return;
    m_title->setGeometry(wV, 0, m_plotWidth, hB);
    m_hAxis->setGeometry(wV, hB, m_plotWidth, hH);
    m_hAxis->setVisible(m_showAxes);
    m_plot->setGeometry(wV, hB + hH, m_plotWidth, m_plotHeight);
    m_vAxis->setGeometry(0, hB + hH, wV, m_plotHeight);
    m_vAxis->setVisible(m_showAxes);
    m_btnSingle->setGeometry(W - wB, 0, wB, hB);
    m_btnDifference->setGeometry(W - wB, hB, wB, hB);
    m_colorBar->setGeometry(W - wB, 2 * hB, wB, H - 2 * hB);
}

// Without axes the room is zero in both directions and the plot takes it over. A text height of 24
// gives a height of 48 and a width of 58; small fonts fall back to 40 and 50.
QSize GridCellWidget::axisRoom() const
{
    if (!m_showAxes) return QSize(0, 0);
    const int hH = std::max(40, 2 * CourierHeightTable::instance().height());
    return QSize(std::max(50, hH + 10), hH);
}

QSize GridCellWidget::minimumSizeHint() const
{
    // A plot this large shows a few ticks between the axes' end labels.
    const QSize readablePlot(160, 120);
    const QSize axes = axisRoom();
    const int hB = m_btnSingle->sizeHint().height();
    const int wB = m_btnDifference->sizeHint().width();
    const int width = axes.width() + std::max(readablePlot.width(), m_title->minimumSizeHint().width()) + wB;
    // The left side stacks title, axis and plot, the right side two buttons and the colour bar.
    // With 25-pixel buttons and a 40-pixel axis that is 185 against 170; without axes it is 145
    // against 170, and the right side decides.
    const int height = std::max(hB + axes.height() + readablePlot.height(), 2 * hB + readablePlot.height());
    return QSize(width, height);
}

void GridCellWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(222, 222, 222));
}

void GridCellWidget::resizeEvent(QResizeEvent*) { placeWidgets(); }

void GridCellWidget::handleColorScaleModified(Painter_ColorArray_Widget*) { repaintPlot(); }

// The bar and the axes are redrawn after the plot, from the colour array and the viewport they
// share with it.
void GridCellWidget::handleWidgetJustPainted(Painter_Widget*)
{
    m_colorBar->update();
    m_hAxis->update();
    m_vAxis->update();
}

// ============================================================================
// GridCellWidgetContainer
// ============================================================================

GridCellWidgetContainer::GridCellWidgetContainer(const std::shared_ptr<Program_Merge>& merge,
                                                 const std::shared_ptr<Viewport2D>& viewport, int columns, int rows)
    : QWidget(nullptr), m_merge(merge), m_viewport(viewport), m_poolColumns(std::clamp(columns, 1, kPoolColumns)),
      m_poolRows(std::clamp(rows, 1, kPoolRows))
{
    // Row by row: cell() computes its index from this order.
    for (int r = 0; r < m_poolRows; ++r) {
        for (int c = 0; c < m_poolColumns; ++c) {
            auto* cell = new GridCellWidget(m_merge, m_viewport, c, r);
            // The container now owns the cell. Changing the parent also hides a widget, so
            // placeCells has to call show().
            cell->setParent(this);
            m_cells.push_back(cell);
        }
    }
    placeCells();
}

GridCellWidgetContainer::~GridCellWidgetContainer() = default;

GridCellWidget* GridCellWidgetContainer::cell(int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_poolColumns || row >= m_poolRows) return nullptr;
    // With five columns, column 2 of row 1 is entry 2 + 5 * 1 = 7.
    return m_cells[static_cast<size_t>(column + m_poolColumns * row)];
}

// Places the shown cells, hides the rest, then fits the shared viewport to the new plot size and
// repaints. The order matters: the cells' own layout yields the size that the viewport takes.
void GridCellWidgetContainer::placeCells()
{
    const int C = std::clamp(m_columnsShown, 1, m_poolColumns);
    const int R = std::clamp(m_rowsShown, 1, m_poolRows);
    // Ten pixels go around and between the cells. A width of 810 with two columns gives (810 - 20
    // - 10) / 2 = 390, so the cells start at 10 and 410 and end 10 before the edge.
    const int w = (width() - 10 * C - 10) / C;
    const int h = (height() - 10 * R - 10) / R;
    for (int c = 0; c < m_poolColumns; ++c) {
        for (int r = 0; r < m_poolRows; ++r) {
            GridCellWidget* item = cell(c, r);
            if (r < R && c < C) {
                item->setGeometry(10 + c * (w + 10), 10 + r * (h + 10), w, h);
                item->show();
            } else {
                item->hide();
            }
        }
    }
    // The first cell can speak for the others: it is among the shown ones, as C and R are at least
    // 1, and the shown cells have equal size. The floor of 5 covers a cell too small to be laid
    // out.
    if (m_viewport && !m_cells.empty()) {
        m_viewport->m_valid = false;
        m_viewport->setSize(std::max(m_cells.front()->m_plotWidth, 5), std::max(m_cells.front()->m_plotHeight, 5));
        m_viewport->computeTransform();
    }
    for (int c = 0; c < C; ++c)
        for (int r = 0; r < R; ++r) cell(c, r)->repaintPlot();
}

namespace {

// Columns by rows of cells of the given size with 10 pixels around and
// between them, as placeCells lays them out.
QSize gridSize(QSize cell, int columns, int rows)
{
    return QSize(columns * (cell.width() + 10) + 10, rows * (cell.height() + 10) + 10);
}

}  // namespace

QSize GridCellWidgetContainer::sizeHint() const
{
    if (m_cells.empty()) return QWidget::sizeHint();
    return gridSize(m_cells.front()->minimumSizeHint(), std::clamp(m_columnsShown, 1, m_poolColumns),
                    std::clamp(m_rowsShown, 1, m_poolRows));
}

// Counts at most two columns and two rows, so a grid of five by five does not force the window to
// the full size that sizeHint asks for.
QSize GridCellWidgetContainer::minimumSizeHint() const
{
    if (m_cells.empty()) return QWidget::minimumSizeHint();
    return gridSize(m_cells.front()->minimumSizeHint(), std::clamp(m_columnsShown, 1, std::min(2, m_poolColumns)),
                    std::clamp(m_rowsShown, 1, std::min(2, m_poolRows)));
}

void GridCellWidgetContainer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(64, 64, 64));
}

void GridCellWidgetContainer::resizeEvent(QResizeEvent*) { placeCells(); }

// ============================================================================
// ModelGridDisplay
// ============================================================================

ModelGridDisplay::ModelGridDisplay(const std::shared_ptr<Program_Merge>& merge)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_viewport(std::make_shared<Viewport2D>())
{
    setObjectName(QStringLiteral("ModelGridDisplay"));
    m_viewport->setScaleMethod(Viewport2D_EqualAspect);
    mergeExtent(m_merge, *m_viewport->m_boundsX, *m_viewport->m_boundsY);
    m_viewport->m_valid = false;
    m_viewport->setSize(200, 200);
    m_viewport->m_boundsX->expand(1);
    m_viewport->m_boundsY->expand(1);
    zoomToExtent();
    m_viewport->computeTransform();
    std::cout << "ModelGridDisplay::ModelGridDisplay  "
              << " m_viewport->boundsX() " << (m_viewport->m_boundsX->valid ? 1 : 0) << " m_viewport->boundsY() "
              << (m_viewport->m_boundsY->valid ? 1 : 0) << " m_viewport->transformValid() "
              << (m_viewport->transformValid() ? 1 : 0) << std::endl;

    // Made after the viewport is set up, because its constructor already runs placeCells, which
    // computes the transform.
    m_container = new GridCellWidgetContainer(m_merge, m_viewport, kPoolColumns, kPoolRows);

    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* grid = new GridLayoutWidget(3, 3);
    panel->addWidget(grid, 0);
    grid->addLabel(QStringLiteral("Number of rows"), 0, 0);
    m_spinRows = new QSpinBox;
    m_spinRows->setRange(1, kPoolRows);
    grid->addWidget(m_spinRows, 0, 1);
    grid->addLabel(QStringLiteral("Number of columns"), 1, 0);
    m_spinColumns = new QSpinBox;
    m_spinColumns->setRange(1, kPoolColumns);
    grid->addWidget(m_spinColumns, 1, 1);
    m_chkAxes = grid->addCheckBox(QStringLiteral("Show axes"), 2, 1, this, SLOT(handleCheckAxes()));
    m_chkDecimate = grid->addCheckBox(QStringLiteral("Auto decimate"), 3, 1, this, SLOT(handleAutoDecimate()));
    grid->addLabel(QStringLiteral(" "), 4, 1, Qt::AlignLeft | Qt::AlignVCenter);
    m_lblEasting = grid->addLabeledValue(QStringLiteral("Cursor easting"), QString(), 5);
    m_lblNorthing = grid->addLabeledValue(QStringLiteral("Cursor Northing"), QString(), 6);
    panel->addSpacing(30);
    panel->addLabel(QStringLiteral("Please read the following"), 0, Qt::AlignLeft);
    m_help = panel->addTextBrowser({QStringLiteral("Right-click and drag to zoom using a rectangle"),
                                    QStringLiteral("Right-click and release to unzoom"),
                                    QStringLiteral("Use the the mouse wheel to zoom"),
                                    QStringLiteral("Click the Esc key to select nearest shot and station")},
                                   10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    // Switched on after they are connected: clicked() only comes from the user.
    m_chkAxes->setChecked(true);
    m_chkDecimate->setChecked(true);

    addWidget(panel);
    addWidget(m_container);
    // The room the panel does not need goes to the cells.
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    // Set before the signals are connected, so the boxes do not trigger a layout of their own; the
    // direct call below does it once. handleSpin ignores its argument and reads both boxes.
    m_spinRows->setValue(2);
    m_spinColumns->setValue(2);
    connect(m_spinRows, SIGNAL(valueChanged(int)), this, SLOT(handleSpin(int)));
    connect(m_spinColumns, SIGNAL(valueChanged(int)), this, SLOT(handleSpin(int)));
    handleSpin(2);

    // One set of input handlers serves the plots of all cells. The slots need not know which cell
    // was used, as the cells share one viewport and thus the same world coordinates.
    m_keyClick = std::make_shared<KeyClickUIH>();
    m_wheel = std::make_shared<WheelViewportUIH>();
    m_mouseMove = std::make_shared<MouseMoveUIH>();
    m_zoomRect = std::make_shared<ZoomRectUIH>();
    connect(m_keyClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleKeyClick(UIH*)));
    connect(m_wheel.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleWheel(UIH*)));
    connect(m_mouseMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMouseMove(UIH*)));
    connect(m_zoomRect.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleZoomer(UIH*)));
    for (GridCellWidget* cell : m_container->m_cells) {
        cell->m_plot->addUIH(m_keyClick);
        cell->m_plot->addUIH(m_wheel);
        cell->m_plot->addUIH(m_mouseMove);
        cell->m_plot->addUIH(m_zoomRect);
    }
}

ModelGridDisplay::~ModelGridDisplay() = default;

// Sets the base range and the zoom window to the stored extent but leaves the transform invalid;
// the caller has to run computeTransform. If either axis has no valid range, nothing changes.
void ModelGridDisplay::zoomToExtent()
{
    const Bounds& x = *m_viewport->m_boundsX;
    const Bounds& y = *m_viewport->m_boundsY;
    if (!x.valid || !y.valid) return;
    const double x1 = std::max(x.max, x.min + kMinimumWidth);
    const double y1 = std::max(y.max, y.min + kMinimumWidth);
    m_viewport->m_valid = false;
    m_viewport->setBaseX(x.min, x1);
    m_viewport->setBaseY(y.min, y1);
    m_viewport->m_zoomed = true;
    m_viewport->m_zoomX0 = x.min;
    m_viewport->m_zoomX1 = x1;
    m_viewport->m_zoomY0 = y.min;
    m_viewport->m_zoomY1 = y1;
}

void ModelGridDisplay::repaintAllPlots()
{
    for (GridCellWidget* cell : m_container->m_cells) cell->repaintPlot();
}

// The layers take m_decimate when they are made, so they have to be rebuilt; a repaint would keep
// the old setting.
void ModelGridDisplay::handleAutoDecimate()
{
    const bool on = m_chkDecimate->isChecked();
    for (GridCellWidget* cell : m_container->m_cells) {
        cell->m_decimate = on;
        cell->reload_plot();
    }
}

void ModelGridDisplay::handleCheckAxes()
{
    const bool on = m_chkAxes->isChecked();
    for (GridCellWidget* cell : m_container->m_cells) {
        cell->m_showAxes = on;
        cell->placeWidgets();
    }
    m_container->updateGeometry();
}

// Finds the shot and the station nearest to the cursor and announces both through the merge's
// signals. closest_row leaves its result in the table's m_closestID; a missing table is announced
// as ID 0.
void ModelGridDisplay::handleKeyClick(UIH*)
{
    if (!m_viewport->transformValid() || !m_merge) return;
    if (m_keyClick->Key != Qt::Key_Escape) return;
    const double x = m_keyClick->WorldX;
    const double y = m_keyClick->WorldY;
    const std::string name = m_merge->mergeName();
    int64_t shot = 0;
    if (auto shots = m_merge->shot_table()) {
        shots->closest_row(x, y);
        shot = shots->m_closestID;
    }
    Q_EMIT m_merge->ipc_selectShot(name, shot);
    int64_t station = 0;
    if (auto stations = m_merge->station_table()) {
        stations->closest_row(x, y);
        station = stations->m_closestID;
    }
    Q_EMIT m_merge->ipc_selectStation(name, station);
}

// A press and release with hardly any motion counts as a click and returns to the full extent; a
// real drag zooms to its rectangle, whichever corner it started from.
void ModelGridDisplay::handleZoomer(UIH*)
{
    if (!m_viewport->transformValid()) return;
    if (m_zoomRect->smallMotion()) {
        zoomToExtent();
    } else {
        const double x0 = std::min(m_zoomRect->m_startWorldX, m_zoomRect->m_endWorldX);
        const double x1 = std::max(m_zoomRect->m_startWorldX, m_zoomRect->m_endWorldX);
        const double y0 = std::min(m_zoomRect->m_startWorldY, m_zoomRect->m_endWorldY);
        const double y1 = std::max(m_zoomRect->m_startWorldY, m_zoomRect->m_endWorldY);
        m_viewport->m_valid = false;
        m_viewport->m_zoomed = true;
        m_viewport->m_zoomX0 = x0;
        m_viewport->m_zoomX1 = std::max(x1, x0 + kMinimumWidth);
        m_viewport->m_zoomY0 = y0;
        m_viewport->m_zoomY1 = std::max(y1, y0 + kMinimumWidth);
    }
    m_viewport->computeTransform();
    repaintAllPlots();
}

void ModelGridDisplay::handleMouseMove(UIH*)
{
    if (!m_viewport->transformValid()) return;
    const double x = m_mouseMove->WorldX;
    const double y = m_mouseMove->WorldY;
    label_setText_blue(m_lblEasting, QString::fromStdString(int_to_text_grouped(static_cast<int64_t>(x))));
    label_setText_blue(m_lblNorthing, QString::fromStdString(int_to_text_grouped(static_cast<int64_t>(y))));
    // Marks the same position in every cell and on its axes. The plot gets update() without the
    // repaint flag, so a mouse move does not ask for its points to be drawn again.
    for (GridCellWidget* cell : m_container->m_cells) {
        cell->m_cursor->m_cursorX = x;
        cell->m_cursor->m_cursorY = y;
        cell->m_plot->update();
        cell->m_pvi->m_cursorValue = y;
        cell->m_phi->m_cursorValue = x;
        cell->m_vAxis->update();
        cell->m_hAxis->update();
    }
    Q_EMIT Messenger::instance().ipc_mouseMove_XY(x, y);
}

// Zooms about the last position that the mouse-move handler saw; the wheel handler is read only
// for its direction.
void ModelGridDisplay::handleWheel(UIH*)
{
    if (!m_viewport->transformValid()) return;
    const double cx = m_mouseMove->WorldX;
    const double cy = m_mouseMove->WorldY;
    const double x0 = m_viewport->viewXMin();
    const double x1 = m_viewport->viewXMax();
    const double y0 = m_viewport->viewYMin();
    const double y1 = m_viewport->viewYMax();
    // The factors are reciprocal, so one step in and one step out restore the width.
    const double factor = m_wheel->Delta >= 0 ? 0.85 : 1.0 / 0.85;
    const double width = x1 - x0;
    const double height = y1 - y0;
    const double newWidth = width * factor;
    const double newHeight = height * factor;
    // Keeps the point under the cursor in place. For a view from 0 to 1000 and the cursor at 250,
    // zooming in gives a width of 850 and a start of 250 - 0.25 * 850 = 37.5; the cursor is again
    // a quarter of the way across.
    const double nx0 = cx - (cx - x0) / width * newWidth;
    const double ny0 = cy - (cy - y0) / height * newHeight;
    m_viewport->m_valid = false;
    m_viewport->m_zoomed = true;
    m_viewport->m_zoomX0 = nx0;
    // Keeps repeated zooming in from ending at zero width, by which the next step would divide.
    m_viewport->m_zoomX1 = std::max(nx0 + kMinimumWidth, nx0 + newWidth);
    m_viewport->m_zoomY0 = ny0;
    m_viewport->m_zoomY1 = std::max(ny0 + kMinimumWidth, ny0 + newHeight);
    m_viewport->computeTransform();
    repaintAllPlots();
}

void ModelGridDisplay::handleSpin(int)
{
    m_container->m_rowsShown = std::max(1, std::min(kPoolRows, m_spinRows->value()));
    m_container->m_columnsShown = std::max(1, std::min(kPoolColumns, m_spinColumns->value()));
    m_container->updateGeometry();
    // Called directly, because the container may keep its size, and then no resizeEvent would
    // place the cells.
    m_container->placeCells();
}

}  // namespace Tarnwick
