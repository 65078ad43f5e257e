#pragma once

#include <QColor>
#include <QWidget>

#include <memory>
#include <vector>

namespace Tarnwick {

// One vector of a spider diagram; the colour and value are kept for the
// caller, not drawn.
struct SpiderWidgetItem {
    double m_x = 0.0;
    double m_y = 0.0;
    QColor m_color;
    int m_value = 0;
};

// Vectors from the widget's centre over concentric rings labelled with
// their values (y upward). Items are stored for reuse between fillings: only
// the first `m_count` are drawn. The caller repaints after filling.
class Spider_Widget : public QWidget {
    Q_OBJECT
public:
    explicit Spider_Widget(QWidget* parent = nullptr);

    void addItem(double x, double y, QColor color, int value);
    void clear();

    std::vector<std::shared_ptr<SpiderWidgetItem>> m_items;
    int m_count = 0;
    double m_maxAbsX = 0.1;
    double m_maxAbsY = 0.1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace Tarnwick
