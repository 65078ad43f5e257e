#pragma once

// The colour bar beside or below a plot, and the histogram of the colour
// entries drawn in the plot's last repaint.

#include "qt/Shared/boxlayoutwidget.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QRadioButton;

namespace Tarnwick {

class Array_I32_1D;
class Painter_ColorArray;

// Shows a plot's colour array with a value scale. A widget lower than it is
// wide is painted horizontally (scale below the strip), any other vertically
// (entry 0 at the bottom, scale right of the strip). A left-button drag along
// the scale locks the range to the dragged span (a drag under 4 pixels
// unlocks); the wheel shifts a locked range by 5 %; the right button opens the
// menu of dead zones, range lock, the process-wide global colour range and
// the colour scales.
class Painter_ColorArray_Widget : public QWidget {
    Q_OBJECT
public:
    explicit Painter_ColorArray_Widget(QWidget* parent = nullptr);
    ~Painter_ColorArray_Widget() override;

    // Fills the context menu (the right button shows it at the cursor).
    void buildContextMenu(QMenu* menu);

    std::shared_ptr<Painter_ColorArray> m_colorArray;
    bool m_logLabels = false;
    bool m_paintedHorizontal = false;
    bool m_paintedVertical = false;
    double m_cellSize = 1.0;
    int m_barThickness = 20;
    double m_pixelOffset = 0.0;
    double m_pixelScale = 0.0;
    QPen m_tickPen;
    QFont m_labelFont;
    QColor m_deadZoneColor{255, 192, 192};
    QColor m_dragColor{128, 255, 255};
    QFont m_titleFont;
    QPen m_titlePen;
    QString m_title;
    // Where the last paint wrote the scale's labels: a label that would
    // overlap another is left out.
    std::vector<QRect> m_labelRects;
    // And their texts, with as many decimals as the tick step needs.
    QStringList m_labelTexts;
    bool m_dragging = false;
    int m_dragStart = 0;
    int m_dragEnd = 0;

Q_SIGNALS:
    void justPainted();
    void deadModified();
    void colorsModified(Painter_ColorArray_Widget* widget);

public Q_SLOTS:
    void clearDeadZones();
    void rangeLock();
    void rangeUnlock();
    void handleColorScale();
    void reloadColorScales();
    void buffer_copy_to_buffer();
    void buffer_copy_from_buffer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void paintHorizontal(QPainter& painter);
    void paintVertical(QPainter& painter);
    bool rangeShown() const;
};

// The histogram of a colour array's counted entries (or of an own histogram
// over min..max when no colour array is set), in log or linear count scale,
// with the mean and spread of the values written to a label.
class Painter_ColorHistogram_Widget : public QWidget {
    Q_OBJECT
public:
    explicit Painter_ColorHistogram_Widget(QWidget* parent = nullptr);
    ~Painter_ColorHistogram_Widget() override;

    std::shared_ptr<Painter_ColorArray> m_colorArray;
    bool m_log = true;
    int m_paintCount = 0;
    double m_binWidth = 1.0;
    QPen m_pen;
    QFont m_font;
    QLabel* m_label = nullptr;
    std::shared_ptr<Array_I32_1D> m_histogram;
    double m_min = 0.0;
    double m_max = 100.0;
    // The value labels the last paint wrote, with the decimals of their step.
    QStringList m_labelTexts;

Q_SIGNALS:
    void just_painted();

public Q_SLOTS:
    void handleColorScale();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void writeStatistics(const Array_I32_1D& histogram);
};

// A histogram with its "Log"/"Linear" choice and the statistics label.
class Painter_ColorHistogram_BoxWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit Painter_ColorHistogram_BoxWidget();
    ~Painter_ColorHistogram_BoxWidget() override;

    // The box and its histogram take the array; the histogram repaints.
    void setColorArray(const std::shared_ptr<Painter_ColorArray>& colors);

    // The histogram's least width in pixels.
    static constexpr int kMinimumHistogramWidth = 120;

    std::shared_ptr<Painter_ColorArray> m_colorArray;
    QLabel* m_label = nullptr;
    Painter_ColorHistogram_Widget* m_histogramWidget = nullptr;
    QRadioButton* m_radLog = nullptr;
    QRadioButton* m_radLinear = nullptr;

public Q_SLOTS:
    void handle_rad();
};

}  // namespace Tarnwick
