#pragma once

#include "qt/Shared/retriedsave.h"

#include <QPointer>
#include <QSplitter>

#include <memory>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace Tarnwick {

class ComboStringList;
class Line;
class LineDragUIH;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class Program_Merge;
class SWI_DispersionCurveComputer;
class SWI_Model;
class UIH;

// The pick quality-control display of a surface-wave model: for one mode a
// map of the phase velocity picked at one frequency, or of the lowest or
// highest picked frequency, over every picked location, and a section of
// the mode's curves along a line dragged on the map. Clicks on either plot
// make a location active (message 2); a drag sets the model's line
// (message 0); "Edit the selected frequency" smooths the picks of the mode
// at the frequency over the map and saves them (message 3); a save that
// fails is told once (`RetriedSave`) until one lands. Reacts to
// messages 0 (line), 9 (redraw) and, with the auto-reload box, 3. GUI thread
// only. Object name "SWI_MDI_PickedTimeWidget".
class SWI_MDI_PickedTimeWidget : public QSplitter {
    Q_OBJECT
public:
    SWI_MDI_PickedTimeWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model,
        const std::shared_ptr<SWI_DispersionCurveComputer>& computer);
    ~SWI_MDI_PickedTimeWidget() override;

    // The frequency list's entry i: i df truncated to hundredths, "%f".
    static QString frequency_text(int index, double df);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer;
    bool m_loading = true;
    QRadioButton* m_rb_velocity = nullptr;
    QRadioButton* m_rb_maximum = nullptr;
    QRadioButton* m_rb_minimum = nullptr;
    QCheckBox* m_cb_sources = nullptr;
    QCheckBox* m_cb_stations = nullptr;
    QCheckBox* m_cb_picked = nullptr;
    ComboStringList* m_frequency = nullptr;
    ComboStringList* m_mode = nullptr;
    ComboStringList* m_mouse_mode = nullptr;
    Painter_CompositeWidget* m_map = nullptr;
    Painter_CompositeWidget* m_profile = nullptr;
    QCheckBox* m_cb_auto_reload = nullptr;
    std::shared_ptr<Line> m_line;
    QLineEdit* m_le_radius = nullptr;
    std::shared_ptr<MouseClickUIH> m_map_click;
    std::shared_ptr<LineDragUIH> m_map_drag;
    std::shared_ptr<MouseMoveUIH> m_map_move;
    std::shared_ptr<MouseClickUIH> m_profile_click;
    std::shared_ptr<MouseMoveUIH> m_profile_move;
    // The window that saves the model's picks on message 3 (and tells a
    // failure itself); while it lives the display leaves the save to it.
    QPointer<QObject> m_picksSaver;
    RetriedSave m_pickSave{QStringLiteral("surface-wave picks"), QStringLiteral("Picks not saved")};

public Q_SLOTS:
    void reload_plot();
    void handle_new_line();
    void reload_all();
    void reload_overlay();
    void load_uih();
    void prior_freq();
    void next_freq();
    void handle_message();
    void handleMapClick(UIH* sender);
    void handleMapMove(UIH* sender);
    void handleKeyMapClick(UIH* sender);
    void handleMapLineDrag(UIH* sender);
    void handleProfileClick(UIH* sender);
    void handleProfileMove(UIH* sender);
    // Smooths the phase velocity of every pick of the mode within 0.55 df of
    // the frequency over the map, in two weighted passes, saves "pick_shot"
    // (unless `m_picksSaver` does) and sends message 3. A radius that does not
    // read or lies outside 10 .. 1000 is refused under its label, as typed,
    // and no pick is changed or saved.
    void pick_smooth_one_freq();

private:
    // The map point under the profile cursor; false without a profile line.
    bool profile_point(double& x, double& y) const;
    bool stepping_allowed() const;
};

}  // namespace Tarnwick
