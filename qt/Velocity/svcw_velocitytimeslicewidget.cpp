#include "qt/Velocity/svcw_velocitytimeslicewidget.h"

#include "qt/Segy/svcw_shareddata.h"

namespace Tarnwick {

SVCW_VelocityTimeSliceWidget::SVCW_VelocityTimeSliceWidget(std::shared_ptr<SVCW_SharedData> project, int32_t sliceCount)
    : QWidget(nullptr), m_shared(std::move(project)), m_sliceCount(sliceCount)
{
    setObjectName("SVCW_VelocityTimeSliceWidget");
    connect(m_shared.get(), &SVCW_SharedData::message, this, &SVCW_VelocityTimeSliceWidget::handle_message);
}

SVCW_VelocityTimeSliceWidget::~SVCW_VelocityTimeSliceWidget() = default;

void SVCW_VelocityTimeSliceWidget::handle_message(int) {}

}  // namespace Tarnwick
