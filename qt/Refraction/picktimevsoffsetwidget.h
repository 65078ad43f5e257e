#pragma once

// Pick time against offset: up to six binnings of a merge's picks (counts of
// picks per offset bin and time bin, written by the batch job "PVO_Job" into
// the merge folder "PVO") side by side in cells sharing one zoom.

#include "data/Shared/rootpath.h"

#include <QSplitter>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace Tarnwick {

class Array_Double_2D;
class ColorLabel;
class ComboStringList;
class DataStore;
class GridLayoutHelpers;
class HorizontalAxisPHI;
class LineDragUIH;
class ModelGrid;
class MouseMoveUIH;
class Painter_ColorArray;
class Painter_ColorArray_Widget;
class Painter_CompositeWidget;
class Painter_HorizontalWidget;
class Painter_VerticalWidget;
class Painter_Widget;
class Polygon;
class PolyLineUIH;
class PR_AxisLines;
class PR_CursorTrack;
class PR_LineSegment;
class Program_Merge;
class UIH;
class VerticalAxisPVI;
class Viewport2D;
class ZoomRectUIH;

// One ".pvo" binning file as the window reads it.
struct PVO_Binning {
    // Reads the file; false (and everything empty) when it is missing, its
    // magic or version differs, or a part of it is damaged (`damaged` set).
    // A damaged file is reported once: read again unchanged, by this cell or
    // another, it is not reported again.
    bool read(const RootPath& path);

    std::shared_ptr<DataStore> record;
    std::shared_ptr<Array_Double_2D> counts;
    std::shared_ptr<Array_Double_2D> fold;
    std::shared_ptr<ModelGrid> grid;
    std::shared_ptr<Polygon> polygon;
    std::vector<std::pair<double, double>> velocity;
    std::vector<std::pair<double, double>> modelCurve;
    std::string pick;
    double offsetBin = 25.0;
    double timeBin = 5.0;
    bool polygonUsed = false;
    bool damaged = false;
};

// The text of a linear moveout event dragged from (x1, y1) to (x2, y2)
// (offset, ms): "V=<v>  DT=<dt>", both truncated towards zero; empty for a
// line shorter than 100 offset units or 5 ms, or drawn backwards.
std::string pvo_linear_event_text(double x1, double y1, double x2, double y2);

// ---- pieces shared by the pick-time windows ----------------------------------------------------

// The unzoomed window: offset 0..maxOffset by time 0..maxTime, one unit of
// margin.
void pvo_set_window(Viewport2D& viewport, double maxOffset, double maxTime);
// Zooms to the dragged rectangle, or unzooms after a small motion; false
// (nothing done) while the viewport has no transform.
bool pvo_apply_zoom(Viewport2D& viewport, const ZoomRectUIH& zoom);
// A closed polygon (three points or more) picked on the basemap becomes the
// merge's polygon.
void pvo_polygon_picked(Program_Merge* merge, PolyLineUIH& picker);
void pvo_polygon_clear(Program_Merge* merge);
// The plot of the velocity profiles of the shown cells.
Painter_CompositeWidget* pvo_profiles_plot(int id);
// Shots and stations of the merge, grey points on the basemap.
void pvo_basemap_points(Painter_CompositeWidget* basemap, Program_Merge* merge, const QColor& color);
// The predicted pick-time curve of a cell, with its grid lines kept among
// the overlays.
void pvo_add_curve(Painter_Widget* plot, const std::vector<std::pair<double, double>>& curve,
                   const std::shared_ptr<PR_AxisLines>& axisLines);
// The overlays every cell shares: cursor, grid lines, linear events.
void pvo_base_overlays(Painter_Widget* plot, const std::shared_ptr<PR_CursorTrack>& cursor,
                       const std::shared_ptr<PR_AxisLines>& axisLines,
                       const std::vector<std::shared_ptr<PR_LineSegment>>& events);
// A velocity profile (depth, velocity) drawn in a cell's colour; fewer than
// three points are left out.
void pvo_add_profile(Painter_CompositeWidget* plot, const std::vector<std::pair<double, double>>& profile,
                     const QColor& color);
void pvo_profiles_begin(Painter_CompositeWidget* plot);
void pvo_profiles_end(Painter_CompositeWidget* plot);

// Cell loops of both windows; Cell is either window's cell widget.
template <class Cell>
void pvo_place_cells(const std::vector<Cell*>& cells, int rows, int columns, int width, int height)
{
    const int w = (width - 10 * columns - 10) / columns;
    const int h = (height - 10 * rows - 10) / rows;
    for (Cell* cell : cells) {
        const bool shown = cell->m_row < rows && cell->m_column < columns;
        cell->setVisible(shown);
        if (!shown) continue;
        cell->setGeometry(10 + cell->m_column * (w + 10), 10 + cell->m_row * (h + 10), w, h);
        // A cell not shown yet gets its resize event later: lay it out now.
        cell->placeWidgets();
    }
}

template <class Cell>
void pvo_cells_zoomed(const std::vector<Cell*>& cells)
{
    for (Cell* cell : cells) {
        if (cell->m_plot->m_image) cell->m_plot->m_image->m_needsRepaint = true;
        cell->m_plot->update();
        cell->m_axisX->update();
        cell->m_axisY->update();
    }
}

template <class Cell>
void pvo_cells_cursor(const std::vector<Cell*>& cells, double x, double y)
{
    for (Cell* cell : cells) {
        cell->m_plot->update();
        cell->m_pvi->m_cursorValue = y;
        cell->m_phi->m_cursorValue = x;
        cell->m_axisX->update();
        cell->m_axisY->update();
    }
}

// The handlers of the cells' plots: zoom and cursor, and the line drag when
// given.
template <class Cell, class Zoom, class Move, class Line>
void pvo_cells_uih(const std::vector<Cell*>& cells, const Zoom& zoom, const Move& move, const Line* line)
{
    for (Cell* cell : cells) {
        cell->m_plot->clearUIHs();
        cell->m_plot->addUIH(zoom);
        cell->m_plot->addUIH(move);
        if (line) cell->m_plot->addUIH(*line);
    }
}

// The cells' logarithm flag and plots anew after an unzoom.
template <class Cell>
void pvo_cells_reload(const std::vector<Cell*>& cells, bool logarithm)
{
    for (Cell* cell : cells) {
        cell->m_logarithm = logarithm;
        cell->reload_plot();
    }
}

// What the cells of both pick-time windows share: the fold plot on the
// viewport shared by all cells, its axes, colour bar and grid lines.
class PVO_CellBase : public QWidget {
    Q_OBJECT
public:
    PVO_CellBase(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Viewport2D>& viewport,
                 QWidget* parent, int row, int column, const QColor& color,
                 const std::shared_ptr<Painter_ColorArray>& colors);

    int m_row;
    int m_column;
    QColor m_color;
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Viewport2D> m_viewport;
    bool m_logarithm = false;
    std::shared_ptr<Painter_ColorArray> m_colors;
    Painter_ColorArray_Widget* m_colorBar = nullptr;
    Painter_HorizontalWidget* m_axisX = nullptr;
    Painter_VerticalWidget* m_axisY = nullptr;
    std::shared_ptr<HorizontalAxisPHI> m_phi;
    std::shared_ptr<VerticalAxisPVI> m_pvi;
    Painter_Widget* m_plot = nullptr;
    // The grid lines over the plot; the window keeps them among the overlays.
    std::shared_ptr<PR_AxisLines> m_axisLines;

Q_SIGNALS:
    void bin_changed();

public Q_SLOTS:
    // The base renderables anew; the overlays are the window's.
    virtual void reload_plot() = 0;
    virtual void placeWidgets() = 0;
    void handleCombo();
    void handleColorScaleModified(Painter_ColorArray_Widget* widget);
    void handleWidgetJustPainted(Painter_Widget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// What the cell containers of both windows share: the dark grey ground and
// the cells laid out anew on every resize.
class PVO_CellContainerBase : public QWidget {
    Q_OBJECT
public:
    PVO_CellContainerBase() : QWidget(nullptr) {}

    virtual void placeCells() = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// What both pick-time windows share: the merge, the viewport of all cells,
// the view controls, the basemap with the project polygon, the velocity
// profiles, the linear moveout events and the handlers on the cells.
class PVO_WindowBase : public QSplitter {
    Q_OBJECT
public:
    explicit PVO_WindowBase(const std::shared_ptr<Program_Merge>& merge);
    ~PVO_WindowBase() override;

    // Every cell of the window, shown or not.
    virtual std::vector<PVO_CellBase*> cellBases() const = 0;

    std::shared_ptr<Program_Merge> m_merge;
    bool m_loading = true;
    std::shared_ptr<Viewport2D> m_viewport;
    QSpinBox* m_spinRows = nullptr;
    QSpinBox* m_spinColumns = nullptr;
    QLineEdit* m_leMaxTime = nullptr;
    QLineEdit* m_leMaxOffset = nullptr;
    QCheckBox* m_chkLog = nullptr;
    ComboStringList* m_userControl = nullptr;
    Painter_CompositeWidget* m_basemap = nullptr;
    Painter_CompositeWidget* m_profiles = nullptr;
    std::shared_ptr<PR_CursorTrack> m_cursor;
    std::shared_ptr<LineDragUIH> m_uihLine;
    std::shared_ptr<ZoomRectUIH> m_uihZoom;
    std::shared_ptr<MouseMoveUIH> m_uihMove;
    std::shared_ptr<PolyLineUIH> m_uihPoly;
    // The linear events, drawn on every cell.
    std::vector<std::shared_ptr<PR_LineSegment>> m_events;

public Q_SLOTS:
    virtual void reload_overlays() = 0;
    virtual void reload_polygons() = 0;
    // A binning job of this merge has finished: its binning is listed.
    virtual void ipc_jobfinished(std::shared_ptr<DataStore> record) = 0;
    virtual void reloadBinningCombo() = 0;
    // Either spin box: the shown rows and columns.
    virtual void handleSpin(int value) = 0;
    void unzoom();
    void reload_uih();
    void clear_linear_events();
    void clear_project_polygon();
    void ipc_polygon_changed(const std::string& merge);
    void handleLineDrag(UIH* handler);
    void handleZoomer(UIH* handler);
    void handleMouseMove(UIH* handler);
    void handlePolyLine(UIH* handler);
    // A finished drag of a linear event; returns its text (empty: ignored).
    std::string add_linear_event(double x1, double y1, double x2, double y2);

protected:
    // The rows and columns spin boxes (1 .. 3 rows, 1 .. maxColumns columns,
    // both at 1) and the maximum time and offset edits, from grid row
    // `firstRow` down.
    void addViewControls(GridLayoutHelpers* grid, int firstRow, int maxColumns, const QString& maxTime);
    // The line drag (black, width 3), zoom, mouse-move and basemap polygon
    // handlers, each wired to its slot.
    void makeHandlers();
    // The end of the window's construction: the panes' stretch factors
    // (0, 10, 2); the spin boxes wired; loading over, the binnings listed,
    // the cells' handlers and overlays set; the merge's shots and stations on
    // the basemap in `color`, equal aspect, reset to their extent, with the
    // polygon handler; the cells' bin changes and the merge's polygon changes
    // wired to the basemap's polygons, finished jobs to `ipc_jobfinished`.
    void finishWindow(const QColor& color);
    // The merge polygon, when it has three points or more, on the basemap in
    // translucent grey.
    void addMergePolygon();
    // The name and the bin numbers of a new binning's dialog, checked on its
    // OK as the binning jobs read them (the name with the name check).
    static void checkBinNumbers(QLineEdit* name, QLineEdit* maxOffset, QLineEdit* offsetBin, QLineEdit* maxTime,
                                QLineEdit* timeBin);
    // The binning job launched, and the user told it runs.
    void launchBinningJob(const std::shared_ptr<DataStore>& record);
};

class PVO_CellWidget : public PVO_CellBase {
    Q_OBJECT
public:
    PVO_CellWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Viewport2D>& viewport,
                   QWidget* parent, int row, int column);

    // Red, yellow / green, cyan / blue, magenta by row and column; white
    // otherwise.
    static QColor cellColor(int row, int column);

    PVO_Binning m_binning;
    bool m_loaded = false;
    ComboStringList* m_combo = nullptr;
    ColorLabel* m_pickLabel = nullptr;

public Q_SLOTS:
    // Reads the chosen binning and draws it anew.
    void reload_plot() override;
    void placeWidgets() override;
};

class PVO_CellWidgetContainer : public PVO_CellContainerBase {
    Q_OBJECT
public:
    PVO_CellWidgetContainer(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Viewport2D>& viewport,
                            int rows, int columns);

    void placeCells() override;

    int m_maxRows;
    int m_maxColumns;
    int m_rows = 1;
    int m_columns = 1;
    std::shared_ptr<Viewport2D> m_viewport;
    // Row-major: index = row * m_maxColumns + column.
    std::vector<PVO_CellWidget*> m_cells;
};

class PickTimeVsOffsetWidget : public PVO_WindowBase {
    Q_OBJECT
public:
    explicit PickTimeVsOffsetWidget(const std::shared_ptr<Program_Merge>& merge);
    ~PickTimeVsOffsetWidget() override;

    // The cells shown (visible rows by visible columns, row-major).
    std::vector<PVO_CellWidget*> shownCells() const;
    std::vector<PVO_CellBase*> cellBases() const override;

    PVO_CellWidgetContainer* m_container = nullptr;

public Q_SLOTS:
    void newBinning();
    void reloadBinningCombo() override;
    void handleSpin(int value) override;
    void reload_overlays() override;
    void reload_polygons() override;
    void reload_profiles();
    void ipc_jobfinished(std::shared_ptr<DataStore> record) override;
};

}  // namespace Tarnwick
