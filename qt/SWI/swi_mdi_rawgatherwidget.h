#pragma once

#include <QTabWidget>

#include <memory>

class QComboBox;
class QLineEdit;
class QSplitter;

namespace Tarnwick {

class Gather;
class GatherDisplayWidget;
class KeyClickUIH;
class LineDragUIH;
class MouseClickUIH;
class MouseMoveUIH;
class PR_Wiggles;
class Painter_CompositeWidget;
class Program_Merge;
class Radon_Linear;
class SWI_Model;
class SWI_TaperZone_PR;
class SWI_VelocityGuide_PR;
class UIH;

// The active location's gather in offset and time ("Seismic", "Display
// options") with its taper zone shaded, edited by dragging with the left
// button in one of four mouse modes (keys 1 to 4: fast velocity, fast
// intercept, slow velocity, slow intercept; every edit announces message 4),
// and the linear Radon transform of the same gather ("Linear Radon
// transform"). The main window hands it the prepared gather. GUI thread
// only. Object name "SWI_MDI_RawGatherWidget".
class SWI_MDI_RawGatherWidget : public QTabWidget {
    Q_OBJECT
public:
    SWI_MDI_RawGatherWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model);
    ~SWI_MDI_RawGatherWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    // The prepared gather handed over by the main window; when unset the
    // model's active gather is shown.
    std::shared_ptr<Gather> m_gather;
    // Redraws since construction.
    int m_modified_count = 0;

    QComboBox* m_mouse_mode = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    GatherDisplayWidget* m_options = nullptr;
    std::shared_ptr<PR_Wiggles> m_wiggles;
    std::shared_ptr<SWI_TaperZone_PR> m_taper;
    std::shared_ptr<SWI_VelocityGuide_PR> m_guide;
    std::shared_ptr<Radon_Linear> m_radon;
    QSplitter* m_radon_splitter = nullptr;
    Painter_CompositeWidget* m_radon_plot = nullptr;
    QLineEdit* m_le_min_velocity = nullptr;
    QLineEdit* m_le_max_velocity = nullptr;
    QLineEdit* m_le_min_tau = nullptr;
    QLineEdit* m_le_max_tau = nullptr;
    std::shared_ptr<MouseMoveUIH> m_move;
    std::shared_ptr<KeyClickUIH> m_key;
    std::shared_ptr<MouseClickUIH> m_click;
    std::shared_ptr<LineDragUIH> m_drag;

public Q_SLOTS:
    void nuke_all_taper();
    void compute_radon();
    void handle_active_gather_modified();
    // 5 redraws; other codes nothing.
    void handle_message();
    void reload_seismic_uih();
    void handleKeySeismicClick(UIH* sender);
    void handleSeismicMove(UIH* sender);
    void handleSeismicClick(UIH* sender);
    void handleSeismicLineDrag(UIH* sender);

private:
    void repaint_seismic();
};

}  // namespace Tarnwick
