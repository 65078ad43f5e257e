#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

#include <string>

namespace Tarnwick {

class Program_Merge;
class SWI_DispersionCurveComputer;
class SWI_Model;
class swi_forward_computation_wrapper;

// The frequency/wavenumber dispersion plane (display to come): its options.
class SWI_MDI_DC_FK_Widget : public BoxLayoutWidget {
    Q_OBJECT
public:
    SWI_MDI_DC_FK_Widget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model,
        const std::shared_ptr<SWI_DispersionCurveComputer>& computer);
    ~SWI_MDI_DC_FK_Widget() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer;

    // Display options, written by the main window before `reload_plot`.
    double m_max_frequency = 25.0;
    double m_interp_max_freq_change = 200.0;
    double m_interp_amplitude_percent = 50.0;
    bool m_overlay_interpolated_picks = false;
    bool m_overlay_layer_builder = false;
    int m_layer_builder_mode_count = 0;
    std::shared_ptr<swi_forward_computation_wrapper> m_layer_builder_forward;
    bool m_overlay_masw_solution = false;
    std::string m_masw_solution_name;
    double m_masw_min_frequency = 4.0;
    double m_masw_max_frequency = 18.0;
    bool m_apply_2d_filter = false;
    double m_cutoff_x = 0.2;
    double m_cutoff_y = 0.2;
    double m_lmo_alpha = 0.0;
    double m_lmo_beta = 0.0;

    // Reloads since construction.
    int m_reload_count = 0;

public Q_SLOTS:
    // Reloads on 1, 6 and 8.
    void handle_message();
    void reload_plot();
};

}  // namespace Tarnwick
