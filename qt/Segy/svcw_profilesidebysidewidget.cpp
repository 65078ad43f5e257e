#include "qt/Segy/svcw_profilesidebysidewidget.h"

#include "qt/Segy/svcw_shareddata.h"

namespace Tarnwick {

SVCW_ProfileSideBySideWidget::SVCW_ProfileSideBySideWidget(std::shared_ptr<SVCW_SharedData> project, int32_t columns, bool inlineKind, bool publishLine)
    : QWidget(nullptr), m_shared(std::move(project)), m_columns(columns), m_inlineKind(inlineKind), m_publishLine(publishLine)
{
    setObjectName("SVCW_ProfileSideBySideWidget");
    connect(m_shared.get(), &SVCW_SharedData::message, this, &SVCW_ProfileSideBySideWidget::handle_message);
}

SVCW_ProfileSideBySideWidget::~SVCW_ProfileSideBySideWidget() = default;

void SVCW_ProfileSideBySideWidget::handle_message(int) {}

void SVCW_ProfileSideBySideWidget::force_layout() { updateGeometry(); }

}  // namespace Tarnwick
