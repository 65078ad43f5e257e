#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QLineEdit;

namespace Tarnwick {

class ComboStringList;
class GridLayoutWidget;
class KeyClickUIH;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class SimpleVolume;
class SVCW_SharedData;
class UIH;

// The frame of the comparison maps of two of the project's volumes within a
// time window (the correlation and power panels): "Volume #1", "Volume #2",
// "Start time" and "End time" over one map plot, the map panels' busy guard,
// bin selection (code 3) and cursor tracking (code 2). Code 4 only refills
// the volume lists; a map is computed on request ("Reload plot", Return in a
// time field, a volume change) and on code 9. The project's cursor overlay
// is not drawn. GUI thread only.
class SVCW_VolumePairMapWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit SVCW_VolumePairMapWidget(std::shared_ptr<SVCW_SharedData> project);
    ~SVCW_VolumePairMapWidget() override;

    std::shared_ptr<SVCW_SharedData> m_shared;
    bool m_loading = true;
    Painter_CompositeWidget* m_plot = nullptr;
    ComboStringList* m_combo_volume1 = nullptr;
    ComboStringList* m_combo_volume2 = nullptr;
    QLineEdit* m_edit_start_time = nullptr;
    QLineEdit* m_edit_end_time = nullptr;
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
    virtual void reload_map() = 0;
    void handle_map_click(int inlineNumber, int crosslineNumber);
    void handle_map_move(int inlineNumber, int crosslineNumber);
    void handleKeyClick(UIH* sender);
    void handleLeftClick(UIH* sender);
    void handleMouseMove(UIH* sender);
    void handleMapKeyClick(UIH* sender);
    void handleMapLeftClick(UIH* sender);
    void handleMapMouseMove(UIH* sender);

protected:
    // The volume rows (0 to 3) of the control grid; the panel adds its own
    // rows below and then the plot.
    GridLayoutWidget* build_controls();
    void add_plot();
    // The common first steps of a redraw: the plot emptied and unzoomed;
    // false when there is nothing to draw (busy, inconsistent project, no
    // volume listed, or a combo not naming a volume), and, saying so in the
    // top label, for two volumes on different grids. Otherwise the two
    // volumes and the window read from the fields.
    bool begin_map(std::shared_ptr<SimpleVolume>& volume1, std::shared_ptr<SimpleVolume>& volume2, float& start,
                   float& end);
    // Draws the named array of volume 1's grid (mask "Valid") with the map
    // handlers and the project polygon, fitted.
    void draw_map(const std::shared_ptr<SimpleVolume>& volume1, const std::string& array);
};

}  // namespace Tarnwick
