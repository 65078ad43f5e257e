#pragma once

#include <QTabWidget>

#include <memory>

namespace Tarnwick {

class GatherDisplayWidget;
class PR_Wiggles;
class Painter_CompositeWidget;
class Program_Merge;
class SWI_DispersionCurveComputer;
class SWI_Model;

// The active location's gather at the single frequency under the cursor of
// the dispersion planes, each trace shifted by offset x -1000 / phase
// velocity ms, so that energy at that phase velocity lines up (tabs
// "Seismic" and "Display options"). Follows message 7 while the images are
// computed; message 5 empties it. The time axis is locked to 200 .. 500 ms.
// GUI thread only. Object name "SWI_MDI_Gather_FV_Widget".
class SWI_MDI_Gather_FV_Widget : public QTabWidget {
    Q_OBJECT
public:
    SWI_MDI_Gather_FV_Widget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model,
        const std::shared_ptr<SWI_DispersionCurveComputer>& computer);
    ~SWI_MDI_Gather_FV_Widget() override;

    // Builds and shows the single-frequency gather; nothing for a phase
    // velocity of 0 or without an active gather.
    void show_frequency(double frequency, double velocity);
    void clear_plot();

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer;
    Painter_CompositeWidget* m_plot = nullptr;
    GatherDisplayWidget* m_options = nullptr;
    std::shared_ptr<PR_Wiggles> m_wiggles;

public Q_SLOTS:
    // 5 empties the plot, 7 shows ("Frequency", "PhaseVelocity").
    void handle_message();
};

}  // namespace Tarnwick
