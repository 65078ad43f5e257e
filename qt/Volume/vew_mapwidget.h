#pragma once

#include "qt/Volume/vew_childwidget.h"

#include <memory>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QStackedWidget;

namespace Tarnwick {

class ComboStringList;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class PolyLineUIH;
class UIH;

// A map display of the volume editor: the grid outline, a 2-D header
// attribute, or a slice of a sub-volume at a sample elevation or at a depth
// below the surface. The input modes attach their handlers; what they report
// changes nothing (a finished polygon is dropped). The two slices go into
// the grid maps "qqq_slize" and "qqq_depthz", shared by all displays.
class VEW_MapWidget : public VEW_ChildWidget {
    Q_OBJECT
public:
    VEW_MapWidget(int number, std::shared_ptr<VEW_SharedData> shared);
    ~VEW_MapWidget() override;

    static constexpr const char* kSliceName = "qqq_slize";
    static constexpr const char* kDepthName = "qqq_depthz";

    Painter_CompositeWidget* m_plot = nullptr;
    std::shared_ptr<MouseMoveUIH> m_move;
    std::shared_ptr<MouseClickUIH> m_click;
    std::shared_ptr<PolyLineUIH> m_polygon;
    QRadioButton* m_rbTrack = nullptr;
    QRadioButton* m_rbPolygon = nullptr;
    QRadioButton* m_rbEllipse = nullptr;
    QRadioButton* m_rbIgnore = nullptr;
    QComboBox* m_cbDisplay = nullptr;
    QStackedWidget* m_pages = nullptr;
    ComboStringList* m_cbAttribute = nullptr;
    ComboStringList* m_cbElevationVolume = nullptr;
    ComboStringList* m_cbElevation = nullptr;
    ComboStringList* m_cbDepthVolume = nullptr;
    QLineEdit* m_leDepth = nullptr;
    ComboStringList* m_cbDiffElevationVolume1 = nullptr;
    ComboStringList* m_cbDiffElevationVolume2 = nullptr;
    ComboStringList* m_cbDiffElevation = nullptr;
    ComboStringList* m_cbDiffDepthVolume1 = nullptr;
    ComboStringList* m_cbDiffDepthVolume2 = nullptr;
    QLineEdit* m_leDiffDepth = nullptr;

public Q_SLOTS:
    void reload_plot();
    void update_display_options();
    void reload_uih();
    void handleMap_MouseClick(UIH* sender);
    void handleMap_MouseMove(UIH* sender);
    void handleMap_Polygon(UIH* sender);
};

}  // namespace Tarnwick
