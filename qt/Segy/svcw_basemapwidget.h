#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QRadioButton;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class KeyClickUIH;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class SVCW_SharedData;
class UIH;

// One attribute of a comparison project's volumes (or of its CMP gathers'
// grid) as a map of bins, with the project's cursor and selected lines. A
// move over the map moves the project's cursor (code 2), a click selects a
// bin and reads its CMP gather (code 3). The lists fill on code 4 or on
// "Reload volume list". GUI thread only.
class SVCW_BasemapWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit SVCW_BasemapWidget(std::shared_ptr<SVCW_SharedData> project);
    ~SVCW_BasemapWidget() override;

    // The bin of a map position of the project grid: each number is the
    // transformed value plus 0.5, truncated toward zero.
    static void bin_of(const SVCW_SharedData& project, double x, double y, int32_t& inlineNumber,
                       int32_t& crosslineNumber);
    // A map click: the bin under the position becomes the selection (its CDP
    // position, no time), its CMP gather is read and message 3 sent. A move:
    // the bin becomes the cursor (no time) and message 2 is sent. Nothing
    // without a project grid.
    static void select_bin_at(SVCW_SharedData& project, double x, double y);
    static void cursor_bin_at(SVCW_SharedData& project, double x, double y);

    std::shared_ptr<SVCW_SharedData> m_shared;
    bool m_loading = true;
    Painter_CompositeWidget* m_plot = nullptr;
    ColorLabel* m_label_selected = nullptr;
    ColorLabel* m_label_cursor = nullptr;
    QRadioButton* m_radio_cdp_grid = nullptr;
    QRadioButton* m_radio_volume_grid = nullptr;
    ComboStringList* m_combo_volume = nullptr;
    ComboStringList* m_combo_attribute = nullptr;
    std::shared_ptr<MouseClickUIH> m_mapLeftClick;
    std::shared_ptr<MouseMoveUIH> m_mapMouseMove;
    std::shared_ptr<KeyClickUIH> m_mapKeyClick;
    std::shared_ptr<KeyClickUIH> m_keyClick;
    std::shared_ptr<MouseMoveUIH> m_mouseMove;
    std::shared_ptr<MouseClickUIH> m_leftClick;

public Q_SLOTS:
    void handle_message(int code);
    void reload_combo_volume();
    void reload_combo_attribute();
    void handle_combo_volume();
    void handle_combo_attribute();
    void reload_map();
    void handle_map_click(int inlineNumber, int crosslineNumber);
    void handle_map_move(int inlineNumber, int crosslineNumber);
    void handleKeyClick(UIH* sender);
    void handleLeftClick(UIH* sender);
    void handleMouseMove(UIH* sender);
    void handleMapKeyClick(UIH* sender);
    void handleMapLeftClick(UIH* sender);
    void handleMapMouseMove(UIH* sender);

private:
    bool cdpGridInUse() const;
    void write_cursor_label();
    void write_selected_label();
    void repaint_plot();
};

}  // namespace Tarnwick
