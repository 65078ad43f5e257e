#include "qt/Database/geometrywidget_difference.h"

#include "qt/Database/model_columnwidget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace Tarnwick {

GeometryWidget_Difference::GeometryWidget_Difference(const std::shared_ptr<Program_Merge>& merge) : m_merge(merge)
{
    setObjectName(QStringLiteral("GeometryWidget_Difference"));
    auto* layout = new QHBoxLayout(this);
    auto* side = new QVBoxLayout;
    m_columnA = new Model_ColumnWidget(merge, QStringLiteral("First model"), 0);
    m_columnB = new Model_ColumnWidget(merge, QStringLiteral("Second model"), 0);
    side->addWidget(m_columnA, 0);
    side->addWidget(m_columnB, 0);
    side->addStretch(10);
    layout->addLayout(side, 0);
    layout->addStretch(10);
}

}  // namespace Tarnwick
