#pragma once

#include <QWidget>

#include <vector>

namespace Tarnwick {

// Columns side by side: the first `m_visible_count` child widgets share the
// width equally, `m_spacing` pixels apart and from the edges; the others are
// hidden. Laid out on every resize and whenever the shown count changes.
class HorizontalWidgets : public QWidget {
    Q_OBJECT
public:
    explicit HorizontalWidgets(QWidget* parent = nullptr);
    ~HorizontalWidgets() override;

    // Adopts the widget as the next column.
    void addWidget(QWidget* widget);
    void setVisibleCount(int count);
    // Places the columns (nothing without widgets, or when a column would be
    // narrower than 5 pixels).
    void layoutWidgets();

    std::vector<QWidget*> m_widgets;
    int m_visible_count = 1;
    int m_spacing = 10;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace Tarnwick
