#include "qt/Segy/svcw_profiletogglewidget.h"

#include "qt/Segy/svcw_shareddata.h"

namespace Tarnwick {

SVCW_ProfileToggleWidget::SVCW_ProfileToggleWidget(std::shared_ptr<SVCW_SharedData> project, bool inlineKind, bool publishLine)
    : QWidget(nullptr), m_shared(std::move(project)), m_inlineKind(inlineKind), m_publishLine(publishLine)
{
    setObjectName("SVCW_ProfileToggleWidget");
    connect(m_shared.get(), &SVCW_SharedData::message, this, &SVCW_ProfileToggleWidget::handle_message);
}

SVCW_ProfileToggleWidget::~SVCW_ProfileToggleWidget() = default;

void SVCW_ProfileToggleWidget::handle_message(int) {}

void SVCW_ProfileToggleWidget::force_layout() { updateGeometry(); }

}  // namespace Tarnwick
