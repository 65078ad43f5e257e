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

class Array_Bool_2D;
class Array_Float_2D;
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

// The cells of slice A's grid whose bins slice B's grid holds too (rows r0
// .. r1 - 1, columns c0 .. c1 - 1), and the index offsets from A to B: the
// slices pair by inline and crossline numbers.
struct SVCW_SlicePairing {
    int32_t r0 = 0, r1 = 0, c0 = 0, c1 = 0;
    int32_t dr = 0, dc = 0;
    int32_t rows() const { return r1 > r0 ? r1 - r0 : 0; }
    int32_t columns() const { return c1 > c0 ? c1 - c0 : 0; }
};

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

    static SVCW_SlicePairing pairing(const Grid3D& a, const Grid3D& b);
    // The windowed cross-correlation of slice a against slice b over the
    // paired cells, square half width w: for every paired cell valid in a,
    // over the cells of its square valid in both, G / sqrt(E F) (G the sum
    // of a b, E of b^2, F of a^2, not de-meaned) when the square has such
    // cells and E, F > 0. Row-major over the paired region, in double, with
    // a flag per cell. `summed` takes the sums from summed-area tables
    // (one pass, whatever w); otherwise each square is summed directly.
    static void windowed_correlation(Array_Float_2D& a, const Array_Bool_2D& va, Array_Float_2D& b,
                                     const Array_Bool_2D& vb, const SVCW_SlicePairing& p, int32_t w, bool summed,
                                     std::vector<double>& out, std::vector<uint8_t>& ok);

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
    // The comparison grid: slice A's geometry with "analysis" and "Valid"
    // (0 and false when `cleared`); null without two slices. The grid of the
    // previous comparison is kept while A's geometry is the same.
    std::shared_ptr<Grid3D> comparison_grid(bool cleared = true);
    void reload_volumes();

    // Slice A's header record when the comparison grid was made.
    std::string m_comparisonHeader;
};

}  // namespace Tarnwick
