#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QSlider;

namespace Tarnwick {

class ColorLabel;
class Painter_CompositeWidget;
class SVCW_SharedData;
class SVCW_VelocitySharedData;

// The action-integral debugger tab: steps through the time slices of the
// last action-integral pick (key P in the velocity column) and shows, for
// one slice, the input coherence, the slowness and the travel time of its
// eikonal solution over velocity (x) and eta (y). Nothing is drawn until a
// pick has run and the slider is reloaded or moved; a new pick shows at the
// next reload.
class SVCW_AIP_SliceWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    SVCW_AIP_SliceWidget(std::shared_ptr<SVCW_SharedData> project, std::shared_ptr<SVCW_VelocitySharedData> state);
    ~SVCW_AIP_SliceWidget() override;

    // The three plots, left to right, and the cubes they show.
    static constexpr int kPlotCount = 3;
    static const char* const kCubes[kPlotCount];

    std::shared_ptr<SVCW_SharedData> m_project;
    std::shared_ptr<SVCW_VelocitySharedData> m_state;
    // Set while building and while the slider range changes: no redraw.
    bool m_busy = true;
    QSlider* m_slider = nullptr;
    ColorLabel* m_label = nullptr;
    Painter_CompositeWidget* m_plots[kPlotCount] = {nullptr, nullptr, nullptr};

public Q_SLOTS:
    void handle_slider(int value);
    void reload_top();
    void reload_plots();

private:
    // True when the last pick left slices to show.
    bool has_result() const;
};

}  // namespace Tarnwick
