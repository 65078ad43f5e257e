#pragma once

#include "qt/Segy/svcw_profilesidebysidewidget.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class Gather;
class GatherPlot_HeaderWidget;
class KeyClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class PR_Wiggles;
class SVCW_SharedData;
class UIH;

// One inline (or crossline) of one of two chosen volumes at a time, flipped
// with Escape in the same zoom window, and the place where horizons are
// picked on the shown volume with hot keys (S, A seed and track; D, F, X, Z
// delete; N selects the cell). The line row, the wiggle options, the cursor
// report and the separate window are those of the side-by-side panel.
// GUI thread only.
class SVCW_ProfileToggleWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    SVCW_ProfileToggleWidget(std::shared_ptr<SVCW_SharedData> project, bool inlineKind, bool publishLine);
    ~SVCW_ProfileToggleWidget() override;

    // The AGC window (ms) as the field gives it: 400 when unreadable, within
    // 50 .. 2000, written back.
    double agc_window();
    // The project volume shown (the index of the active combo), -1 when the
    // combo has no current entry.
    int shown_volume() const;

    std::shared_ptr<SVCW_SharedData> m_project;
    bool m_inlineMode = true;
    bool m_broadcast = false;
    int32_t m_line = 3333;
    bool m_loading = true;
    bool m_showSecond = false;
    std::vector<std::shared_ptr<Gather>> m_profiles;
    std::shared_ptr<PR_Wiggles> m_wiggles;
    std::vector<GatherPlot_HeaderWidget*> m_headerStrips;
    int32_t m_cursorInline = 0;
    int32_t m_cursorCrossline = 0;
    std::shared_ptr<KeyClickUIH> m_keyClick;
    std::shared_ptr<MouseMoveUIH> m_mouseMove;
    SVCW_LineRow m_lineRow;
    QCheckBox* m_chkAgc = nullptr;
    QLineEdit* m_leAgc = nullptr;
    ComboStringList* m_cbBackground = nullptr;
    ComboStringList* m_cbActive1 = nullptr;
    ComboStringList* m_cbActive2 = nullptr;
    ColorLabel* m_lblInfo = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;

public Q_SLOTS:
    void reload_combo_volume();
    void handle_active_combo();
    void force_layout();
    void handleExtraCombo(int index);
    void new_window();
    void reload_plot();
    void clear();
    void move_next();
    void move_prior();
    void handle_selected();
    void handle_text();
    void handle_message(int code);
    void handleKeyClick(UIH* sender);
    void handleMouseMove(UIH* sender);
    void reload_attributes();
    void handleLeftClick(UIH* sender);

private:
    void keep_zoom();
    // The horizon number of "Pick this horizon" (1 .. 10).
    int32_t horizon() const;
    void horizon_edited(int32_t n);
};

}  // namespace Tarnwick
