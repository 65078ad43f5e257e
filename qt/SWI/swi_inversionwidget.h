#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

namespace Tarnwick {

class Program_Merge;
class SWI_DispersionCurveComputer;
class SWI_Model;
class SWI_Inversion_New;

// The layered inversion panel (to come): the inversion it last ran.
class SWI_InversionWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    SWI_InversionWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model,
        const std::shared_ptr<SWI_DispersionCurveComputer>& computer);
    ~SWI_InversionWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer;
    // Null until an inversion ran.
    std::shared_ptr<SWI_Inversion_New> m_inversion;

public Q_SLOTS:
    // Reads "Message" of the model's message record; no code is handled yet.
    void handle_message();
};

}  // namespace Tarnwick
