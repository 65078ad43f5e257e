#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>

class QCheckBox;

namespace Tarnwick {

class Array_Double_1D;
class Array_Float_2D;
class FFT_2D;
class KeyClickUIH;
class MouseClickUIH;
class MouseMoveUIH;
class PR_Array2D;
class PR_Points;
class Painter_CompositeWidget;
class PolyLineUIH;
class Program_Merge;
class SliderParameter_Box_Double;
class SWI_DispersionCurveComputer;
class SWI_LMO;
class SWI_Model;
class SWI_PickList_Interpolation;
class SWI_Picks_PR;
class UIH;
class swi_forward_computation_wrapper;

// The frequency/wavenumber plane of the active location: the computer's f-k
// image (wavenumber = 1 / wavelength, growing downward) picked as the
// phase-velocity plane is (the same hot keys, pick keys, poly-lines and
// messages; picks are stored as phase velocity f / k). "Apply linear moveout"
// with its "Slope" shears a copy of the image about the row of half the
// maximum frequency, so that the shown wavenumber is k - (m_lmo_alpha f +
// m_lmo_beta), and the 2-D low-pass filter then smooths that copy; the
// computer's image is never changed. GUI thread only. Object name
// "SWI_MDI_DC_FK_Widget".
class SWI_MDI_DC_FK_Widget : public BoxLayoutWidget {
    Q_OBJECT
public:
    SWI_MDI_DC_FK_Widget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model,
        const std::shared_ptr<SWI_DispersionCurveComputer>& computer);
    ~SWI_MDI_DC_FK_Widget() override;

    // The shown wavenumber's moveout at f, in single precision.
    double moveout(double f) const;
    // The shift of row i in wavenumber samples (0 without one).
    double row_shift(int32_t i) const;
    // A copy of the frequency/wavenumber `curve` (true wavenumbers) drawn as
    // the plane shows it: each wavenumber lowered by the moveout.
    std::shared_ptr<PR_Points> shown_curve(const PR_Points& curve) const;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer;
    QCheckBox* m_cb_lmo = nullptr;
    SliderParameter_Box_Double* m_slope = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    std::shared_ptr<SWI_Picks_PR> m_picks;
    std::shared_ptr<MouseClickUIH> m_click;
    std::shared_ptr<MouseMoveUIH> m_move;
    std::shared_ptr<KeyClickUIH> m_key;
    std::shared_ptr<PolyLineUIH> m_polyline;
    // A second poly-line with no keys, which never collects a line.
    std::shared_ptr<PolyLineUIH> m_polyline_key;
    std::shared_ptr<FFT_2D> m_filter;
    std::shared_ptr<Array_Float_2D> m_image_copy;
    std::shared_ptr<Array_Double_1D> m_shifts;
    std::shared_ptr<SWI_LMO> m_lmo;
    std::shared_ptr<PR_Array2D> m_image;

    // Display options, written by the main window before `reload_plot`.
    double m_max_frequency = 25.0;
    double m_interp_max_freq_change = 200.0;
    double m_interp_amplitude_percent = 50.0;
    std::shared_ptr<SWI_PickList_Interpolation> m_tracked_curve;
    bool m_overlay_interpolated_picks = false;
    // Written by the main window; this plane draws no layer-builder curves.
    bool m_overlay_layer_builder = false;
    int m_layer_builder_mode_count = 0;
    std::shared_ptr<swi_forward_computation_wrapper> m_layer_builder_forward;
    bool m_overlay_masw_solution = false;
    std::string m_masw_solution_name;
    double m_masw_min_frequency = 4.0;
    double m_masw_max_frequency = 18.0;
    // As in the phase-velocity plane: a failed name is not asked for again.
    std::string m_masw_failed_name;
    bool m_apply_2d_filter = false;
    double m_cutoff_x = 0.2;
    double m_cutoff_y = 0.2;
    double m_lmo_alpha = 0.0;
    double m_lmo_beta = 0.0;

    // Reloads since construction.
    int m_reload_count = 0;

public Q_SLOTS:
    // 1, 6 and 8 reload, 3 repaints, 7 moves the cursor.
    void handle_message();
    void reload_plot();
    void load_dispersion_curve_plot_fk();
    void handleLMOSlider(QWidget* sender);
    void handlePolyLine_Left_FK(UIH* sender);
    void handlePolyLine_Key_FK(UIH* sender);
    void handlePolyLine_FK(UIH* sender);
    void handleMouseClick_FK(UIH* sender);
    void handleMouseMove_FK(UIH* sender);
    void handleKeyClick_FK(UIH* sender);

private:
    void repaint_plot();
    bool m_building = true;
};

}  // namespace Tarnwick
