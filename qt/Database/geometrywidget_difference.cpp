#include "qt/Database/geometrywidget_difference.h"

#include "qt/Database/model_columnwidget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace Tarnwick {

GeometryWidget_Difference::GeometryWidget_Difference(const std::shared_ptr<Program_Merge>& merge)
    : BoxLayoutWidget(new QHBoxLayout, 3, 3), m_merge(merge)
{
    setObjectName(QStringLiteral("GeometryWidget_Difference"));
    auto* side = addVBoxLayoutWidget(0, 0, 3);
    m_columnA = new Model_ColumnWidget(merge, QStringLiteral("First model"), 0);
    m_columnB = new Model_ColumnWidget(merge, QStringLiteral("Second model"), 0);
    side->addWidget(m_columnA, 0);
    side->addWidget(m_columnB, 0);
    side->addStretch(10);
    addStretch(10);
}

GeometryWidget_Difference::~GeometryWidget_Difference() = default;

}  // namespace Tarnwick
