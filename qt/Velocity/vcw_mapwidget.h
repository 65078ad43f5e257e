#pragma once

// A map panel of the velocity comparison window: one derived quantity of
// each volume (velocity or vertical travel time, at a constant elevation or
// at a depth below the surface) and their node-by-node difference, side by
// side or stacked. The maps are kept in the volumes' grids under names that
// carry the panel number, so several panels share the volumes undisturbed.

#include "qt/Velocity/vcw_childwidget.h"

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace Tarnwick {

class ColorLabel;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget_Grid;
class PR_Grid3D;
class ScreenCapper;
class UIH;

class VCW_MapWidget : public VCW_ChildWidget {
    Q_OBJECT
public:
    VCW_MapWidget(bool sideBySide, int number, std::shared_ptr<VCW_SharedData> data);
    ~VCW_MapWidget() override;

    // The title label above plot 0 (first volume), 1 (second) or 2
    // (difference); null for another number.
    ColorLabel* plot_label(int plot) const;
    // The names of this panel's value and OK maps for a map type.
    std::string map_name(int type) const;
    std::string ok_name(int type) const;

    bool m_busy = true;
    QComboBox* m_comboType = nullptr;
    Painter_CompositeWidget_Grid* m_plots = nullptr;
    int m_row[3] = {0, 0, 0};
    int m_column[3] = {0, 0, 0};
    std::shared_ptr<MouseMoveUIH> m_moveUIH;
    std::shared_ptr<MouseClickUIH> m_clickUIH;
    QCheckBox* m_checkShots = nullptr;
    QCheckBox* m_checkStations = nullptr;
    QLabel* m_labelValue = nullptr;
    QLineEdit* m_editValue = nullptr;
    QCheckBox* m_checkAxes = nullptr;
    double m_depth = 200.0;
    double m_elevation = 1000.0;
    std::shared_ptr<ScreenCapper> m_screenCapper;
    // The maps drawn on the three plots at the last reload.
    std::shared_ptr<PR_Grid3D> m_drawn[3];

public Q_SLOTS:
    void handle_axes();
    void lock_range();
    void reload();
    void handle_type_combo();
    void handle_mouse_move();
    void handle_mouse_click();
    void handleMap_MouseClick(UIH* sender);
    void handleMap_MouseMove(UIH* sender);

private:
    void setValueControls();
};

}  // namespace Tarnwick
