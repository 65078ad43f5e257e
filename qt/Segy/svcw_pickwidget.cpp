#include "qt/Segy/svcw_pickwidget.h"

#include "qt/Segy/svcw_shareddata.h"

namespace Tarnwick {

SVCW_PickWidget::SVCW_PickWidget(std::shared_ptr<SVCW_SharedData> project)
    : QWidget(nullptr), m_shared(std::move(project))
{
    setObjectName("SVCW_PickWidget");
    connect(m_shared.get(), &SVCW_SharedData::message, this, &SVCW_PickWidget::handle_message);
}

SVCW_PickWidget::~SVCW_PickWidget() = default;

void SVCW_PickWidget::handle_message(int) {}

}  // namespace Tarnwick
