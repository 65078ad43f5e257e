#include "qt/SWI/swi_inversiontestwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_forward_computation.h"
#include "data/SWI/swi_model.h"
#include "qt/SWI/swi_inversionwidget.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>

namespace Tarnwick {

SWI_InversionTestWidget::SWI_InversionTestWidget(const std::shared_ptr<Program_Merge>& merge,
                                                 const std::shared_ptr<SWI_Model>& model,
                                                 const std::shared_ptr<SWI_DispersionCurveComputer>& computer)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_model(model), m_computer(computer)
{
    setObjectName("SWI_InversionTestWidget");
    m_cb_overlay = addCheckBox("Overlay prediction on dispersion curves", 0, this, SLOT(update_all()));
    GridLayoutWidget* grid = addGridLayoutWidget(0, 3, 3);
    grid->addLabel("Max mode", 0, 0);
    m_combo_max_mode = grid->addComboBox(0, 1);
    m_combo_max_mode->addItems({"Just fundamental mode", "2 modes", "3 modes"});
    connect(m_combo_max_mode, &QComboBox::currentIndexChanged, this, &SWI_InversionTestWidget::update_all);
    addStretch(10);
}

SWI_InversionTestWidget::~SWI_InversionTestWidget() = default;

void SWI_InversionTestWidget::update_all() { Q_EMIT modified(); }

void SWI_InversionTestWidget::take_inversion(SWI_InversionWidget* panel)
{
    if (!panel || !panel->m_inversion || !panel->m_result_valid) return;
    ++m_taken_count;
    update_all();
}

}  // namespace Tarnwick
