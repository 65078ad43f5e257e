/*
 * Builds a bare panel, a title label above empty stretch, that keeps the merge, model and computer
 * it is given and receives the model's messages without acting on them.
 */
#include "qt/SWI/swi_mdi_anisotropywidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_model.h"
#include "qt/Shared/colorlabel.h"

#include <QBoxLayout>

namespace Tarnwick {

SWI_MDI_AnisotropyWidget::SWI_MDI_AnisotropyWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model, const std::shared_ptr<SWI_DispersionCurveComputer>& computer)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_model(model), m_computer(computer)
{
    setObjectName("SWI_MDI_AnisotropyWidget");
    addColorLabel("Anisotropy", 0);
    addStretch(10);
    // A null model is accepted; the panel is then built without any connection.
    if (m_model) connect(m_model.get(), &SWI_Model::message, this, &SWI_MDI_AnisotropyWidget::handle_message);
}

SWI_MDI_AnisotropyWidget::~SWI_MDI_AnisotropyWidget() = default;

void SWI_MDI_AnisotropyWidget::handle_message()
{
}

}  // namespace Tarnwick
