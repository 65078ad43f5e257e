#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

namespace Tarnwick {

class Program_Merge;
class SWI_DispersionCurveComputer;
class SWI_Model;

// The MASW results display (to come).
class SWI_MDI_InversionSolutionWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    SWI_MDI_InversionSolutionWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model,
        const std::shared_ptr<SWI_DispersionCurveComputer>& computer);
    ~SWI_MDI_InversionSolutionWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer;

public Q_SLOTS:
    // Reads "Message" of the model's message record; no code is handled yet.
    void handle_message();
};

}  // namespace Tarnwick
