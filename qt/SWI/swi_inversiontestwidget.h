#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QCheckBox;
class QComboBox;

namespace Tarnwick {

class Program_Merge;
class SWI_DispersionCurveComputer;
class SWI_InversionWidget;
class SWI_Model;
class swi_forward_computation_wrapper;

// The interactive layer builder (sliders to come): the overlay switch, the
// "Max mode" choice and the forward model that the dispersion displays
// overlay. `modified()` follows every change of the controls.
class SWI_InversionTestWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    SWI_InversionTestWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model,
                            const std::shared_ptr<SWI_DispersionCurveComputer>& computer);
    ~SWI_InversionTestWidget() override;

    // Copies the panel's last inversion into the controls; nothing when the
    // panel has run none.
    void take_inversion(SWI_InversionWidget* panel);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer;
    QCheckBox* m_cb_overlay = nullptr;
    QComboBox* m_combo_max_mode = nullptr;
    // The forward model of the layers shown; null until layers are set.
    std::shared_ptr<swi_forward_computation_wrapper> m_forward;
    // Inversions taken over since construction.
    int m_taken_count = 0;

Q_SIGNALS:
    void modified();

public Q_SLOTS:
    void update_all();
};

}  // namespace Tarnwick
