/*
 * Adds a low-offset option to the shared pick QC form and fills the gather's "Predicted" picks
 * from the model, using the form's residual check boxes.
 */
#include "qt/AANS/aans_pickqcwidget.h"

#include "data/AANS/aans_model.h"
#include "data/Gather/gather.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"

#include <QCheckBox>

namespace Tarnwick {

AANS_PickQCWidget::AANS_PickQCWidget(const std::shared_ptr<Program_Merge>& merge,
                                     const std::shared_ptr<AANS_Model>& model)
    : TomoPickQCWidget(merge, model, QStringLiteral("7000")), m_model(model)
{
    setObjectName(QStringLiteral("AANS_PickQCWidget"));
    // Called here because virtual calls made during the base constructor would not reach this
    // class's overrides.
    build();
}

AANS_PickQCWidget::~AANS_PickQCWidget() = default;

// Returns the next free row, so the caller can go on below.
int AANS_PickQCWidget::addKindRows(GridLayoutWidget* grid, int row)
{
    m_chkLowOffset = grid->addCheckBox(QStringLiteral("Use low offset analysis"), row++, 1, this, SLOT(filterGather()));
    return row;
}

void AANS_PickQCWidget::predict(const std::shared_ptr<Gather>& gather)
{
    if (!m_model) return;
    // One report per call for traces whose offset disagrees with their
    // positions (the model's own summary).
    AANS_Model::gather_PredictedPicks_AANS(m_model.get(), gather, "Predicted", m_chkShotResidual->isChecked(),
                                           m_chkStationResidual->isChecked(), m_chkLowOffset->isChecked(), false);
}

bool AANS_PickQCWidget::acceptDisplay(std::string& pickColumn)
{
    if (m_displayGather->headerExists("Trace", pickColumn)) return true;
    // The string and the combo change together, so the column used and the one shown agree.
    pickColumn = "Pick_User";
    m_comboPick->selectText(QStringLiteral("Pick_User"));
    return true;
}

}  // namespace Tarnwick
