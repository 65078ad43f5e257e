#include "qt/Segy/svcw_correlationwidget.h"

#include "qt/Segy/svcw_shareddata.h"

namespace Tarnwick {

SVCW_CorrelationWidget::SVCW_CorrelationWidget(std::shared_ptr<SVCW_SharedData> project)
    : QWidget(nullptr), m_shared(std::move(project))
{
    setObjectName("SVCW_CorrelationWidget");
    connect(m_shared.get(), &SVCW_SharedData::message, this, &SVCW_CorrelationWidget::handle_message);
}

SVCW_CorrelationWidget::~SVCW_CorrelationWidget() = default;

void SVCW_CorrelationWidget::handle_message(int) {}

}  // namespace Tarnwick
