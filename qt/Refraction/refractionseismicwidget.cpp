#include "qt/Refraction/refractionseismicwidget.h"

#include "qt/Graphics/widgets.h"
#include "qt/Shared/tools_qt.h"

#include <QVBoxLayout>

namespace Tarnwick {

RefractionSeismicWidget::RefractionSeismicWidget(const std::shared_ptr<Program_Merge>& merge,
                                                 const std::string& baseName, int number, bool flag,
                                                 const std::string& order)
    : QWidget(nullptr), m_merge(merge), m_baseName(baseName), m_number(number), m_flag(flag), m_order(order)
{
    setObjectName(QStringLiteral("RefractionSeismicWidget"));
    Tools_Qt::placeholder_fill(this, QString::fromStdString(order) + QStringLiteral(" picker"));
    m_plot = new Painter_CompositeWidget(this, false, false, 0, 0);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_plot, 10);
}

}  // namespace Tarnwick
