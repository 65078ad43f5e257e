#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace Tarnwick {

class Program_Merge;
class SliderParameter_Grid_Double;
class SWI_DispersionCurveComputer;
class SWI_InversionWidget;
class SWI_Model;
class swi_forward_computation_wrapper;

// The interactive layer builder: up to three layers over a half space shaped
// with sliders (thickness and shear velocity, in the model's units), a
// forward model kept in step with them (metres; rebuilt only when the layer
// count changes), its predicted fundamental-mode curve at 4 .. 20 Hz and its
// stiffness-determinant grids. `modified()` follows every update; the main
// window then hands the overlay switch, the forward model and "Max mode" to
// the dispersion planes and the stiffness plot. GUI thread only.
class SWI_InversionTestWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    SWI_InversionTestWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model,
                            const std::shared_ptr<SWI_DispersionCurveComputer>& computer);
    ~SWI_InversionTestWidget() override;

    // Copies the panel's last inversion into the controls; nothing when the
    // panel has none. More than three layers: the first three and, on the
    // half-space slider, the half space.
    void take_inversion(SWI_InversionWidget* panel);
    // The length-unit factor u: 3.2808 for a model in feet, else 1.
    double unit_factor() const;

    static constexpr int kSliders = 4;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer;
    QCheckBox* m_cb_overlay = nullptr;
    QComboBox* m_combo_max_mode = nullptr;
    QComboBox* m_combo_layer_count = nullptr;
    QLineEdit* m_le_poisson = nullptr;
    QLineEdit* m_le_density = nullptr;
    QLineEdit* m_le_thickness_min = nullptr;
    QLineEdit* m_le_thickness_max = nullptr;
    QLineEdit* m_le_velocity_min = nullptr;
    QLineEdit* m_le_velocity_max = nullptr;
    std::vector<SliderParameter_Grid_Double*> m_thickness;
    std::vector<SliderParameter_Grid_Double*> m_velocity;
    // The forward model of the layers shown.
    std::shared_ptr<swi_forward_computation_wrapper> m_forward;
    // The predicted fundamental mode (frequency, m/s) of the last update.
    std::vector<std::pair<double, double>> m_curve;
    // Inversions taken over since construction.
    int m_taken_count = 0;

Q_SIGNALS:
    void modified();

public Q_SLOTS:
    void update_all();
    void slider_ranges();
    void handle_slider(int id);

private:
    bool m_guard = true;
};

}  // namespace Tarnwick
