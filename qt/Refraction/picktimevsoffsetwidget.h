#pragma once

// Pick time against offset: up to six binnings of a merge's picks (counts of
// picks per offset bin and time bin, written by the batch job "PVO_Job" into
// the merge folder "PVO") side by side in cells sharing one zoom.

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
    // magic or version differs, or a part of it is damaged. A damaged file is
    // reported once.
    bool read(const std::string& path);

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
};

// The text of a linear moveout event dragged from (x1, y1) to (x2, y2)
// (offset, ms): "V=<v>  DT=<dt>", both truncated towards zero; empty for a
// line shorter than 100 offset units or 5 ms, or drawn backwards.
std::string pvo_linear_event_text(double x1, double y1, double x2, double y2);

class PVO_CellWidget : public QWidget {
    Q_OBJECT
public:
    PVO_CellWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Viewport2D>& viewport,
                   QWidget* parent, int row, int column);

    // Red, yellow / green, cyan / blue, magenta by row and column; white
    // otherwise.
    static QColor cellColor(int row, int column);

    int m_row;
    int m_column;
    QColor m_color;
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Viewport2D> m_viewport;
    bool m_logarithm = false;
    PVO_Binning m_binning;
    bool m_loaded = false;
    ComboStringList* m_combo = nullptr;
    ColorLabel* m_pickLabel = nullptr;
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
    // Reads the chosen binning and draws it anew; the overlays are the
    // window's.
    void reload_plot();
    void handleCombo();
    void placeWidgets();
    void handleColorScaleModified(Painter_ColorArray_Widget* widget);
    void handleWidgetJustPainted(Painter_Widget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

class PVO_CellWidgetContainer : public QWidget {
    Q_OBJECT
public:
    PVO_CellWidgetContainer(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Viewport2D>& viewport,
                            int rows, int columns);

    void placeCells();

    int m_maxRows;
    int m_maxColumns;
    int m_rows = 1;
    int m_columns = 1;
    std::shared_ptr<Viewport2D> m_viewport;
    // Row-major: index = row * m_maxColumns + column.
    std::vector<PVO_CellWidget*> m_cells;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

class PickTimeVsOffsetWidget : public QSplitter {
    Q_OBJECT
public:
    explicit PickTimeVsOffsetWidget(const std::shared_ptr<Program_Merge>& merge);
    ~PickTimeVsOffsetWidget() override;

    // The cells shown (visible rows by visible columns, row-major).
    std::vector<PVO_CellWidget*> shownCells() const;

    std::shared_ptr<Program_Merge> m_merge;
    bool m_loading = true;
    std::shared_ptr<Viewport2D> m_viewport;
    QSpinBox* m_spinRows = nullptr;
    QSpinBox* m_spinColumns = nullptr;
    QLineEdit* m_leMaxTime = nullptr;
    QLineEdit* m_leMaxOffset = nullptr;
    QCheckBox* m_chkLog = nullptr;
    ComboStringList* m_userControl = nullptr;
    PVO_CellWidgetContainer* m_container = nullptr;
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
    void newBinning();
    void reloadBinningCombo();
    void handleSpin(int value);
    void unzoom();
    void reload_uih();
    void clear_linear_events();
    void reload_overlays();
    void reload_polygons();
    void reload_profiles();
    void clear_project_polygon();
    void ipc_polygon_changed(const std::string& merge);
    void handleLineDrag(UIH* handler);
    void handleZoomer(UIH* handler);
    void handleMouseMove(UIH* handler);
    void handlePolyLine(UIH* handler);
    // A finished drag of a linear event; returns its text (empty: ignored).
    std::string add_linear_event(double x1, double y1, double x2, double y2);
};

}  // namespace Tarnwick
