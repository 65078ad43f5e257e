#pragma once

#include <QSplitter>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class Elastic2D_NodeDefinition;
class Gather;
class GatherDisplayWidget;
class KeyClickUIH;
class Line;
class LineDragUIH;
class MouseClickUIH;
class MouseMoveUIH;
class PR_Wiggles;
class Painter_CompositeWidget;
class PolyLineUIH;
class Program_Merge;
class Radon_Linear;
class SWI_DispersionCurveComputer;
class SWI_Inversion_Results_Collection;
class SWI_Inversion_Results_Shot;
class SWI_Model;
class SWI_Picks_PR;
class SWI_SimpleTaperZone;
class SWI_VelocityGuide_PR;
class SWI_WaveEquation;
class SimpleTableWidget;
class StackedArrayWidget;
class UIH;

// The wave-equation display: a 2-D elastic finite-difference model held by
// its SWI_WaveEquation object, the gathers recorded in it (or synthetic
// linear events laid on them), their dispersion images and Radon transform,
// the model's arrays as a cross-section, and the particle motion of a
// clicked trace. Three panels: options, the gather and model tabs, the two
// dispersion planes. It shares merge, model and the main window's
// dispersion computer; everything else is its own. GUI thread only.
class SWI_Elastic2DWidget : public QSplitter {
    Q_OBJECT
public:
    SWI_Elastic2DWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model,
        const std::shared_ptr<SWI_DispersionCurveComputer>& computer);
    ~SWI_Elastic2DWidget() override;

    QCheckBox* m_synthetic_override = nullptr;
    std::vector<QLineEdit*> m_synthetic_velocity;
    std::vector<QLineEdit*> m_synthetic_time;
    std::vector<QLineEdit*> m_synthetic_amplitude;
    std::vector<QLineEdit*> m_synthetic_frequency;
    std::vector<QCheckBox*> m_synthetic_on;
    bool m_spare = false;
    bool m_being_built = true;
    QRadioButton* m_fast_v = nullptr;
    QRadioButton* m_fast_t = nullptr;
    QRadioButton* m_slow_v = nullptr;
    QRadioButton* m_slow_t = nullptr;
    std::shared_ptr<SWI_SimpleTaperZone> m_taper;
    Painter_CompositeWidget* m_section_plot = nullptr;
    ComboStringList* m_attribute_list = nullptr;
    Painter_CompositeWidget* m_gather_plot = nullptr;
    ComboStringList* m_gather_view = nullptr;
    std::shared_ptr<Gather> m_gather;
    std::shared_ptr<PR_Wiggles> m_wiggles;
    std::shared_ptr<MouseClickUIH> m_gather_click;
    std::shared_ptr<KeyClickUIH> m_gather_key;
    std::shared_ptr<LineDragUIH> m_gather_drag;
    std::shared_ptr<MouseMoveUIH> m_gather_move;
    Painter_CompositeWidget* m_filtered_plot = nullptr;
    std::shared_ptr<PR_Wiggles> m_filtered_wiggles;
    std::shared_ptr<Gather> m_filtered_gather;
    std::shared_ptr<Radon_Linear> m_radon;
    GatherDisplayWidget* m_display_options = nullptr;
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_WaveEquation> m_weq;
    StackedArrayWidget* m_trace_analysis = nullptr;
    QCheckBox* m_radon_synthetic = nullptr;
    Painter_CompositeWidget* m_radon_plot = nullptr;
    QLineEdit* m_radon_min_velocity = nullptr;
    QLineEdit* m_radon_max_velocity = nullptr;
    QLineEdit* m_radon_min_tau = nullptr;
    QLineEdit* m_radon_max_tau = nullptr;
    QLineEdit* m_radon_cutoff = nullptr;
    std::shared_ptr<SWI_Inversion_Results_Collection> m_masw_solution;
    ComboStringList* m_solution_list = nullptr;
    std::shared_ptr<SWI_Inversion_Results_Collection> m_profile_solution;
    QLineEdit* m_min_offset = nullptr;
    QLineEdit* m_max_offset = nullptr;
    QLineEdit* m_max_frequency = nullptr;
    QLineEdit* m_min_velocity = nullptr;
    QLineEdit* m_max_velocity = nullptr;
    QLineEdit* m_min_wavelength = nullptr;
    QLineEdit* m_max_wavelength = nullptr;
    ComboStringList* m_method_list = nullptr;
    QCheckBox* m_apply_taper = nullptr;
    QRadioButton* m_input_gather = nullptr;
    QRadioButton* m_radon_gather = nullptr;
    ComboStringList* m_gather_list = nullptr;
    ComboStringList* m_source_list = nullptr;
    QLineEdit* m_pm_window = nullptr;
    QCheckBox* m_use_gpu = nullptr;
    QCheckBox* m_overlay_masw = nullptr;
    Painter_CompositeWidget* m_profile_plot = nullptr;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer;
    std::shared_ptr<SWI_Picks_PR> m_model_picks_pr;
    std::shared_ptr<SWI_Picks_PR> m_synthetic_picks_pr;
    std::shared_ptr<Line> m_line;
    std::shared_ptr<MouseClickUIH> m_fv_click;
    std::shared_ptr<MouseMoveUIH> m_fv_move;
    std::shared_ptr<KeyClickUIH> m_fv_key;
    std::shared_ptr<PolyLineUIH> m_fv_poly_left;
    std::shared_ptr<PolyLineUIH> m_fv_poly_key;
    std::shared_ptr<PolyLineUIH> m_fk_poly_left;
    std::shared_ptr<SWI_VelocityGuide_PR> m_guide;
    std::shared_ptr<SWI_Inversion_Results_Shot> m_profile;
    std::shared_ptr<Elastic2D_NodeDefinition> m_reference_nodes;
    std::shared_ptr<Elastic2D_NodeDefinition> m_model_nodes;
    std::shared_ptr<Elastic2D_NodeDefinition> m_spare_nodes;
    ColorLabel* m_status = nullptr;
    SimpleTableWidget* m_pick_table = nullptr;
    QLineEdit* m_descent_iterations = nullptr;
    QLineEdit* m_smooth_iterations = nullptr;
    QComboBox* m_error_term = nullptr;
    QComboBox* m_corner_weighting = nullptr;

    Painter_CompositeWidget* m_fv_plot = nullptr;
    Painter_CompositeWidget* m_fk_plot = nullptr;
    QPushButton* m_steepest_descent = nullptr;
    // A solution name that named no stored inversion: not asked for again
    // until the list is reloaded, so it is reported once.
    std::string m_profile_failed_name;

public Q_SLOTS:
    void handle_radio();
    void compute_radon();
    void radon_inverse();
    void update_inversion_data();
    void clear_dispersion_curve_picks();
    void bulk_shift();
    // One steepest-descent update of the elastic model against the picks. A
    // number it computes with (the dispersion options and the two iteration
    // counts) that does not read or lies outside its range is refused under
    // its label, as typed, and the model is left as it is.
    void single_iteration_vp();
    // The dispersion options into the wave-equation object, read clamped for
    // the displays.
    void prep_dc_options();
    void reload_vertical_profile_widget();
    void compute_dispersion_curve();
    void reload_dispersion_curve_plot();
    void reload_dispersion_curve_plot_fv();
    void reload_dispersion_curve_plot_fk();
    void handle_message();
    void reload_solutions();
    void step_all();
    void smooth_model();
    void create_model_picks();
    void create_model_masw();
    void create_model();
    void reload_plot();
    void reload_gather();
    void reload_combo();
    void make_synthetic();
    void reload_seismic_uih();
    void handleKeySeismicClick(UIH* sender);
    void handleSeismicClick(UIH* sender);
    void handleSeismicMove(UIH* sender);
    void handleSeismicLineDrag(UIH* sender);
    void handlePolyLine_Left_FK(UIH* sender);
    void handlePolyLine_Left_FV(UIH* sender);
    void handlePolyLine_Key_FV(UIH* sender);
    void handleMouseClick_FV(UIH* sender);
    void handleMouseMove_FV(UIH* sender);
    void handleKeyClick_FV(UIH* sender);

private:
    // The dispersion options into the wave-equation object: clamped, or
    // (`accepted`) as typed once their checks passed.
    void store_dc_options(bool accepted);
    QWidget* build_options();
    QWidget* build_inversion();
    QWidget* build_centre();
    // Shows a processed copy of the selected gather (cursor views 1 and 2).
    void show_view(double frequency, double velocity, bool keepBin);
    double unit_factor() const;
    // The fundamental-mode curve of the MASW solution at the active
    // location, as a blue line over the FV plot.
    void overlay_masw_solution();
    // The main window's computer holds computed images.
    bool images_computed() const;
    // The synthetic picks against the reference ones, into the table.
    void show_pick_statistics();
    // Synthetic picks along a finished poly-line of the FV or FK plot.
    void pick_along(PolyLineUIH& line, bool wavenumber);
};

}  // namespace Tarnwick
