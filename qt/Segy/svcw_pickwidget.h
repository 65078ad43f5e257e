#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class KeyClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class PolyLineUIH;
class PR_Grid3D;
class SVCW_SharedData;
class UIH;

// One horizon picked on two of the project's volumes as two maps, and the
// map of "profile 1 minus profile 2" where both are picked; the cells pair
// by inline and crossline numbers over the bins both grids hold. It follows
// horizon edits (code 7) of the horizon shown; a poly-line drawn on a map
// becomes the project's polygon (code 9). GUI thread only.
class SVCW_PickWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit SVCW_PickWidget(std::shared_ptr<SVCW_SharedData> project);
    ~SVCW_PickWidget() override;

    // The horizon shown (1 .. 10).
    int32_t horizon() const;

    std::shared_ptr<SVCW_SharedData> m_project;
    bool m_loading = true;
    std::string m_diffLayerName;
    Painter_CompositeWidget* m_plots[3] = {nullptr, nullptr, nullptr};
    std::shared_ptr<PR_Grid3D> m_maps[3];
    ComboStringList* m_combo_volume1 = nullptr;
    ComboStringList* m_combo_volume2 = nullptr;
    ColorLabel* m_label_diff = nullptr;
    ComboStringList* m_combo_horizon = nullptr;
    ComboStringList* m_combo_attribute = nullptr;
    std::shared_ptr<MouseMoveUIH> m_mouseMove;
    std::shared_ptr<PolyLineUIH> m_polyLine;

public Q_SLOTS:
    void load_plots();
    void handle_message(int code);
    void handleMapMouseMove(UIH* sender);
    void handlePolyLine(UIH* sender);
    void handleMapKeyClick(UIH* sender);

private:
    // Draws one map of the named layer and mask when it has cells.
    void draw(int index, const std::string& layer, const std::string& mask, bool any);
};

}  // namespace Tarnwick
