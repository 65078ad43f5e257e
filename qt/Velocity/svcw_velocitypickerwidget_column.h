#pragma once

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>

class QCheckBox;

namespace Tarnwick {

class Array_Float_1D;
class ColorLabel;
class KeyClickUIH;
class MouseClickUIH;
class MouseMoveUIH;
class Moveout_Array;
class Moveout_Picker;
class Painter_VerticalWidgets;
class PolyLineUIH;
class PR_Wiggles;
class SVCW_SharedData;
class SVCW_VelocityPickerWidget;
class SVCW_VelocitySharedData;
class Semblance;
class UIH;
class VIC_PickLocation;
class WheelViewportUIH;

// Keys of the sampled function tables of the velocity picker panel and its
// columns (one value per sample of the analysis gather).
enum SVCW_FunctionKey {
    FunctionInterpolatedVelocity = 0,
    FunctionPickedVelocity = 1,
    FunctionInterpolatedEta = 2,
    FunctionPickedEta = 3,
    FunctionInterpolatedMaxOffset = 4,
    FunctionPickedMaxOffset = 5,
    FunctionMaxOffset = 6,
};

using SVCW_FunctionTable = std::map<int, std::shared_ptr<Array_Float_1D>>;

// One plot column of the velocity picker panel: kind 0 the analysis gather as
// wiggles, moveout-corrected with the current velocity and eta; kind 1 the
// velocity semblance; kind 2 the eta semblance. The column's plot is entry
// `kind` of the panel's Painter_VerticalWidgets; its controls sit in that
// entry's tool box. Clicks and keys pick at the position the mouse-move
// handler last reported (time = world y, value = world x); each change
// saves the current version through the panel and emits 11. The gather's
// maximum-offset picks (click, key "A") need x to be an offset: with
// "Uniform trace spacing" checked x is a trace position, and the pick is
// refused with `kUniformSpacingRefusal` in the gather's moveout label.
// GUI thread only.
class SVCW_VelocityPickerWidget_Column : public QObject {
    Q_OBJECT
public:
    static constexpr int KindGather = 0;
    static constexpr int KindVelocity = 1;
    static constexpr int KindEta = 2;
    static constexpr const char* kUniformSpacingRefusal =
        "Maximum offset not picked: uncheck \"Uniform trace spacing\" to pick by offset";

    SVCW_VelocityPickerWidget_Column(int kind, std::shared_ptr<SVCW_SharedData> project,
                                     std::shared_ptr<SVCW_VelocitySharedData> state, Painter_VerticalWidgets* plots);
    ~SVCW_VelocityPickerWidget_Column() override;

    // The column's copy of a function, null when it has none.
    std::shared_ptr<Array_Float_1D> function(int key) const;

    int m_kind;
    bool m_building = true;
    // Set by the panel that made the column; null in a column on its own.
    SVCW_VelocityPickerWidget* m_panel = nullptr;
    std::shared_ptr<SVCW_SharedData> m_project;
    std::shared_ptr<SVCW_VelocitySharedData> m_state;
    Painter_VerticalWidgets* m_plots;
    std::shared_ptr<Moveout_Array> m_moveout;
    std::shared_ptr<Semblance> m_semblance;
    // Key Q's picker, made again when the analysis timing changes.
    std::shared_ptr<Moveout_Picker> m_picker;
    SVCW_FunctionTable m_functions;
    std::shared_ptr<PR_Wiggles> m_wiggles;
    // The gather column's largest usable offset per sample.
    std::shared_ptr<Array_Float_1D> m_maxOffsetLine;

    ColorLabel* m_moveoutLabel = nullptr;
    ColorLabel* m_etaLabel = nullptr;
    ColorLabel* m_velocityLabel = nullptr;
    QCheckBox* m_chkTrackMouse = nullptr;
    QCheckBox* m_chkUniformSpacing = nullptr;
    QCheckBox* m_chkApplyEta = nullptr;

    std::shared_ptr<WheelViewportUIH> m_uihWheel;
    std::shared_ptr<MouseMoveUIH> m_uihMouseMove;
    std::shared_ptr<MouseClickUIH> m_uihLeftClick;
    std::shared_ptr<KeyClickUIH> m_uihKey;
    // Left-button polyline (red, 3 pixels): not attached to the plot.
    std::shared_ptr<PolyLineUIH> m_uihPolyLine;

public Q_SLOTS:
    void reload_gather();
    // Recomputes the column from the analysis state and rebuilds its plot.
    void compute();
    // Empties the plot: renderables, overlays and handlers.
    void reload_plot();
    void handleWheel(UIH* sender);
    void handlePolyLine_Left(UIH* sender);
    void handleKeyClick(UIH* sender);
    void handleLeftClick(UIH* sender);
    void handleMouseMove(UIH* sender);

private:
    // Writes the current version and emits 11 (through the panel when the
    // column has one).
    void picks_saved();
    // Says why a maximum-offset pick is not taken on uniform trace spacing.
    void refuse_uniform_pick();
    bool usable() const;
    void key_gather(int key, VIC_PickLocation& location, double time, double value);
    void key_semblance(int key, VIC_PickLocation& location, double time, double value);
    void auto_pick(VIC_PickLocation& location, double time, double velocity);
    void auto_update(VIC_PickLocation& location, bool crossCorrelation);
    void action_integral_pick(const std::shared_ptr<VIC_PickLocation>& location);
    void track_trace_headers(int screenX);
    void compute_gather(const std::shared_ptr<VIC_PickLocation>& location);
    void compute_vel_semb(const std::shared_ptr<VIC_PickLocation>& location);
    void compute_eta_semb(const std::shared_ptr<VIC_PickLocation>& location);
    // The offset limit per sample of the last moveout (or the user's picks)
    // into the semblance.
    void offset_limit_apply();
    std::shared_ptr<Array_Float_1D> coherence(int window, double minOffsetPercent);
    // One trial's coherence into row `trial` of the pass panel; false (one
    // report) when the moveout corrected nothing.
    bool store_trial(int trial, int window, double minOffsetPercent);
    void handlers_add();
};

}  // namespace Tarnwick
