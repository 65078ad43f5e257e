/*
 * Shows up to six binnings of pick time against offset side by side, with their polygons on a
 * basemap and their velocity-depth profiles in a strip. Choosing a name in a cell reads that file
 * into the cell's own PVO_Binning, and the cell's `bin_changed` signal then makes the window
 * rebuild the polygons and, from there, the profiles. All cells share one viewport and one cursor
 * object, so a zoom or mouse move in one shows in the others. A window builds its controls,
 * handlers and cells first and calls `finishWindow` last, which lifts `m_loading` and starts the
 * reloads.
 */
#include "qt/Refraction/picktimevsoffsetwidget.h"

#include "data/Job/Import/pvo_job.h"
#include "data/Job/joboptions.h"
#include "data/Refraction/pvo_gridded_collection.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/damagedfiles.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/polygon.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/courierheighttable.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/polygonpickerlimitwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/mergejobs.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "qt/Refraction/picktimevsoffsetwidget";
// Shown over the velocity profiles while no shown cell has a binning.
const char* kProfilesNote = "Choose a cell to see its velocity and depth";
}  // namespace

// ---- binning file ------------------------------------------------------------------------------

bool PVO_Binning::read(const RootPath& at)
{
    *this = PVO_Binning();
    // The object has just been reset, so every early return leaves an empty binning. A missing,
    // short or foreign file returns false without the damaged mark; only a file that fails beyond
    // its magic and version gets it.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string& path = at.text();
    if (!fs.file_exists(at)) return false;
    std::shared_ptr<Buffer> b = fs.buffer_read_file(at);
    if (!b || b->remaining() < 8) return false;
    // These two reads take the 8 bytes checked above, the magic first and then the version.
    if (b->getInt32() != PVO_Job::kMagic || b->getInt32() != PVO_Job::kVersion) return false;
    // These very bytes were found damaged before (by this cell or another):
    // the parts are not read again, so that nothing reports them again.
    if (DamagedFiles::instance().known(path, *b)) {
        // Set although nothing is reported this time, because the cell uses this flag to tell a
        // damaged file from an absent one.
        damaged = true;
        return false;
    }
    // Every part is checked against the bytes left before it is read, so
    // that only this reader (or the grid's) reports. A damaged file leaves
    // the binning empty; it is reported the first time it is read with these
    // bytes.
    auto fail = [&](bool report) {
        *this = PVO_Binning();
        // Has to follow the reset, which would overwrite it. In the condition below `note` stands
        // first, so the bytes are remembered even when `report` is false.
        damaged = true;
        if (DamagedFiles::instance().note(path, *b) && report) VELMORA_REPORT("Damaged binning file " + path);
        return false;
    };
    bool ok = false;
    std::shared_ptr<DataStore> r = DataStore::read_untrusted(b, ok);
    if (!ok || !r) return fail(true);
    if (!pvo_grid_record_fits(*b)) return fail(true);
    counts = std::make_shared<Array_Double_2D>(b);
    if (!pvo_grid_record_fits(*b)) return fail(true);
    fold = std::make_shared<Array_Double_2D>(b);
    // The magic is read at the current position without moving it, so `deserialize` still starts
    // at the beginning of the grid.
    if (b->remaining() < 8 || b->getInt32At(b->position()) != ModelGrid::kMagic) return fail(true);
    grid = std::make_shared<ModelGrid>();
    if (!grid->deserialize(b)) return fail(false);  // reported by the grid
    if (b->remaining() < 12 || b->getInt32At(b->position()) != Polygon::kMagic ||
        b->getInt32At(b->position() + 4) != Polygon::kVersion)
        return fail(true);
    // The count sits after the polygon's magic and version, 12 header bytes in all, and each
    // vertex takes 16 more. With 172 bytes left, (172 - 12) / 16 allows at most 10 vertices, so a
    // count of 11 is refused before the polygon is built.
    const int32_t vertices = b->getInt32At(b->position() + 8);
    if (vertices < 0 || static_cast<uint64_t>(vertices) > (b->remaining() - 12) / 16) return fail(true);
    polygon = std::make_shared<Polygon>(b);
    if (!pvo_point_vector_fits(*b)) return fail(true);
    b->getPointVector(velocity);
    if (!pvo_point_vector_fits(*b)) return fail(true);
    b->getPointVector(modelCurve);
    // The settings are taken over last, once every part has been read. Polygon and curves are
    // filled even if `polygonUsed` turns out false, so users of the polygon must test that flag.
    record = r;
    pick = r->value_get("Pick", "Error");
    // The lower limit of 1 keeps both bin sizes positive, which matters because the cell uses them
    // as the spacing of the counts image.
    offsetBin = r->value_get_double_clamped("OffsetBin", 25.0, 1.0, 2000.0);
    timeBin = r->value_get_double_clamped("TimeBin", 5.0, 1.0, 2000.0);
    polygonUsed = r->value_get_bool("PolygonUsed", false);
    return true;
}

// Describes the straight line through two points of the plot by its velocity and delay. The text
// is empty when the line is too short or runs the wrong way, and callers take empty text to mean
// that there is no event.
std::string pvo_linear_event_text(double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    // Negated comparisons also turn away NaN. A line drawn towards smaller offset or earlier time
    // has a negative difference and is refused too, and the division below can rely on `dy` being
    // at least 5.
    if (!(dx >= 100.0) || !(dy >= 5.0)) return {};
    // Times are in milliseconds, hence the 1000. From (1000, 600) to (3000, 1600) the differences
    // are 2000 and 1000, which gives 2000 * 1000 / 1000 = 2000 per second.
    const double v = dx * 1000.0 / dy;
    // Half of the line's time at zero offset. For the same line, 1000 / 2000 of a second is 500 ms
    // of moveout at the first point, so (600 - 500) * 0.5 = 50 and the text reads "V=2000  DT=50".
    const double dt = (y1 - x1 * 1000.0 / v) * 0.5;
    auto whole = [](double value) {
        // Cuts the fraction instead of rounding, so 1999.9 shows as 1999. The clamp comes before
        // the cast because converting a double outside the range of long long is undefined.
        return std::to_string(static_cast<long long>(std::clamp(std::trunc(value), -9.0e15, 9.0e15)));
    };
    return "V=" + whole(v) + "  DT=" + whole(dt);
}

// ---- shared pieces -----------------------------------------------------------------------------

void pvo_set_window(Viewport2D& viewport, double maxOffset, double maxTime)
{
    // These are references to the viewport's own bounds, so the assignments below change the
    // viewport itself.
    Bounds& x = *viewport.boundsX();
    Bounds& y = *viewport.boundsY();
    x.valid = y.valid = true;
    x.min = y.min = 0.0;
    x.max = maxOffset;
    y.max = maxTime;
    x.expand(1.0);
    y.expand(1.0);
    // The base window is taken from the bounds after `expand`, and its far edge is held at least
    // 0.0001 beyond the near one so that neither axis can have zero length.
    viewport.setBaseX(x.min, std::max(x.max, x.min + 0.0001));
    viewport.setBaseY(y.min, std::max(y.max, y.min + 0.0001));
    viewport.computeTransform();
}

// Applies a zoom drag to the viewport shared by the cells. It returns false and changes nothing
// while the viewport has no valid transform, which tells the caller that no redraw is needed.
bool pvo_apply_zoom(Viewport2D& viewport, const ZoomRectUIH& z)
{
    if (!viewport.transformValid()) return false;
    // A drag too small to form a rectangle is taken as the wish to return to the full window.
    if (z.smallMotion()) {
        viewport.unzoom();
    } else {
        // The drag may go in any direction, so the corners are sorted: from x = 4000 back to x =
        // 1500 still zooms to 1500 through 4000.
        const double x0 = std::min(z.m_startWorldX, z.m_endWorldX);
        const double x1 = std::max(z.m_startWorldX, z.m_endWorldX);
        const double y0 = std::min(z.m_startWorldY, z.m_endWorldY);
        const double y1 = std::max(z.m_startWorldY, z.m_endWorldY);
        viewport.m_zoomed = true;
        viewport.m_zoomX0 = x0;
        viewport.m_zoomX1 = std::max(x1, x0 + 0.0001);
        viewport.m_zoomY0 = y0;
        viewport.m_zoomY1 = std::max(y1, y0 + 0.0001);
    }
    // The transform still belongs to the previous window, so it is marked invalid before it is
    // computed again.
    viewport.m_valid = false;
    viewport.computeTransform();
    return true;
}

void pvo_polygon_picked(Program_Merge* merge, PolyLineUIH& picker)
{
    // While `Picking` is set the user is still adding vertices, and the polygon must not reach the
    // merge yet.
    if (!merge || picker.Picking) return;
    std::shared_ptr<Polygon> polygon = picker.polygon();
    if (!polygon || polygon->pointCount() < 3) return;
    // Saved before the notification, so that a window which reads the merge's polygon on being
    // told finds the new one. The picker's own points are dropped in between, as the polygon is
    // drawn from the merge from then on.
    polygonSaveLanded(nullptr, *merge, merge->polygon_set(polygon));
    picker.Points.clear();
    merge->notify_polygon_changed();
}

void pvo_polygon_clear(Program_Merge* merge)
{
    if (!merge) return;
    // A null polygon stands for having none; as with a picked one, the save precedes the
    // notification.
    polygonSaveLanded(nullptr, *merge, merge->polygon_set(nullptr));
    merge->notify_polygon_changed();
}

Painter_CompositeWidget* pvo_profiles_plot(int id)
{
    auto* plot = new Painter_CompositeWidget(nullptr, false, false, id, 0);
    plot->m_showColorBar = false;
    plot->setVerticalAxisTitle(QStringLiteral("Depth"));
    plot->setHorizontalAxisTitle(QStringLiteral("Velocity"));
    plot->m_plot->setMouseTracking(false);
    // This plot runs in velocity and depth, so zoom windows and cursor positions of plots with
    // other axes would make no sense here.
    plot->m_followLinkedZoom = false;
    plot->m_shareCursor = false;
    plot->m_showCursor = false;
    return plot;
}

void pvo_basemap_points(Painter_CompositeWidget* basemap, Program_Merge* merge, const QColor& color)
{
    if (!merge) return;
    // The list holds its own shared pointers, which keeps both tables alive during the loop.
    // Either may be null, and then its points are left out.
    for (const std::shared_ptr<const Table>& table : {merge->shot_table(), merge->station_table()}) {
        if (!table) continue;
        auto points = std::make_shared<PR_Table>(table);
        points->m_color = color;
        basemap->addRenderable(points, 1000);
    }
}

void pvo_add_curve(Painter_Widget* plot, const std::vector<std::pair<double, double>>& points,
                   const std::shared_ptr<PR_AxisLines>& axisLines)
{
    auto curve = std::make_shared<PR_LineSegments>(points, QColor(0, 0, 0), 3.0f);
    curve->m_inBase = true;
    plot->addRenderable(curve, 1000);
    const auto& overlays = plot->m_image->m_overlayList;
    // Looks for this very object among the overlays, so that loading one binning after another
    // does not stack the axis lines.
    const bool shown = std::any_of(overlays.begin(), overlays.end(),
                                   [&](const auto& w) { return w && w->m_renderable == axisLines; });
    if (!shown) plot->addOverlay(axisLines, 1000);
}

void pvo_base_overlays(Painter_Widget* plot, const std::shared_ptr<PR_CursorTrack>& cursor,
                       const std::shared_ptr<PR_AxisLines>& axisLines,
                       const std::vector<std::shared_ptr<PR_LineSegment>>& events)
{
    // The overlays are rebuilt from nothing on each call, which is how events removed from the
    // window's list also vanish from the plot.
    plot->clearOverlays();
    plot->addOverlay(cursor, 1000);
    plot->addOverlay(axisLines, 1000);
    for (const auto& event : events) plot->addOverlay(event, 1000);
}

// Opens a redraw of the profiles. The order is this call, then `pvo_add_profile` for each curve,
// then `pvo_profiles_end`, which adds the axis lines and calls `mooz` once for all curves.
void pvo_profiles_begin(Painter_CompositeWidget* plot)
{
    plot->m_plot->clearRenderables();
    plot->clearRenderables();
    plot->setScaleMethod_2();
}

void pvo_add_profile(Painter_CompositeWidget* plot, const std::vector<std::pair<double, double>>& points,
                     const QColor& color)
{
    // A curve of one or two points is left out without any message.
    if (points.size() < 3) return;
    auto profile = std::make_shared<PR_Points>();
    profile->m_symbols = false;
    profile->m_pen = solidPen(color, 3);
    // The pairs hold depth first, while velocity is the horizontal axis, so they are swapped:
    // (500, 2200) is added as x = 2200, y = 500.
    for (const auto& [depth, velocity] : points) profile->addPoint(velocity, depth);
    plot->addRenderable(profile, 1000);
}

void pvo_profiles_end(Painter_CompositeWidget* plot)
{
    plot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1000);
    plot->mooz();
}

// ---- cell --------------------------------------------------------------------------------------

QColor PVO_CellWidget::cellColor(int row, int column)
{
    static const QColor table[3][2] = {{QColor(255, 0, 0), QColor(255, 255, 0)},
                                       {QColor(0, 255, 0), QColor(0, 255, 255)},
                                       {QColor(0, 0, 255), QColor(255, 0, 255)}};
    // Indices outside the 3 by 2 table give white instead of reading past it. Inside it, row 1 and
    // column 1, for example, give cyan.
    if (row < 0 || row > 2 || column < 0 || column > 1) return QColor(255, 255, 255);
    return table[row][column];
}

// Builds the parts every cell has around the viewport it is given. The widgets are children of the
// cell, so Qt deletes them with it; their geometry is set later by `placeWidgets`, when the cell
// is resized.
PVO_CellBase::PVO_CellBase(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Viewport2D>& viewport,
                           QWidget* parent, int row, int column, const QColor& color,
                           const std::shared_ptr<Painter_ColorArray>& colors)
    : QWidget(parent), m_row(row), m_column(column), m_color(color), m_merge(merge), m_viewport(viewport),
      m_colors(colors)
{
    m_colorBar = new Painter_ColorArray_Widget(this);
    // The bar and the plot hold the same color array, so an edit made in the bar already applies
    // to the plot and only a repaint is needed.
    m_colorBar->m_colorArray = m_colors;
    m_axisX = new Painter_HorizontalWidget(this, m_viewport);
    m_phi = std::make_shared<HorizontalAxisPHI>();
    m_axisX->addRenderable(m_phi);
    m_axisX->m_title = QStringLiteral("Offset");
    m_axisY = new Painter_VerticalWidget(this, m_viewport);
    m_pvi = std::make_shared<VerticalAxisPVI>();
    m_axisY->addRenderable(m_pvi);
    m_axisY->m_title = QStringLiteral("Time");
    m_axisY->m_solidBackground = true;
    // The time axis carries the cell's color, which the cell's polygon and profile also use, so
    // the user can match them across the window.
    m_axisY->m_background = m_color.lighter(150);
    m_plot = new Painter_Widget(this, m_viewport, m_colors);
    // The container sizes the shared viewport after the first cell's plot.
    m_plot->m_sizesViewport = false;
    m_axisLines = std::make_shared<PR_AxisLines>(true, true);
    m_plot->addOverlay(m_axisLines, 1000);
    connect(m_colorBar, &Painter_ColorArray_Widget::colorsModified, this, &PVO_CellBase::handleColorScaleModified);
    connect(m_plot, &Painter_Widget::justPainted, this, &PVO_CellBase::handleWidgetJustPainted);
}

void PVO_CellBase::handleCombo()
{
    // The reload has to come before the signal, because the window answers `bin_changed` by
    // reading this cell's binning for polygons and profiles.
    reload_plot();
    Q_EMIT bin_changed();
}

void PVO_CellBase::handleColorScaleModified(Painter_ColorArray_Widget*)
{
    // The plot's image has to be marked as stale as well as the widget updated, since the colors
    // are part of what was drawn into it. The image may not exist yet.
    if (m_plot->m_image) m_plot->m_image->m_needsRepaint = true;
    m_plot->update();
}

void PVO_CellBase::handleWidgetJustPainted(Painter_Widget*)
{
    // Axes and color bar are refreshed after the plot has painted, so they follow whatever
    // viewport and colors it has just used.
    m_colorBar->update();
    m_axisX->update();
    m_axisY->update();
}

void PVO_CellBase::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(222, 222, 222));
}

void PVO_CellBase::resizeEvent(QResizeEvent*)
{
    placeWidgets();
}

PVO_CellWidget::PVO_CellWidget(const std::shared_ptr<Program_Merge>& merge,
                               const std::shared_ptr<Viewport2D>& viewport, QWidget* parent, int row, int column)
    : PVO_CellBase(merge, viewport, parent, row, column, cellColor(row, column),
                   std::make_shared<Painter_ColorArray>())
{
    // Each of these cells was given a color array of its own above, so changing one cell's scale
    // leaves the others as they are.
    m_combo = new ComboStringList(this);
    connect(m_combo, SIGNAL(currentChanged()), this, SLOT(handleCombo()));
    m_pickLabel = new ColorLabel(this);
}

void PVO_CellWidget::reload_plot()
{
    // The cell is emptied before anything is read. With no name chosen, no merge or a file that
    // cannot be read it therefore stays blank, and only a damaged file leaves a red message.
    m_plot->clearRenderables();
    m_pickLabel->setText(QString());
    m_binning = PVO_Binning();
    m_loaded = false;
    const QString name = m_combo->currentText();
    if (!name.isEmpty() && m_merge) {
        const RootPath folder = m_merge->path("PVO");
        if (folder.valid() && m_binning.read(folder.child(name.toStdString()))) {
            m_loaded = true;
            label_setText_blue(m_pickLabel, QString::fromStdString(m_binning.pick));
            // The image starts at zero offset and zero time with one count per bin; at bin sizes
            // of 25 and 5, each count covers 25 units of offset and 5 ms.
            m_plot->addRenderable(std::make_shared<PR_Array2D_Double>(m_binning.counts, 0.0, 0.0,
                                                                      m_binning.offsetBin, m_binning.timeBin,
                                                                      true, 0.5, m_logarithm),
                                  1000);
            pvo_add_curve(m_plot, m_binning.modelCurve, m_axisLines);
        } else if (m_binning.damaged) {
            label_setText_red(m_pickLabel, QStringLiteral("Damaged binning file"));
        }
    }
    m_colorBar->m_logLabels = m_logarithm;
    m_colorBar->update();
    if (m_plot->m_image) m_plot->m_image->m_needsRepaint = true;
    m_plot->update();
    update();
}

void PVO_CellWidget::placeWidgets()
{
    const int b = m_combo->sizeHint().height();
    const int a = std::max(40, 2 * CourierHeightTable::instance().height(12));
    const int left = a + 10;
    // The time axis takes `left` and the color bar 90 pixels. With a width of 600 and `a` = 40,
    // the plot gets 600 - 50 - 90 = 460, and combo and pick label 153 each.
    const int w = width() - left - 90;
    const int h = height() - a - b;
    // In a very small cell the widgets keep their former places, as the sizes left for the plot
    // could even be negative.
    if (w < 10 || h < 10) return;
    m_combo->setGeometry(left, 0, w / 3, b);
    m_pickLabel->setGeometry(left + w / 3, 0, w / 3, b);
    m_axisX->setGeometry(left, b, w, a);
    m_plot->setGeometry(left, b + a, w, h);
    m_axisY->setGeometry(0, b + a, left, h);
    m_colorBar->setGeometry(width() - 90, b + a, 90, h);
}

// ---- container ---------------------------------------------------------------------------------

PVO_CellWidgetContainer::PVO_CellWidgetContainer(const std::shared_ptr<Program_Merge>& merge,
                                                 const std::shared_ptr<Viewport2D>& viewport, int rows, int columns)
    : m_maxRows(rows), m_maxColumns(columns), m_viewport(viewport)
{
    // All cells are made at once, row by row, and live as long as the container. Changing the
    // layout later only places them anew, so each keeps its chosen binning.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) m_cells.push_back(new PVO_CellWidget(merge, viewport, this, r, c));
}

void PVO_CellWidgetContainer::placeCells()
{
    const int R = std::clamp(m_rows, 1, m_maxRows);
    const int C = std::clamp(m_columns, 1, m_maxColumns);
    // The cells have to be placed before the first plot's size is read below, or the viewport
    // would get the size of the previous layout.
    pvo_place_cells(m_cells, R, C, width(), height());
    if (m_cells.empty()) return;
    const Painter_Widget* plot = m_cells.front()->m_plot;
    // The first cell is row 0, column 0, which belongs to every layout since both counts are at
    // least 1. The floor of 5 keeps the viewport usable before the widgets have a real size.
    m_viewport->setSize(std::max(5, plot->width()), std::max(5, plot->height()));
    m_viewport->computeTransform();
    for (PVO_CellWidget* cell : m_cells) {
        if (!cell->isVisible()) continue;
        // The shared viewport has just changed, so the visible cells must redraw their images;
        // hidden ones are skipped.
        if (cell->m_plot->m_image) cell->m_plot->m_image->m_needsRepaint = true;
        cell->m_plot->update();
    }
}

void PVO_CellContainerBase::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(64, 64, 64));
}

void PVO_CellContainerBase::resizeEvent(QResizeEvent*)
{
    placeCells();
}

// ---- what both windows share -------------------------------------------------------------------

PVO_WindowBase::PVO_WindowBase(const std::shared_ptr<Program_Merge>& merge)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_viewport(std::make_shared<Viewport2D>())
{
}

PVO_WindowBase::~PVO_WindowBase() = default;

// Takes four grid rows from `firstRow` on, so the window's own controls have to start at
// `firstRow` + 4. Editing either maximum calls `unzoom`, while the spin boxes are connected only
// in `finishWindow`, so setting their first values here triggers nothing.
void PVO_WindowBase::addViewControls(GridLayoutHelpers* grid, int firstRow, int maxColumns, const QString& maxTime)
{
    m_spinRows = new QSpinBox;
    m_spinRows->setRange(1, 3);
    m_spinRows->setValue(1);
    grid->addLabeledWidget(QStringLiteral("Number of rows"), m_spinRows, firstRow);
    m_spinColumns = new QSpinBox;
    m_spinColumns->setRange(1, maxColumns);
    m_spinColumns->setValue(1);
    grid->addLabeledWidget(QStringLiteral("Number of columns"), m_spinColumns, firstRow + 1);
    m_leMaxTime = grid->addLabeledLineEdit(QStringLiteral("Maximum time (ms)"), maxTime, firstRow + 2, this,
                                           SLOT(unzoom()));
    m_leMaxOffset = grid->addLabeledLineEdit(QStringLiteral("Maximum offset (ft/m)"), QStringLiteral("10000"),
                                             firstRow + 3, this, SLOT(unzoom()));
}

// Has to run before `finishWindow`, which hands these handlers to the basemap and the cells. The
// window owns them through shared pointers, and one set serves all cells.
void PVO_WindowBase::makeHandlers()
{
    m_uihLine = std::make_shared<LineDragUIH>();
    m_uihLine->m_linePen = solidPen(QColor(0, 0, 0), 3);
    m_uihZoom = std::make_shared<ZoomRectUIH>();
    m_uihMove = std::make_shared<MouseMoveUIH>();
    m_uihPoly = std::make_shared<PolyLineUIH>();
    m_uihPoly->Closed = true;
    connect(m_uihLine.get(), &UIH::userEvent, this, &PVO_WindowBase::handleLineDrag);
    connect(m_uihZoom.get(), &UIH::userEvent, this, &PVO_WindowBase::handleZoomer);
    connect(m_uihMove.get(), &UIH::userEvent, this, &PVO_WindowBase::handleMouseMove);
    connect(m_uihPoly.get(), &UIH::userEvent, this, &PVO_WindowBase::handlePolyLine);
}

// The last step of a window's constructor; controls, handlers, cursor, basemap and cells must
// exist by now. It relies on functions supplied by the derived window, so it has to be called from
// that window's constructor and not from the base's.
void PVO_WindowBase::finishWindow(const QColor& color)
{
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    setStretchFactor(2, 2);
    connect(m_spinRows, qOverload<int>(&QSpinBox::valueChanged), this, &PVO_WindowBase::handleSpin);
    connect(m_spinColumns, qOverload<int>(&QSpinBox::valueChanged), this, &PVO_WindowBase::handleSpin);
    // Lifted before the reloads, because `reloadBinningCombo` and `reload_uih` return at once
    // while it is set.
    m_loading = false;
    reloadBinningCombo();
    reload_uih();
    reload_overlays();

    pvo_basemap_points(m_basemap, m_merge.get(), color);
    m_basemap->setScaleMethod_0();
    m_basemap->mooz();
    m_basemap->addUIH(m_uihPoly);
    // Connected after the first filling of the combos, so that signals raised by it do not rebuild
    // the polygons cell by cell.
    for (PVO_CellBase* cell : cellBases())
        connect(cell, &PVO_CellBase::bin_changed, this, &PVO_WindowBase::reload_polygons);
    if (m_merge)
        connect(m_merge.get(), &Program_Merge::ipc_polygon_changed, this, &PVO_WindowBase::ipc_polygon_changed);
    connect(IPC_Receiver::instance(), &IPC_Receiver::ipc_jobfinished, this, &PVO_WindowBase::ipc_jobfinished);
}

// Returns to the full window given by the two maximum fields and reloads the cells, which also
// brings in a changed logarithm setting. Entries are held between 10 and 100000, so 250000 gives
// 100000.
void PVO_WindowBase::unzoom()
{
    if (m_loading) return;
    const double maxOffset = Tools_Qt::readDoubleClamped(m_leMaxOffset, 10000.0, 10.0, 100000.0);
    const double maxTime = Tools_Qt::readDoubleClamped(m_leMaxTime, 3000.0, 10.0, 100000.0);
    // The zoom is dropped first, so that the new base window is what the cells show.
    m_viewport->unzoom();
    pvo_set_window(*m_viewport, maxOffset, maxTime);
    pvo_cells_reload(cellBases(), m_chkLog->isChecked());
}

void PVO_WindowBase::reload_uih()
{
    if (m_loading) return;
    m_uihLine->reset();
    // Line dragging is handed over only while the first entry of the user control is chosen;
    // zooming and cursor tracking are there in either case.
    pvo_cells_uih(cellBases(), m_uihZoom, m_uihMove, m_userControl->currentIndex() == 0 ? &m_uihLine : nullptr);
}

void PVO_WindowBase::clear_linear_events()
{
    m_events.clear();
    reload_overlays();
}

std::string PVO_WindowBase::add_linear_event(double x1, double y1, double x2, double y2)
{
    std::string text = pvo_linear_event_text(x1, y1, x2, y2);
    // Empty text means the line was refused, so nothing is stored and the caller gets the same
    // empty text. An accepted event goes into the window's list, from which `reload_overlays`
    // draws it in every cell.
    if (text.empty()) return text;
    auto event = std::make_shared<PR_LineSegment>(x1, y1, x2, y2, QColor(255, 0, 255), 4.0f);
    event->m_label = text;
    m_events.push_back(event);
    reload_overlays();
    return text;
}

void PVO_WindowBase::handleLineDrag(UIH*)
{
    LineDragUIH& h = *m_uihLine;
    h.Label.clear();
    // During the drag only the label beside the line is renewed, and it stays empty while the line
    // is too short. The event is added by the call below once the button is released.
    if (h.Dragging) {
        h.Label = QString::fromStdString(
            pvo_linear_event_text(h.m_startWorldX, h.m_startWorldY, h.m_endWorldX, h.m_endWorldY));
        return;
    }
    add_linear_event(h.m_startWorldX, h.m_startWorldY, h.m_endWorldX, h.m_endWorldY);
}

void PVO_WindowBase::handleZoomer(UIH*)
{
    // The viewport is changed once for all cells, and they redraw only if it really changed.
    if (pvo_apply_zoom(*m_viewport, *m_uihZoom)) pvo_cells_zoomed(cellBases());
}

void PVO_WindowBase::handleMouseMove(UIH*)
{
    if (!m_viewport->transformValid()) return;
    const double x = m_uihMove->WorldX;
    const double y = m_uihMove->WorldY;
    // This one cursor object is an overlay of each cell, so moving it here moves it in all of
    // them.
    m_cursor->m_cursorX = x;
    m_cursor->m_cursorY = y;
    pvo_cells_cursor(cellBases(), x, y);
    Q_EMIT Messenger::instance().ipc_mouseMove_XY(x, y);
}

void PVO_WindowBase::ipc_polygon_changed(const std::string&)
{
    reload_polygons();
}

void PVO_WindowBase::handlePolyLine(UIH*)
{
    pvo_polygon_picked(m_merge.get(), *m_uihPoly);
}

void PVO_WindowBase::clear_project_polygon()
{
    pvo_polygon_clear(m_merge.get());
}

// Draws the merge's polygon in translucent grey. `reload_polygons` calls it after the cells' own
// polygons, so it is added on top of them.
void PVO_WindowBase::addMergePolygon()
{
    if (m_merge && m_merge->polygon_valid()) {
        auto polygon = std::make_shared<PR_Polygon>(m_merge->polygon());
        polygon->m_brush = QBrush(QColor(100, 100, 100, 100));
        m_basemap->addOverlay(polygon, 1000);
    }
}

void PVO_WindowBase::checkBinNumbers(QLineEdit* name, QLineEdit* maxOffset, QLineEdit* offsetBin,
                                     QLineEdit* maxTime, QLineEdit* timeBin)
{
    // The binning's name and the bins both binning jobs read.
    const JobOptions& bins = PVO_Bins::declaredOptions();
    // The checks use the options declared for the binning jobs, so the dialog applies the same
    // limits as the job. The keys must match those `newBinning` writes into the record.
    checkOptionOnAccept(name, QStringLiteral("Binning name"), bins, "le_name");
    checkOptionOnAccept(maxOffset, QStringLiteral("Maximum offset"), bins, "le_max_off");
    checkOptionOnAccept(offsetBin, QStringLiteral("Offset bin size"), bins, "le_bin_off");
    checkOptionOnAccept(maxTime, QStringLiteral("Maximum time"), bins, "le_max_time");
    checkOptionOnAccept(timeBin, QStringLiteral("Time bin size"), bins, "le_bin_time");
}

void PVO_WindowBase::launchBinningJob(const std::shared_ptr<DataStore>& record)
{
    // The message appears only after a successful launch.
    if (!Tools_Qt::launchSingleCPU(record, this)) return;
    AskUser::instance().message(this, QStringLiteral(" "), QStringLiteral("Process running in batch mode"));
}

// ---- window ------------------------------------------------------------------------------------

PickTimeVsOffsetWidget::PickTimeVsOffsetWidget(const std::shared_ptr<Program_Merge>& merge)
    : PVO_WindowBase(merge)
{
    setObjectName(QStringLiteral("PickTimeVsOffsetWidget"));
    m_viewport->setScaleMethod(2);
    m_viewport->setSize(200, 200);
    // The same 10000 and 1800 as the first texts of the maximum fields, so the opening view equals
    // what `unzoom` would set.
    pvo_set_window(*m_viewport, 10000.0, 1800.0);
    // Made before `finishWindow`, whose `reload_overlays` adds it to each cell.
    m_cursor = std::make_shared<PR_CursorTrack>();

    auto* left = new QSplitter(Qt::Vertical);
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    panel->addPushButton(QStringLiteral("Create new pick time - offset binning"), 0, this, SLOT(newBinning()));
    panel->addPushButton(QStringLiteral("Reload all binning combos"), 0, this, SLOT(reloadBinningCombo()));
    panel->addSpacing(20);
    auto* grid = new GridLayoutWidget(3, 3);
    addViewControls(grid, 0, 2, QStringLiteral("1800"));
    m_chkLog = new QCheckBox(QStringLiteral("Logarithm color scale"));
    connect(m_chkLog, &QCheckBox::clicked, this, &PickTimeVsOffsetWidget::unzoom);
    grid->addWidget(m_chkLog, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral(" ")), 5, 1);
    m_userControl = grid->addLabeledComboStringListItems(QStringLiteral("User control"), 6,
                                                         {QStringLiteral("Define linear moveout event")}, this,
                                                         SLOT(reload_uih()));
    auto* clear = new QPushButton(QStringLiteral("Clear linear events"));
    connect(clear, &QPushButton::clicked, this, &PickTimeVsOffsetWidget::clear_linear_events);
    grid->addWidget(clear, 7, 0);
    panel->addWidget(grid, 0);
    panel->addStretch(10);
    panel->addPushButton(QStringLiteral("Reload polygons on basemap"), 0, this, SLOT(reload_polygons()));
    panel->addPushButton(QStringLiteral("Clear project polygon"), 0, this, SLOT(clear_project_polygon()));
    left->addWidget(panel);
    m_basemap = new Painter_CompositeWidget(nullptr, false, false, 1, 0);
    m_basemap->m_showColorBar = false;
    left->addWidget(m_basemap);
    addWidget(left);

    // The 3 rows and 2 columns match the ranges of the spin boxes and the limits in `handleSpin`;
    // change them together.
    m_container = new PVO_CellWidgetContainer(m_merge, m_viewport, 3, 2);
    addWidget(m_container);
    m_profiles = pvo_profiles_plot(2);
    label_setText_black(m_profiles->m_topLabel, QString::fromUtf8(kProfilesNote));
    m_profiles->m_topLabel->setAlignment(Qt::AlignCenter);
    m_profiles->m_showTopLabel = true;
    // Wide enough for the note beside the depth axis, so that the strip is
    // never squeezed past reading.
    m_profiles->setMinimumWidth(m_profiles->m_topLabel->sizeHint().width() + 80);
    addWidget(m_profiles);

    makeHandlers();
    // Gives the cells and the shared viewport their first sizes before `finishWindow` loads
    // anything into them.
    m_container->placeCells();
    finishWindow(QColor(100, 100, 100));
    reload_polygons();
}

PickTimeVsOffsetWidget::~PickTimeVsOffsetWidget() = default;

// The cells inside the current layout. With 2 rows and 1 column these are (0, 0) and (1, 0); the
// other four keep their binnings but add no polygon or profile.
std::vector<PVO_CellWidget*> PickTimeVsOffsetWidget::shownCells() const
{
    std::vector<PVO_CellWidget*> shown;
    for (PVO_CellWidget* cell : m_container->m_cells)
        if (cell->m_row < m_container->m_rows && cell->m_column < m_container->m_columns) shown.push_back(cell);
    return shown;
}

std::vector<PVO_CellBase*> PickTimeVsOffsetWidget::cellBases() const
{
    return {m_container->m_cells.begin(), m_container->m_cells.end()};
}

void PickTimeVsOffsetWidget::handleSpin(int)
{
    // Both counts are set before the calls below, as `placeCells` and `shownCells` read them.
    m_container->m_rows = std::clamp(m_spinRows->value(), 1, 3);
    m_container->m_columns = std::clamp(m_spinColumns->value(), 1, 2);
    m_container->placeCells();
    reload_polygons();
}

void PickTimeVsOffsetWidget::reloadBinningCombo()
{
    if (m_loading || !m_merge) return;
    std::vector<std::string> names;
    const RootPath folder = m_merge->path("PVO");
    // Without a valid folder the list stays empty, which empties the combos.
    if (folder.valid()) VelmoraFileSystem::instance().file_list(folder, "pvo", names);
    const QStringList list = Tools_Qt::toStringList(names);
    for (PVO_CellWidget* cell : m_container->m_cells) {
        cell->m_combo->setStrings(list);
        // Reloaded even if the name stays the same, since a job may have written that file again.
        cell->reload_plot();
    }
    reload_polygons();
}

void PickTimeVsOffsetWidget::reload_overlays()
{
    std::cout << "PickTimeVsOffsetWidget::reload_overlays 1 " << std::endl;
    // Hidden cells are included, so a cell that is shown later already has the cursor, axis lines
    // and events.
    for (PVO_CellWidget* cell : m_container->m_cells) {
        pvo_base_overlays(cell->m_plot, m_cursor, cell->m_axisLines, m_events);
        cell->m_plot->update();
    }
    std::cout << "PickTimeVsOffsetWidget::reload_overlays 2 " << std::endl;
}

void PickTimeVsOffsetWidget::reload_polygons()
{
    m_basemap->clearRenderables();
    // This detaches the polygon handler too, so it is added again at the end; without that, no
    // polygon could be drawn on the basemap after the first reload.
    m_basemap->resetUIHs();
    for (PVO_CellWidget* cell : shownCells()) {
        // Only a binning that was limited by a polygon shows one, and fewer than 3 vertices
        // enclose no area.
        if (!cell->m_loaded || !cell->m_binning.polygonUsed || !cell->m_binning.polygon ||
            cell->m_binning.polygon->pointCount() < 3)
            continue;
        auto polygon = std::make_shared<PR_Polygon>(cell->m_binning.polygon);
        QColor c = cell->m_color.lighter(150);
        // Partly transparent, so overlapping polygons of several cells stay visible.
        c.setAlpha(100);
        polygon->m_brush = QBrush(c);
        m_basemap->addOverlay(polygon, 1000);
    }
    addMergePolygon();
    if (m_basemap->m_plot->m_image) m_basemap->m_plot->m_image->m_needsRepaint = true;
    m_basemap->m_plot->update();
    m_basemap->addUIH(m_uihPoly);
    // The profiles depend on the same shown cells, so callers that change the layout or a binning
    // need to call only `reload_polygons`.
    reload_profiles();
}

void PickTimeVsOffsetWidget::reload_profiles()
{
    pvo_profiles_begin(m_profiles);
    bool chosen = false;
    for (PVO_CellWidget* cell : shownCells()) {
        if (!cell->m_loaded) continue;
        chosen = true;
        pvo_add_profile(m_profiles, cell->m_binning.velocity, cell->m_color);
    }
    pvo_profiles_end(m_profiles);
    // Equal values mean the note is in the wrong state: shown although a cell is loaded, or hidden
    // although none is. Only then is it switched and the plot laid out again.
    if (chosen == m_profiles->m_showTopLabel) {
        m_profiles->m_showTopLabel = !chosen;
        m_profiles->placeWidgets();
    }
}

void PickTimeVsOffsetWidget::newBinning()
{
    if (!m_merge) return;
    // Created before the dialog because the polygon limit widget is built on it; the other entries
    // are written after acceptance.
    auto record = std::make_shared<DataStore>();
    auto* form = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* note = new ColorLabel;
    label_setText_blue(note, QStringLiteral("NOTE - this process also generates a fold map using the project grid"));
    note->setAlignment(Qt::AlignCenter);
    form->addWidget(note, 0);
    form->addSpacing(20);
    auto* grid = new GridLayoutWidget(3, 3);
    QLineEdit* name = grid->addLabeledLineEdit(QStringLiteral("Binning name"), QStringLiteral("EDIT"), 0);
    ComboStringList* pick = grid->addLabeledComboStringList(QStringLiteral("Pick version"), 1);
    pickVersionList_fill(pick, m_merge.get());
    QLineEdit* maxOffset = grid->addLabeledLineEdit(QStringLiteral("Maximum offset"), QStringLiteral("10000"), 2);
    QLineEdit* binOffset = grid->addLabeledLineEdit(QStringLiteral("Offset bin size"), QStringLiteral("25"), 3);
    QLineEdit* maxTime = grid->addLabeledLineEdit(QStringLiteral("Maximum time"), QStringLiteral("3000"), 4);
    QLineEdit* binTime = grid->addLabeledLineEdit(QStringLiteral("Time bin size"), QStringLiteral("5"), 5);
    checkBinNumbers(name, maxOffset, binOffset, maxTime, binTime);
    form->addWidget(grid, 0);
    // Stays null when the merge has no polygon, and then no limits are saved into the record.
    PolygonPickerLimitWidget* limits = nullptr;
    if (m_merge->polygon_valid()) {
        form->addSpacing(20);
        limits = new PolygonPickerLimitWidget(record);
        form->addWidget(limits, 0);
    }
    form->addStretch(10);
    WidgetDialog dialog(this, QStringLiteral("New pick-offset binning"), form);
    dialog.exec();
    // Cancelling drops the record, and no job starts.
    if (!dialog.m_accepted) return;
    if (limits) limits->save(record);
    record->value_set("Merge_Name", m_merge->mergeName());
    record->value_set("VelmoraPath", m_merge->projectPath());
    // The numbers go in as the text typed, under the keys that `checkBinNumbers` checks.
    record->value_set("le_name", name->text().toStdString());
    record->value_set("le_max_off", maxOffset->text().toStdString());
    record->value_set("le_bin_off", binOffset->text().toStdString());
    record->value_set("le_max_time", maxTime->text().toStdString());
    record->value_set("le_bin_time", binTime->text().toStdString());
    record->value_set("cmb", pick->currentText().toStdString());
    // The same constant is used in `ipc_jobfinished` to recognise this job when it ends.
    record->value_set("ClassName", PVO_Job::kClassName);
    launchBinningJob(record);
}

void PickTimeVsOffsetWidget::ipc_jobfinished(std::shared_ptr<DataStore> record)
{
    // Jobs of other merges or other classes are passed over; a confirmed one refills the combos,
    // so the new binning can be chosen without pressing the reload button.
    if (m_merge && MergeJobs::confirmedHere(record, *m_merge, PVO_Job::kClassName)) reloadBinningCombo();
}

}  // namespace Tarnwick
