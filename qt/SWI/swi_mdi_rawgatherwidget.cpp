#include "qt/SWI/swi_mdi_rawgatherwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_model.h"
#include "qt/Shared/colorlabel.h"

#include <QBoxLayout>

namespace Tarnwick {

SWI_MDI_RawGatherWidget::SWI_MDI_RawGatherWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_model(model)
{
    setObjectName("SWI_MDI_RawGatherWidget");
    addColorLabel("Raw gather", 0);
    addStretch(10);
    if (m_model) connect(m_model.get(), &SWI_Model::message, this, &SWI_MDI_RawGatherWidget::handle_message);
}

SWI_MDI_RawGatherWidget::~SWI_MDI_RawGatherWidget() = default;

void SWI_MDI_RawGatherWidget::handle_message()
{
}

void SWI_MDI_RawGatherWidget::handle_active_gather_modified() { ++m_modified_count; }

}  // namespace Tarnwick
