#pragma once

// Up to five by five small maps of one merge side by side, each colouring the
// shots and stations by one model column ("Single") or by the difference of
// two model columns ("Difference"). All cells share one view and one set of
// input handlers: zoom, wheel and cross-hair act in every cell at once, and
// Esc selects the nearest shot and station in every window of the merge.
// GUI thread only.

#include "data/Shared/rootpath.h"

#include <QSplitter>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QPushButton;
class QSpinBox;
class QTextBrowser;

namespace Tarnwick {

class ColorLabel;
class HorizontalAxisPHI;
class KeyClickUIH;
class Model_ColumnWidget;
class MouseMoveUIH;
class Painter_ColorArray;
class Painter_ColorArray_Widget;
class Painter_HorizontalWidget;
class Painter_VerticalWidget;
class Painter_Widget;
class PR_CursorTrack;
class Program_Merge;
class Table;
class UIH;
class VerticalAxisPVI;
class Viewport2D;
class WheelViewportUIH;
class ZoomRectUIH;

// What one model selector chose: kind index, model name, model folder and
// value column.
struct GridCellSelection {
    int typeIndex = 0;
    std::string name;
    RootPath folder;
    std::string column;
};

// One map cell: title line, axis strips, plot, colour bar and the "Single"
// and "Difference" buttons.
class GridCellWidget : public QWidget {
    Q_OBJECT
public:
    enum Mode { ModeNone = 0, ModeSingle = 1, ModeDifference = 2 };

    GridCellWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Viewport2D>& viewport,
                   int column, int row);
    ~GridCellWidget() override;

    // What the dialogs apply on OK: the tables are built from the model
    // folders and drawn.
    void applySingle(const GridCellSelection& value, bool shots, bool stations);
    void applyDifference(const GridCellSelection& a, const GridCellSelection& b, bool shots, bool stations);
    static GridCellSelection selectionOf(const Model_ColumnWidget& selector);

    // Marks the plot's cached image out of date and repaints it.
    void repaintPlot();
    // The room the cell needs: its title and buttons whole beside the
    // vertical axis strip, and a readable plot under the horizontal one.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override { return minimumSizeHint(); }

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Viewport2D> m_viewport;
    int m_column = 0;
    int m_row = 0;
    int m_symbolSize = 5;
    int m_plotWidth = 10;
    int m_plotHeight = 10;
    bool m_showAxes = true;
    bool m_decimate = true;
    int m_mode = ModeNone;

    GridCellSelection m_single;
    RootPath m_single_model_path;
    bool m_singleShots = false;
    bool m_singleStations = false;
    std::shared_ptr<Table> m_singleShotTable;
    std::shared_ptr<Table> m_singleStationTable;

    GridCellSelection m_diffA;
    GridCellSelection m_diffB;
    bool m_diffShots = false;
    bool m_diffStations = false;
    std::shared_ptr<Table> m_diffShotTable;
    std::shared_ptr<Table> m_diffStationTable;

    ColorLabel* m_title = nullptr;
    QPushButton* m_btnSingle = nullptr;
    QPushButton* m_btnDifference = nullptr;
    Painter_ColorArray_Widget* m_colorBar = nullptr;
    std::shared_ptr<Painter_ColorArray> m_colorArray;
    Painter_HorizontalWidget* m_hAxis = nullptr;
    Painter_VerticalWidget* m_vAxis = nullptr;
    std::shared_ptr<HorizontalAxisPHI> m_phi;
    std::shared_ptr<VerticalAxisPVI> m_pvi;
    Painter_Widget* m_plot = nullptr;
    std::shared_ptr<PR_CursorTrack> m_cursor;

public Q_SLOTS:
    void reload_plot();
    void options_single();
    void options_diff();
    void placeWidgets();
    void handleColorScaleModified(Painter_ColorArray_Widget* sender);
    void handleWidgetJustPainted(Painter_Widget* sender);
    // A move or another change of the merge's tables: the cell's copies of
    // them are made again from the selection shown, so that the cell keeps
    // to the merge as it is now.
    void handleMergeModified();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The height of the horizontal axis strip and the width of the vertical
    // one, both 0 without axes.
    QSize axisRoom() const;
};

// The fixed pool of 5 x 5 cells; the cell of column c and row r is list entry
// c + 5 r. Shows the first rows by columns of them in a grid.
class GridCellWidgetContainer : public QWidget {
    Q_OBJECT
public:
    GridCellWidgetContainer(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Viewport2D>& viewport,
                            int columns, int rows);
    ~GridCellWidgetContainer() override;

    GridCellWidget* cell(int column, int row) const;
    // Places the visible cells, hides the others, sizes the shared view to
    // the first cell's plot and repaints the visible plots.
    void placeCells();
    // The shown grid of cells at their minimum sizes with the gaps between
    // them; the minimum covers at most the two by two cells the display
    // opens with, so that a larger grid shares the room a screen has.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Viewport2D> m_viewport;
    int m_poolColumns = 5;
    int m_poolRows = 5;
    int m_rowsShown = 1;
    int m_columnsShown = 1;
    std::vector<GridCellWidget*> m_cells;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The "Multimap" display: option panel on the left, the cells on the right.
class ModelGridDisplay : public QSplitter {
    Q_OBJECT
public:
    explicit ModelGridDisplay(const std::shared_ptr<Program_Merge>& merge);
    ~ModelGridDisplay() override;

    // Every cell's plot image out of date and repainted (all 25).
    void repaintAllPlots();
    // The zoom window becomes the data extent.
    void zoomToExtent();

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Viewport2D> m_viewport;
    GridCellWidgetContainer* m_container = nullptr;
    QSpinBox* m_spinRows = nullptr;
    QSpinBox* m_spinColumns = nullptr;
    QCheckBox* m_chkAxes = nullptr;
    QCheckBox* m_chkDecimate = nullptr;
    ColorLabel* m_lblEasting = nullptr;
    ColorLabel* m_lblNorthing = nullptr;
    QTextBrowser* m_help = nullptr;
    std::shared_ptr<KeyClickUIH> m_keyClick;
    std::shared_ptr<WheelViewportUIH> m_wheel;
    std::shared_ptr<MouseMoveUIH> m_mouseMove;
    std::shared_ptr<ZoomRectUIH> m_zoomRect;

public Q_SLOTS:
    void handleAutoDecimate();
    void handleCheckAxes();
    void handleKeyClick(UIH* sender);
    void handleZoomer(UIH* sender);
    void handleMouseMove(UIH* sender);
    void handleWheel(UIH* sender);
    void handleSpin(int value);
};

}  // namespace Tarnwick
