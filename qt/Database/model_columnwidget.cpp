#include "qt/Database/model_columnwidget.h"

#include "qt/Shared/combostringlist.h"

#include <QHBoxLayout>
#include <QStringList>

namespace Tarnwick {

Model_ColumnWidget::Model_ColumnWidget(QWidget* parent) : BoxLayoutWidget(new QHBoxLayout)
{
    setParent(parent);
    addLabel(QStringLiteral("Select tables"));
    m_tables = addComboStringList(1);
    m_tables->setStrings({QStringLiteral("Both Shot and Station tables"), QStringLiteral("Only the Shot table"),
                          QStringLiteral("Only the Station table")});
}

bool Model_ColumnWidget::usesShotTable() const
{
    const int i = m_tables->currentIndex();
    return i == 0 || i == 1;
}

bool Model_ColumnWidget::usesStationTable() const
{
    const int i = m_tables->currentIndex();
    return i == 0 || i == 2;
}

}  // namespace Tarnwick
