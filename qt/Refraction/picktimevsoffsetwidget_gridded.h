#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class ColorLabel;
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

// Pick time against offset, gridded.
// This build shows its title only.
class PickTimeVsOffsetWidget_Gridded : public QWidget {
    Q_OBJECT
public:
    explicit PickTimeVsOffsetWidget_Gridded(const std::shared_ptr<Program_Merge>& merge);

    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick
