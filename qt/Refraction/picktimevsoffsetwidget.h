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
class ModelGrid;
class Painter_ColorArray;
class Painter_Widget;
class Polygon;
class Program_Merge;
class Viewport2D;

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
    Painter_Widget* m_plot = nullptr;

Q_SIGNALS:
    void bin_changed();

public Q_SLOTS:
    void reload_plot();
    void handleCombo();
    void placeWidgets();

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
    // The linear events: (x1, y1, x2, y2) and their texts.
    std::vector<std::pair<std::vector<double>, std::string>> m_events;

public Q_SLOTS:
    void newBinning();
    void reloadBinningCombo();
    void handleSpin(int value);
    void unzoom();
    void clear_linear_events();
    void clear_project_polygon();
    // A finished drag of a linear event; returns its text (empty: ignored).
    std::string add_linear_event(double x1, double y1, double x2, double y2);
};

}  // namespace Tarnwick
