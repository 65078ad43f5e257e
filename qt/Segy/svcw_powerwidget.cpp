#include "qt/Segy/svcw_powerwidget.h"

#include "qt/Segy/svcw_shareddata.h"

namespace Tarnwick {

SVCW_PowerWidget::SVCW_PowerWidget(std::shared_ptr<SVCW_SharedData> project)
    : QWidget(nullptr), m_shared(std::move(project))
{
    setObjectName("SVCW_PowerWidget");
    connect(m_shared.get(), &SVCW_SharedData::message, this, &SVCW_PowerWidget::handle_message);
}

SVCW_PowerWidget::~SVCW_PowerWidget() = default;

void SVCW_PowerWidget::handle_message(int) {}

}  // namespace Tarnwick
