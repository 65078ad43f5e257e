#include "qt/Segy/svcw_timeslicewidget.h"

#include "qt/Segy/svcw_shareddata.h"

namespace Tarnwick {

SVCW_TimeSliceWidget::SVCW_TimeSliceWidget(std::shared_ptr<SVCW_SharedData> project)
    : QWidget(nullptr), m_shared(std::move(project))
{
    setObjectName("SVCW_TimeSliceWidget");
    connect(m_shared.get(), &SVCW_SharedData::message, this, &SVCW_TimeSliceWidget::handle_message);
}

SVCW_TimeSliceWidget::~SVCW_TimeSliceWidget() = default;

void SVCW_TimeSliceWidget::handle_message(int) {}

}  // namespace Tarnwick
