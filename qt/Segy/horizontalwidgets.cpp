/*
 * Keeps a row of equally wide columns in step with the widget's size. Adding a column, changing
 * the shown count and resizing all end in the same layout pass, which works from the stored list
 * and count.
 */
#include "qt/Segy/horizontalwidgets.h"

#include <algorithm>

namespace Tarnwick {

HorizontalWidgets::HorizontalWidgets(QWidget* parent) : QWidget(parent) {}

HorizontalWidgets::~HorizontalWidgets() = default;

void HorizontalWidgets::addWidget(QWidget* widget)
{
    if (!widget) return;
    // Qt hides a widget when its parent changes; the layout pass shows it again if it falls within
    // the count.
    widget->setParent(this);
    m_widgets.push_back(widget);
    layoutWidgets();
}

void HorizontalWidgets::setVisibleCount(int count)
{
    m_visible_count = count;
    layoutWidgets();
}

void HorizontalWidgets::layoutWidgets()
{
    if (m_widgets.empty()) return;
    const int n = std::clamp(m_visible_count, 1, static_cast<int>(m_widgets.size()));
    // The clamped count is stored, so set it after adding the columns: 3 asked for with one widget
    // becomes 1 and stays 1.
    m_visible_count = n;
    // There is one gap more than there are columns: 320 pixels, 2 columns and spacing 10 give (320
    // - 30) / 2 = 145, placed at x = 10 and 165.
    const int columnWidth = (width() - (n + 1) * m_spacing) / n;
    if (columnWidth < 5) return;
    for (size_t i = 0; i < m_widgets.size(); ++i) {
        QWidget* w = m_widgets[i];
        if (static_cast<int>(i) < n) {
            w->setGeometry(m_spacing + static_cast<int>(i) * (columnWidth + m_spacing), m_spacing, columnWidth,
                           height() - 2 * m_spacing);
            w->show();
        } else {
            w->hide();
        }
    }
}

void HorizontalWidgets::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutWidgets();
}

}  // namespace Tarnwick
