/*
 * Measures the text heights up front through a painter on a scratch image, so height() is only a
 * map lookup.
 */
#include "qt/Graphics/courierheighttable.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace Tarnwick {

CourierHeightTable::CourierHeightTable()
{
    // Nothing is drawn on the image; its resolution decides how many pixels a point size gives.
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (int s = kSmallest; s <= kLargest; ++s) {
        painter.setFont(QFont(QStringLiteral("Courier"), s));
        m_heights[s] = painter.fontMetrics().size(Qt::TextSingleLine, QStringLiteral("yHkMqp")).height();
    }
}

CourierHeightTable& CourierHeightTable::instance()
{
    static CourierHeightTable table;
    return table;
}

int CourierHeightTable::height() const
{
    return height(12);
}

int CourierHeightTable::height(int points) const
{
    // A size of 3 reads the entry for 6, and 50 the one for 40.
    const auto it = m_heights.find(std::clamp(points, kSmallest, kLargest));
    return it == m_heights.end() ? 0 : it->second;
}

}  // namespace Tarnwick
