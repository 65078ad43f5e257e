#pragma once

#include "qt/Shared/retriedsave.h"

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;

namespace Tarnwick {

class ComboStringList;
class DataStore;
class Gather;
class KeyClickUIH;
class LineDragUIH;
class MouseClickUIH;
class MouseMoveUIH;
class PR_GatherSpider;
class Painter_CompositeWidget;
class Program_Merge;
class SliderParameter_Double;
class StreamEditorWidget;
class SWI_DispersionCurveComputer;
class SWI_Elastic2DWidget;
class SWI_InversionTestWidget;
class SWI_InversionWidget;
class SWI_MDI_DC_FK_Widget;
class SWI_MDI_DC_FV_Widget;
class SWI_MDI_Gather_FV_Widget;
class SWI_MDI_RawGatherWidget;
class SWI_Model;
class UIH;

// The window in which one surface-wave model of a merge is worked on, built
// from the launch's execution record ("Merge_Name", "VelmoraPath",
// "ModelName_SWI"; "ERROR" for a missing one). It holds the merge, the model
// and one dispersion computer for its life and hands them to every display;
// it lays out the option tabs over the basemap, the raw gather, the layer
// builder and the two dispersion planes, and opens the pick QC, anisotropy,
// MASW results and wave-equation displays as windows of their own, at most
// one of each per process.
//
// Message hub: the model's `message()` reaches `handle_message`, which reads
// "Message" of the model's message record (2 prepare the new active
// location, 3 picks edited, 4 taper zone edited, 1, 7 and 9 as documented at
// the slots; other codes are ignored). Picks and taper zones are saved every
// 5 s and on messages 3 and 4. GUI thread only. Object name "SWI_MainWIndow".
class SWI_MainWIndow : public QMainWindow, public UnsavedEdits {
    Q_OBJECT
public:
    SWI_MainWIndow(const std::shared_ptr<DataStore>& record, QWidget* parent);
    ~SWI_MainWIndow() override;

    // Why the window cannot work on its model (a merge that does not open, a
    // model that does not exist: opening never makes one); empty when it
    // can. A refused window builds nothing and saves nothing, and is deleted
    // by its opener, which tells the reason.
    std::string m_refusal;

    // The active location: its copy is prepared (offset window, processing
    // stream, azimuth window, trace balancing); with `announce` it is handed
    // to the raw gather display, its images are computed and 5 is sent.
    void prepare_active_gather(bool announce);
    // The dispersion images of the prepared gather; with `announce` 6 is sent.
    void compute_dispersion(bool announce);
    // Selection at a map position by the map mode, then the active location
    // prepared again.
    void select_location(double x, double y, bool shift);
    void update_location_counts();
    // Saves "pick_shot" and "taper_zone". A file that could not be read at
    // opening and could not be set aside then is left alone; each save tries
    // to set it aside again. A save that fails is told once (`RetriedSave`)
    // and tried again by the timer.
    void save_picks_and_tapers();
    // At opening: sets aside the picks and taper files that could not be
    // read and tells the user what became of them.
    void tell_unread_files();
    // Each true when saved.
    bool save_picks();
    bool save_tapers();
    // Saves once more; what is still unsaved (failed saves, and picks or
    // tapers held while their unread file blocks the save).
    QString saveUnsavedEdits() override;
    // Hosts a display in a new parentless frame and shows it.
    QMainWindow* show_display_window(QWidget* display);

    std::shared_ptr<DataStore> m_record;
    std::string m_merge_name;
    std::string m_model_name;
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer;
    // The prepared copy of the active location's traces; null until the first
    // preparation.
    std::shared_ptr<Gather> m_gather;

    QToolBar* m_toolbar = nullptr;
    QSplitter* m_splitter = nullptr;
    QSplitter* m_splitter_left = nullptr;
    QSplitter* m_splitter_middle = nullptr;
    QSplitter* m_splitter_right = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTabWidget* m_tabs_middle = nullptr;
    QTabWidget* m_tabs_right = nullptr;
    QTimer* m_timer = nullptr;
    RetriedSave m_pickSave{QStringLiteral("surface-wave picks")};
    RetriedSave m_taperSave{QStringLiteral("taper zones")};

    SWI_MDI_RawGatherWidget* m_raw_gather = nullptr;
    SWI_MDI_Gather_FV_Widget* m_gather_fv = nullptr;
    SWI_MDI_DC_FV_Widget* m_dc_fv = nullptr;
    SWI_MDI_DC_FK_Widget* m_dc_fk = nullptr;
    SWI_InversionTestWidget* m_layer_builder = nullptr;
    SWI_InversionWidget* m_inversion = nullptr;
    StreamEditorWidget* m_stream_editor = nullptr;
    QWidget* m_stiffness_tab = nullptr;
    ComboStringList* m_stiffness_combo = nullptr;
    Painter_CompositeWidget* m_stiffness_plot = nullptr;

    // "Options" tab, rows 0 .. 19.
    QLineEdit* m_le_max_min_offset = nullptr;
    QLineEdit* m_le_min_max_offset = nullptr;
    QLineEdit* m_le_min_offset = nullptr;
    QLineEdit* m_le_max_offset = nullptr;
    QCheckBox* m_cb_azimuth = nullptr;
    QLineEdit* m_le_azimuth = nullptr;
    QLineEdit* m_le_fan = nullptr;
    QCheckBox* m_cb_high_resolution = nullptr;
    QCheckBox* m_cb_compression = nullptr;
    QLineEdit* m_le_diagonal_weight = nullptr;
    QLineEdit* m_le_min_frequency = nullptr;
    QLineEdit* m_le_max_frequency = nullptr;
    QLineEdit* m_le_min_velocity = nullptr;
    QLineEdit* m_le_max_velocity = nullptr;
    QCheckBox* m_cb_taper = nullptr;
    QLineEdit* m_le_min_wavelength = nullptr;
    QLineEdit* m_le_max_wavelength = nullptr;
    QLineEdit* m_le_batch_velocity_error = nullptr;
    QLineEdit* m_le_batch_max_frequency = nullptr;

    // "Dispersion" tab.
    QCheckBox* m_cb_overlay_interpolated = nullptr;
    QCheckBox* m_cb_overlay_masw = nullptr;
    ComboStringList* m_solutions = nullptr;
    QLineEdit* m_le_masw_min_frequency = nullptr;
    QLineEdit* m_le_masw_max_frequency = nullptr;
    QLineEdit* m_le_interp_frequency_change = nullptr;
    QLineEdit* m_le_interp_amplitude = nullptr;
    QCheckBox* m_cb_2d_filter = nullptr;
    SliderParameter_Double* m_cutoff_x = nullptr;
    SliderParameter_Double* m_cutoff_y = nullptr;

    // Map panel.
    QComboBox* m_map_mode = nullptr;
    QLineEdit* m_le_gather_radius = nullptr;
    QCheckBox* m_cb_track_mouse = nullptr;
    QCheckBox* m_cb_spider = nullptr;
    Painter_CompositeWidget* m_map = nullptr;
    std::shared_ptr<PR_GatherSpider> m_spider;
    std::shared_ptr<MouseMoveUIH> m_map_move;
    std::shared_ptr<MouseClickUIH> m_map_click;
    std::shared_ptr<KeyClickUIH> m_map_key;
    std::shared_ptr<LineDragUIH> m_map_drag;
    std::shared_ptr<MouseMoveUIH> m_stiffness_move;

    // The frames of the displays opened from the toolbar.
    std::vector<QMainWindow*> m_hosts;

public Q_SLOTS:
    void anis_test();
    void handle_map_combo_plot(int index);
    void handle_map_combo_uih(int index);
    // Applies and stores the two offset requirements; one that does not read
    // or lies outside 0 .. 100000 is refused under its label, as typed, and
    // nothing is applied or stored.
    void handle_offset_requirements();
    void process_active_gather();
    void delete_all_picks();
    void delete_picks_bad_off();
    void load_batch_picks();
    // Picks every location in this process and saves the picks. A number it
    // computes with (the offset window, the azimuth limits when applied, the
    // dispersion options, the batch and interpolator options) that does not
    // read or lies outside its range is refused under its label, as typed,
    // and nothing is picked or saved.
    void batch_picker_fv();
    // Starts the batch picking job with the same numbers, checked the same
    // way (and the required offsets besides): a refused one starts nothing.
    void batch_picker_fk();
    void handle_message();
    void reload_stiffness();
    void handle_timer();
    void handleMouseMove_Stiff(UIH* sender);
    void compute_dispersion_curve();
    void reload_map_plot();
    void reload_map_uih();
    void handleKeyMapClick(UIH* sender);
    void handleMapClick(UIH* sender);
    void handleMapMove(UIH* sender);
    void handleMapLineDrag(UIH* sender);
    void open_wave_equation_display();
    void open_anisotropy_display();
    void open_picked_time_display();
    void open_inversion_solution_display();
    void open_input_gather_display();
    void open_fv_gather_display();
    void open_dc_fv_display();
    void open_dc_fk_display();
    void open_inverson_test_display();
    void handleLMOSlider(QWidget* sender);
    void handleOptionDC();
    void reload_solutions();

private:
    // Whether every number the batch picking computes with passes its
    // check; the first refused one is told under its label.
    bool batch_fields_accepted();
    QWidget* create_option_tabs();
    QWidget* create_options_tab();
    QWidget* create_dispersion_tab();
    QWidget* create_process_tab();
    QWidget* create_hot_keys_tab();
    QWidget* create_map_panel();
    QWidget* create_stiffness_tab();
    // The display of that kind shown: the open one raised, else a new one
    // (answered; null when one was open).
    template <class Display>
    Display* open_display();

    bool m_building = true;
};

}  // namespace Tarnwick
