#pragma once

#include <QSplitter>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class PVO_Gridded_Collection;
class Painter_ColorArray;
class Painter_ColorArray_Widget;
class Painter_CompositeWidget;
class Painter_HorizontalWidget;
class Painter_VerticalWidget;
class Painter_Widget;
class Program_Merge;
class PVO_Gridded_Data;
class Viewport2D;

// One cell of a gridded binning: its pick fold by offset and time with the
// predicted pick-time curve, on the viewport shared by all cells. Its digit
// (index + 1) is the key that assigns it a cell on the basemap.
class PVO__Gridded_CellWidget : public QWidget {
    Q_OBJECT
public:
    PVO__Gridded_CellWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Viewport2D>& viewport,
                            QWidget* parent, int row, int column, int index);

    // By row and column (0..2 each); white outside.
    static QColor cellColor(int row, int column);

    int m_row;
    int m_column;
    int m_index;
    QColor m_color;
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Viewport2D> m_viewport;
    std::shared_ptr<PVO_Gridded_Data> m_data;
    bool m_logarithm = false;
    bool m_showAxes = true;
    int m_plotWidth = 10;
    int m_plotHeight = 10;
    ColorLabel* m_label = nullptr;
    std::shared_ptr<Painter_ColorArray> m_colors;
    Painter_Widget* m_plot = nullptr;
    Painter_HorizontalWidget* m_axisX = nullptr;
    Painter_VerticalWidget* m_axisY = nullptr;
    Painter_ColorArray_Widget* m_colorBar = nullptr;

Q_SIGNALS:
    void bin_changed();

public Q_SLOTS:
    void reload_plot();
    void handleCombo();
    void placeWidgets();
    void handleColorScaleModified(Painter_ColorArray_Widget* widget);
    void handleWidgetJustPainted(Painter_Widget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// Up to rows x columns cells, index r + rows * c, of which the visible rows
// and columns are laid out.
class PVO_Gridded_CellWidgetContainer : public QWidget {
    Q_OBJECT
public:
    PVO_Gridded_CellWidgetContainer(const std::shared_ptr<Program_Merge>& merge,
                                    const std::shared_ptr<Viewport2D>& viewport, int rows, int columns);

    void placeCells();

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Viewport2D> m_viewport;
    int m_rows;
    int m_columns;
    int m_visibleRows = 2;
    int m_visibleColumns = 2;
    std::vector<PVO__Gridded_CellWidget*> m_widgets;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// Pick time against offset of gridded binnings (merge folder "PVO_Gridded"):
// the pick fold of up to nine cells chosen on the basemap, the trend and
// halo actions on the accepted cells, and the job that makes a binning.
class PickTimeVsOffsetWidget_Gridded : public QSplitter {
    Q_OBJECT
public:
    explicit PickTimeVsOffsetWidget_Gridded(const std::shared_ptr<Program_Merge>& merge);

    std::shared_ptr<Program_Merge> m_merge;
    bool m_loading = true;
    std::shared_ptr<Viewport2D> m_viewport;
    std::shared_ptr<PVO_Gridded_Collection> m_binning;
    ComboStringList* m_comboBinning = nullptr;
    ColorLabel* m_pickLabel = nullptr;
    QSpinBox* m_spinRows = nullptr;
    QSpinBox* m_spinColumns = nullptr;
    QLineEdit* m_leMaxTime = nullptr;
    QLineEdit* m_leMaxOffset = nullptr;
    QCheckBox* m_chkLog = nullptr;
    QCheckBox* m_chkHalo = nullptr;
    QLineEdit* m_leHalo = nullptr;
    ColorLabel* m_haloLabel = nullptr;
    PVO_Gridded_CellWidgetContainer* m_container = nullptr;

public Q_SLOTS:
    void reloadBinningCombo();
    void handleComboBinning();
    void handleSpin(int value);
    void unzoom();
    void handle_halo();
    void create_trends();
    void pick_kill();
    void newBinning();
    // A key pressed on the basemap at (x, y): the widgets of that digit
    // take the accepted cell nearest to the position.
    void handleKeyMapClick(int key, double x, double y);
};

}  // namespace Tarnwick
