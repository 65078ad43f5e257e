#pragma once

// The vertical profile panel of the velocity comparison window: a basemap on
// which a location is chosen and the velocity curves of both volumes there,
// against elevation or depth, with an imported vertical profile.

#include "qt/Velocity/vcw_childwidget.h"

#include <memory>

class QCheckBox;
class QRadioButton;
class QWidget;

namespace Tarnwick {

class KeyClickUIH;
class MouseClickUIH;
class MouseMoveUIH;
class PR_Points;
class Painter_CompositeWidget;
class UIH;

class VCW_VerticalProfileWidget : public VCW_ChildWidget {
    Q_OBJECT
public:
    VCW_VerticalProfileWidget(int number, std::shared_ptr<VCW_SharedData> data);
    ~VCW_VerticalProfileWidget() override;

    QWidget* build_controls();
    // Chooses the imported profile nearest to (x, y) (the first on ties).
    void select_nearest_profile(double x, double y);

    bool m_busy = true;
    double m_x = 0.0;
    double m_y = 0.0;
    int m_profileIndex = -9999;
    QRadioButton* m_radioLocationClick = nullptr;
    QRadioButton* m_radioLocationMove = nullptr;
    QRadioButton* m_radioProfileKey = nullptr;
    QRadioButton* m_radioProfileMove = nullptr;
    QRadioButton* m_radioElevation = nullptr;
    QRadioButton* m_radioDepth = nullptr;
    QCheckBox* m_checkShots = nullptr;
    QCheckBox* m_checkStations = nullptr;
    QCheckBox* m_checkProfiles = nullptr;
    QCheckBox* m_checkLabels = nullptr;
    Painter_CompositeWidget* m_basemap = nullptr;
    Painter_CompositeWidget* m_profilePlot = nullptr;
    std::shared_ptr<KeyClickUIH> m_keyUIH;
    std::shared_ptr<MouseClickUIH> m_clickUIH;
    std::shared_ptr<MouseMoveUIH> m_moveUIH;
    std::shared_ptr<PR_Points> m_locationMarker;
    std::shared_ptr<PR_Points> m_profileMarker;

public Q_SLOTS:
    void reload_basemap();
    void reload_profile();
    void handle_changed();
    void handle_pro_changed();
    void handle_mouse_move();
    void handle_mouse_click();
    void handleMap_MouseClick(UIH* sender);
    void handleMap_MouseMove(UIH* sender);
    void handleMap_KeyClick(UIH* sender);
};

}  // namespace Tarnwick
