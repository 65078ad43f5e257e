#include "qt/SWI/swi_mdi_dc_fk_widget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/colorlabel.h"

#include <QBoxLayout>

namespace Tarnwick {

SWI_MDI_DC_FK_Widget::SWI_MDI_DC_FK_Widget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model, const std::shared_ptr<SWI_DispersionCurveComputer>& computer)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_model(model), m_computer(computer)
{
    setObjectName("SWI_MDI_DC_FK_Widget");
    addColorLabel("Dispersion curve, frequency and wavenumber", 0);
    addStretch(10);
    if (m_model) connect(m_model.get(), &SWI_Model::message, this, &SWI_MDI_DC_FK_Widget::handle_message);
}

SWI_MDI_DC_FK_Widget::~SWI_MDI_DC_FK_Widget() = default;

void SWI_MDI_DC_FK_Widget::handle_message()
{
    if (!m_model) return;
    // The plane itself is still to come; its reloads are counted.
    const int code = m_model->m_message->value_get_int("Message", -999);
    if (code == 1 || code == 6 || code == 8) reload_plot();
}

void SWI_MDI_DC_FK_Widget::reload_plot() { ++m_reload_count; }

}  // namespace Tarnwick
