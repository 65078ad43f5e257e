#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <QColor>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class KeyClickUIH;
class MouseClickUIH;
class MouseMoveUIH;
class PR_Array2D;
class Painter_CompositeWidget;
class PolyLineUIH;
class Program_Merge;
class SWI_DispersionCurveComputer;
class SWI_Inversion_Results_Collection;
class SWI_Model;
class SWI_PickList;
class SWI_PickList_Interpolation;
class SWI_PickList_Interpolation_PR;
class SWI_Picks_PR;
class UIH;
class swi_forward_computation_wrapper;

// The keys both dispersion planes share: 1, 2 and 3 set the pick mode 0, 1
// or 2 (message 8); the arrows move to the nearest location north, south,
// west or east (Ctrl: only unpicked ones, Shift: only picked ones, Shift
// winning) and Space to the next location to pick. True when the key was
// one of them. The modifiers are those of the application at the key press.
bool handle_hot_keys(const std::shared_ptr<SWI_Model>& model, const std::shared_ptr<KeyClickUIH>& keys);

// The pick edits both dispersion planes share, for `mode` at the frequency
// `f` of the grid step `df`: D removes the pick near f, C the mode's picks,
// X those of modes 0 to 4, and F replaces the mode's picks by those that
// `pickAlong(i, g, velocity)` finds at each frequency g = i * df of the
// tracked curve's range (values above -9999 only). Any other key changes
// nothing. False only for F without a valid curve: nothing changed then.
bool apply_pick_edit_key(int key, SWI_PickList& picks, int32_t mode, double f, double df,
                         const std::shared_ptr<SWI_PickList_Interpolation>& curve,
                         const std::function<double(int32_t i, double g, double velocity)>& pickAlong);

// A curve of one mode over the frequency grid, as long as the grid, not
// valid and with an empty range.
std::shared_ptr<SWI_PickList_Interpolation> make_pick_list_interpolation(int32_t mode);

// The fundamental-mode curve (frequency, m/s) of the stored inversion
// `name` at the active location, 4 .. 20 Hz by 0.5 Hz, with the phase-velocity
// search v_start, v_upper, dv; empty without one. A name that names no
// collection is reported once: it is kept in `failedName`, and while it is
// the name asked for, nothing is looked up (empty `failedName` to ask again).
std::vector<std::pair<double, double>> masw_solution_curve(const std::shared_ptr<SWI_Model>& model,
                                                           const std::string& name, std::string& failedName,
                                                           double v_start, double v_upper, double dv);
// The same curve from a collection already at hand.
std::vector<std::pair<double, double>> masw_solution_curve(const std::shared_ptr<SWI_Model>& model,
                                                           const std::shared_ptr<SWI_Inversion_Results_Collection>& collection,
                                                           double v_start, double v_upper, double dv);

// The marks of a curve overlay.
struct SWI_CurveMarks {
    bool cross = false;
    bool plus = false;
    bool square = false;
    bool line = false;
    int32_t symbolSize = 7;
};

// An overlay of the curve in one colour with the given marks; with
// `wavenumber` drawn at f / v - (slope f + intercept).
std::shared_ptr<SWI_PickList_Interpolation_PR> make_pick_list_interpolation_renderable(
    const std::shared_ptr<SWI_PickList_Interpolation>& curve, const QColor& colour, const SWI_CurveMarks& marks,
    bool wavenumber = false, double slope = 0.0, double intercept = 0.0);

// The frequency/phase-velocity plane of the active location: the computer's
// f-v image (white, grey, green) with the location's picks, and on request
// the curve predicted from the other locations with the peaks it guides to
// and the ridge tracked from them, the layer builder's curves, the
// fundamental mode of a stored MASW solution and the predicted curves of the
// last interactive inversion. Picks are made with the keys A, Z, D, C, F, X
// and with left-button poly-lines; every edit goes into the model's active
// pick list and is announced as message 3. The cursor is sent as message 7.
// The main window writes the `m_` options before `reload_plot`. GUI thread
// only. Object name "SWI_MDI_DC_FV_Widget".
class SWI_MDI_DC_FV_Widget : public BoxLayoutWidget {
    Q_OBJECT
public:
    SWI_MDI_DC_FV_Widget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model,
        const std::shared_ptr<SWI_DispersionCurveComputer>& computer);
    ~SWI_MDI_DC_FV_Widget() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer;
    Painter_CompositeWidget* m_plot = nullptr;
    std::shared_ptr<PR_Array2D> m_image;
    std::shared_ptr<SWI_Picks_PR> m_picks;
    std::shared_ptr<MouseClickUIH> m_click;
    std::shared_ptr<MouseMoveUIH> m_move;
    std::shared_ptr<KeyClickUIH> m_key;
    std::shared_ptr<PolyLineUIH> m_polyline;

    // Display options, written by the main window before `reload_plot`.
    double m_max_frequency = 25.0;
    double m_interp_max_freq_change = 200.0;
    double m_interp_amplitude_percent = 50.0;
    // The tracked curve of the last reload (key F); null after a reload
    // without the interpolated-picks overlay.
    std::shared_ptr<SWI_PickList_Interpolation> m_tracked_curve;
    bool m_overlay_interpolated_picks = false;
    bool m_overlay_layer_builder = false;
    int m_layer_builder_mode_count = 0;
    std::shared_ptr<swi_forward_computation_wrapper> m_layer_builder_forward;
    bool m_overlay_masw_solution = false;
    std::string m_masw_solution_name;
    double m_masw_min_frequency = 4.0;
    double m_masw_max_frequency = 18.0;
    // A solution name that named no collection: not asked for again (one
    // report) until another name is chosen or the list is reloaded, which
    // empties it.
    std::string m_masw_failed_name;

    // Reloads since construction.
    int m_reload_count = 0;

public Q_SLOTS:
    // 1, 6 and 8 reload, 3 repaints, 7 moves the cursor.
    void handle_message();
    void reload_plot();
    void handlePolyLine_Left_FV(UIH* sender);
    void handlePolyLine_Key_FV(UIH* sender);
    void handleMouseClick_FV(UIH* sender);
    void handleMouseMove_FV(UIH* sender);
    void handleKeyClick_FV(UIH* sender);

private:
    void overlay_interpolated_picks();
    void overlay_layer_builder(double unitFactor);
    void overlay_masw_solution(double unitFactor);
    // Repaints the cached image and the overlays.
    void repaint_plot();

    bool m_building = true;
};

}  // namespace Tarnwick
