#pragma once

#include <QSplitter>

#include <cstdint>
#include <memory>

class QCheckBox;
class QLineEdit;
class QTabWidget;

namespace Tarnwick {

class Gather;
class GatherDisplayWidget;
class GatherGroupingWidget;
class GatherNavigationWidget;
class PR_Wiggles;
class Painter_CompositeWidget;
class Program_Merge;
class RefractionMapWidget;
class SWI_DispersionCurveComputer;
class StreamEditorWidget;

// A bench for dispersion analysis of single shot gathers of a merge: a shot
// chosen on the map is grouped, run through an editable flow and cut to an
// offset window, and two phase-velocity images are computed from the
// result, without and with elevation statics. Optionally the traces are
// replaced by a Ricker wavelet travelling at a chosen velocity, to check the
// images against a known answer. The flow is kept in the merge's stream file
// "SWI_Test". GUI thread only.
class SWI_TestWidget : public QSplitter {
    Q_OBJECT
public:
    explicit SWI_TestWidget(const std::shared_ptr<Program_Merge>& merge);
    ~SWI_TestWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    // Set while the window is built or reacts to a map selection.
    bool m_busy = true;

    QTabWidget* m_left_tabs = nullptr;
    RefractionMapWidget* m_map = nullptr;
    GatherNavigationWidget* m_navigation = nullptr;
    QLineEdit* m_shot_id = nullptr;
    GatherGroupingWidget* m_grouping = nullptr;
    StreamEditorWidget* m_flow = nullptr;
    GatherDisplayWidget* m_display = nullptr;

    Painter_CompositeWidget* m_main_plot = nullptr;
    Painter_CompositeWidget* m_filtered_plot = nullptr;
    std::shared_ptr<PR_Wiggles> m_main_wiggles;
    std::shared_ptr<PR_Wiggles> m_filtered_wiggles;
    Painter_CompositeWidget* m_dispersion_plot = nullptr;
    Painter_CompositeWidget* m_dispersion_plot_statics = nullptr;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer_statics;

    // As clicked on the map, its deep copy with offsets, the grouped part,
    // the flow's result and its offset window.
    std::shared_ptr<Gather> m_map_gather;
    std::shared_ptr<Gather> m_input_gather;
    std::shared_ptr<Gather> m_grouped_gather;
    std::shared_ptr<Gather> m_processed_gather;
    std::shared_ptr<Gather> m_filtered_gather;
    // Either one makes the next main-plot load show the whole gather.
    bool m_reset_zoom = false;
    bool m_reset_zoom_once = true;

    QLineEdit* m_velocity_low = nullptr;
    QLineEdit* m_velocity_high = nullptr;
    QLineEdit* m_offset_min = nullptr;
    QLineEdit* m_offset_max = nullptr;
    QLineEdit* m_frequency_max = nullptr;
    QCheckBox* m_per_trace_window = nullptr;
    QCheckBox* m_whole_spread = nullptr;
    QCheckBox* m_lower_side = nullptr;
    QCheckBox* m_upper_side = nullptr;
    QCheckBox* m_elevation_statics = nullptr;
    QLineEdit* m_replacement_velocity = nullptr;
    QCheckBox* m_synthetic = nullptr;
    QLineEdit* m_synthetic_velocity = nullptr;
    QLineEdit* m_synthetic_frequency = nullptr;

public Q_SLOTS:
    void load_shot();
    void next_shot();
    void prior_shot();
    void handle_synth();
    void handleJustPainted(Painter_CompositeWidget* sender);
    void compute_dispersion();
    void handleNewInputGatherOrModelChanged();
    void handleGrouping();
    void handleNextGatherRequest();
    void handlePriorGatherRequest();
    void handleNavChanged(int64_t id);
    void processGather();
    void create_filtered_gather();
    void load_main_gather_plot();
    void load_filtered_gather_plot();
    void load_all_gather_plots();
    void handleDisplay();
    void handleMapClicked();
    void handleStream();

private:
    QWidget* build_map_tab();
    QWidget* build_dispersion_tab();
    // The map moved to `id` without its own announcement, then the
    // selection taken up as a click.
    void move_to(int id);
    // The wiggles of a gather plot: the gather, the cyan velocity window and
    // the display options.
    void prepare_wiggles(const std::shared_ptr<PR_Wiggles>& wiggles, const std::shared_ptr<Gather>& gather);
    // Replaces every trace of the map gather by a Ricker wavelet along
    // t = 1000 x / v.
    void make_synthetic();
};

}  // namespace Tarnwick
