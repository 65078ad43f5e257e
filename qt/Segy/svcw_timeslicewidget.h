#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QSlider;
class QSpinBox;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class Grid3D;
class HorizontalWidgets;
class KeyClickUIH;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class PR_Grid3D;
class SVCW_SharedData;
class UIH;

// One column of the time-slice panel: a slice of one volume (entries 0 and
// 1) or the comparison of the two (entry 2). `m_name` is the float array
// that holds the column's slice, unique in the project.
struct SVCW_TimeSliceWidget_Entry {
    Painter_CompositeWidget* m_plot = nullptr;
    ComboStringList* m_combo = nullptr;
    ColorLabel* m_label = nullptr;
    std::shared_ptr<PR_Grid3D> m_renderable;
    std::string m_name;
    QSpinBox* m_shift = nullptr;
};

// Time slices of two of the project's volumes side by side and, with
// "Comparison", a third map comparing them (normalised difference or
// windowed cross-correlation). The time comes from the edit or the slider,
// may follow the cursor time of other panels ("Moves"), and can be shifted
// per slice; the three maps zoom together. Moves and clicks on a map move
// the project's cursor (code 2) and select a bin (code 3). GUI thread only.
class SVCW_TimeSliceWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit SVCW_TimeSliceWidget(std::shared_ptr<SVCW_SharedData> project);
    ~SVCW_TimeSliceWidget() override;

    // The longest time both compared volumes reach (ms; 500 without one).
    double maximum_time() const;
    // The time field as an integer (100 when unreadable), clamped to
    // [0, maximum time] and written back.
    int read_time();

    bool m_loading = true;
    std::shared_ptr<SVCW_SharedData> m_shared;
    HorizontalWidgets* m_plots = nullptr;
    std::vector<std::shared_ptr<SVCW_TimeSliceWidget_Entry>> m_entries;
    QSlider* m_slider_time = nullptr;
    QCheckBox* m_check_clicks = nullptr;
    QCheckBox* m_check_moves = nullptr;
    QCheckBox* m_check_grid = nullptr;
    QCheckBox* m_check_comparison = nullptr;
    QCheckBox* m_check_cursor = nullptr;
    QLineEdit* m_edit_time = nullptr;
    ComboStringList* m_combo_patch = nullptr;
    std::shared_ptr<MouseClickUIH> m_mapLeftClick;
    std::shared_ptr<MouseMoveUIH> m_mapMouseMove;
    std::shared_ptr<KeyClickUIH> m_mapKeyClick;

public Q_SLOTS:
    void handle_cursor();
    void zoom_request_unzoom();
    void zoom_request_zoom(double x1, double x2, double y1, double y2);
    void compare_xc();
    void compare_diff();
    void handle_num_plots();
    void load_plots();
    void handleSlider(int value);
    void handle_time();
    void handle_message(int code);
    void handleMapKeyClick(UIH* sender);
    void handleMapLeftClick(UIH* sender);
    void handleMapMouseMove(UIH* sender);

private:
    void build_entry(int index);
    void reset_plot(Painter_CompositeWidget* plot);
    void attach_handlers(Painter_CompositeWidget* plot);
    // The comparison grid (a fresh copy of slice A's volume grid) with
    // "analysis" at 0 and "Valid" false; null without two slices.
    std::shared_ptr<Grid3D> comparison_grid();
    void reload_volumes();
};

}  // namespace Tarnwick
