/*
 * Shows time slices of two seismic volumes side by side, with an optional third map that compares
 * them. Changes of time, shift, volume or option lead to load_plots, which has each volume write
 * its slice as a named float array in that volume's own grid and then runs compare_diff or
 * compare_xc on the two arrays. Cells are matched by inline and crossline number through pairing,
 * and the result goes into a separate grid with slice A's geometry. m_loading is raised while
 * lists and slider are set from code, so that their signals don't start nested reloads. Large
 * difference maps are shared out to the worker pool.
 */
#include "qt/Segy/svcw_timeslicewidget.h"

#include "data/Seismic/segy.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/orderedsum.h"
#include "data/Shared/workerpool.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/horizontalwidgets.h"
#include "qt/Segy/svcw_basemapwidget.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <type_traits>
#include <vector>

namespace Tarnwick {

// Works in A's indices: A's row i carries the same inline number as B's row i + dr. With A
// starting at inline 100 with 50 rows and B at 110 with 60 rows, dr is -10, r0 is 10 and r1 is
// min(50, 70) = 50, so A's row 10 meets B's row 0.
SVCW_SlicePairing SVCW_TimeSliceWidget::pairing(const Grid3D& a, const Grid3D& b)
{
    SVCW_SlicePairing p;
    p.dr = a.minInline() - b.minInline();
    p.dc = a.minCrossline() - b.minCrossline();
    // The lower bounds keep i + dr from going below 0 in B. Without any overlap r1 may come out
    // below r0; rows() and columns() turn that into 0, so use them for sizes rather than the plain
    // difference.
    p.r0 = std::max(0, -p.dr);
    p.r1 = std::min(a.inlineCount(), b.inlineCount() - p.dr);
    p.c0 = std::max(0, -p.dc);
    p.c1 = std::min(a.crosslineCount(), b.crosslineCount() - p.dc);
    return p;
}

// The results are indexed from the corner of the paired region, not from A's grid: cell (r, c) of
// A sits at (r - r0) * C + (c - c0). Both branches apply the same rules to the same clipped
// squares, but the table branch subtracts running totals, so its last digits can differ from the
// direct sums.
void SVCW_TimeSliceWidget::windowed_correlation(Array_Float_2D& a, const Array_Bool_2D& va,
                                                Array_Float_2D& b, const Array_Bool_2D& vb,
                                                const SVCW_SlicePairing& p, int32_t w, bool summed,
                                                std::vector<double>& out, std::vector<uint8_t>& ok)
{
    const int32_t R = p.rows(), C = p.columns();
    out.assign(size_t(R) * size_t(C), 0.0);
    ok.assign(out.size(), 0);
    if (R == 0 || C == 0) return;
    const auto both = [&](int32_t i, int32_t j) { return va.get(i, j) && vb.get(i + p.dr, j + p.dc); };
    if (!summed) {
        for (int32_t r = p.r0; r < p.r1; ++r)
            for (int32_t c = p.c0; c < p.c1; ++c) {
                // Only A has to hold the centre cell. B may lack it, as long as the square around
                // it has cells valid in both.
                if (!va.get(r, c)) continue;
                double e = 0.0, f = 0.0, g = 0.0;
                int32_t k = 0;
                // The square is cut off at the edges of the paired region and not padded, so a
                // corner cell with w = 1 uses 4 cells instead of 9.
                for (int32_t i = std::max(p.r0, r - w); i <= std::min(p.r1 - 1, r + w); ++i)
                    for (int32_t j = std::max(p.c0, c - w); j <= std::min(p.c1 - 1, c + w); ++j) {
                        if (!both(i, j)) continue;
                        const double x = a.get(i, j), y = b.get(i + p.dr, j + p.dc);
                        ++k;
                        e += y * y;
                        f += x * x;
                        g += x * y;
                    }
                // A square where either slice is zero throughout has no defined correlation; it
                // keeps 0 with its flag unset instead of dividing by zero.
                if (k > 0 && f > 0.0 && e > 0.0) {
                    const size_t at = size_t(r - p.r0) * size_t(C) + size_t(c - p.c0);
                    out[at] = g / std::sqrt(e * f);
                    ok[at] = 1;
                }
            }
        return;
    }
    // Tables of (R + 1) x (C + 1): the sums of a^2, b^2 and a b over the
    // cells valid in both, and exact counts of those cells and of their
    // non-zero a and b, so that "E, F > 0" does not depend on rounding.
    const size_t W = size_t(C) + 1;
    std::vector<double> sf((size_t(R) + 1) * W, 0.0), se(sf.size(), 0.0), sg(sf.size(), 0.0);
    std::vector<int64_t> sk(sf.size(), 0), sa(sf.size(), 0), sb(sf.size(), 0);
    for (int32_t r = 0; r < R; ++r) {
        // These totals run along the current row only. Adding the table entry straight above gives
        // the sum over the whole rectangle from the region's corner, so each entry costs one
        // addition per table.
        double rf = 0.0, re = 0.0, rg = 0.0;
        int64_t rk = 0, ra = 0, rb = 0;
        for (int32_t c = 0; c < C; ++c) {
            const int32_t i = r + p.r0, j = c + p.c0;
            if (both(i, j)) {
                const double x = a.get(i, j), y = b.get(i + p.dr, j + p.dc);
                rf += x * x;
                re += y * y;
                rg += x * y;
                ++rk;
                ra += x != 0.0;
                rb += y != 0.0;
            }
            // Entries are shifted by one row and one column. Row 0 and column 0 of the tables stay
            // zero, which lets box take squares touching the region's edge without a special case.
            const size_t at = (size_t(r) + 1) * W + size_t(c) + 1, up = size_t(r) * W + size_t(c) + 1;
            sf[at] = sf[up] + rf;
            se[at] = se[up] + re;
            sg[at] = sg[up] + rg;
            sk[at] = sk[up] + rk;
            sa[at] = sa[up] + ra;
            sb[at] = sb[up] + rb;
        }
    }
    // Sums the rows i0 .. i1 - 1 and columns j0 .. j1 - 1 from four corners. For box(t, 1, 3, 1,
    // 3) that is t(3,3) - t(1,3) - t(3,1) + t(1,1), the four cells of rows and columns 1 and 2;
    // the last term restores the part subtracted twice.
    const auto box = [W](const auto& t, int32_t i0, int32_t i1, int32_t j0, int32_t j1) {
        return t[size_t(i1) * W + size_t(j1)] - t[size_t(i0) * W + size_t(j1)] - t[size_t(i1) * W + size_t(j0)] +
               t[size_t(i0) * W + size_t(j0)];
    };
    for (int32_t r = 0; r < R; ++r)
        for (int32_t c = 0; c < C; ++c) {
            if (!va.get(r + p.r0, c + p.c0)) continue;
            // The upper ends are exclusive here, hence the + 1. With w = 1, r = 0 gives i0 = 0 and
            // i1 = 2, the same two rows the direct branch visits.
            const int32_t i0 = std::max(0, r - w), i1 = std::min(R, r + w + 1);
            const int32_t j0 = std::max(0, c - w), j1 = std::min(C, c + w + 1);
            if (box(sk, i0, i1, j0, j1) <= 0 || box(sa, i0, i1, j0, j1) <= 0 || box(sb, i0, i1, j0, j1) <= 0) continue;
            const double f = box(sf, i0, i1, j0, j1), e = box(se, i0, i1, j0, j1);
            // Even with non-zero cells in the square, the difference of large totals can round to
            // zero or below, and the square root and division need a positive product.
            if (f <= 0.0 || e <= 0.0) continue;
            const size_t at = size_t(r) * size_t(C) + size_t(c);
            out[at] = box(sg, i0, i1, j0, j1) / std::sqrt(e * f);
            ok[at] = 1;
        }
}

// m_loading starts out true, so slots that fire while the controls are being built return early,
// before all three entries and the mouse handlers exist.
SVCW_TimeSliceWidget::SVCW_TimeSliceWidget(std::shared_ptr<SVCW_SharedData> project)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_shared(std::move(project))
{
    setObjectName("SVCW_TimeSliceWidget");
    connect(m_shared.get(), &SVCW_SharedData::message, this, &SVCW_TimeSliceWidget::handle_message);

    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    row->addLabel("Time", 0);
    m_edit_time = row->addLineEdit("3000", 0, this, SLOT(handle_time()));
    m_slider_time = new QSlider(Qt::Horizontal);
    row->addWidget(m_slider_time, 10);
    connect(m_slider_time, &QSlider::valueChanged, this, &SVCW_TimeSliceWidget::handleSlider);
    m_check_clicks = row->addCheckBox("Clicks", 0);
    m_check_moves = row->addCheckBox("Moves", 0);
    m_check_grid = row->addCheckBox("Grid", 0, this, SLOT(load_plots()));
    m_check_cursor = row->addCheckBox("Cursor", 0, this, SLOT(handle_cursor()));
    m_check_comparison = row->addCheckBox("Comparison", 0, this, SLOT(handle_num_plots()));

    m_plots = new HorizontalWidgets;
    addWidget(m_plots, 10);
    // The order matters: entries are later addressed by position, 0 for slice A, 1 for slice B and
    // 2 for the comparison. m_plots must exist already, as build_entry adds its column to it.
    for (int i = 0; i < 3; ++i) build_entry(i);

    m_mapLeftClick = std::make_shared<MouseClickUIH>();
    m_mapMouseMove = std::make_shared<MouseMoveUIH>();
    m_mapKeyClick = std::make_shared<KeyClickUIH>();
    connect(m_mapLeftClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapLeftClick(UIH*)));
    connect(m_mapMouseMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapMouseMove(UIH*)));
    connect(m_mapKeyClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapKeyClick(UIH*)));
    // Has to come before the call below, because handle_message does nothing while m_loading is
    // set. Code 4 then fills the volume lists and draws the first slices if the project is
    // consistent.
    m_loading = false;
    handle_message(4);
    m_plots->setVisibleCount(m_check_comparison->isChecked() ? 3 : 2);
}

SVCW_TimeSliceWidget::~SVCW_TimeSliceWidget() = default;

void SVCW_TimeSliceWidget::build_entry(int index)
{
    auto e = std::make_shared<SVCW_TimeSliceWidget_Entry>();
    auto* column = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* row = column->addHBoxLayoutWidget(0, 3, 3);
    if (index < 2) {
        e->m_label = row->addColorLabel(QString(), 10, Qt::AlignCenter);
        row->addLabel(" Time shift", 0);
    } else {
        row->addLabel("Cross correlation patch", 0);
        m_combo_patch = row->addComboStringList(1, this, SLOT(load_plots()));
        QStringList sizes;
        // List position k stands for a square of 2k + 3 bins, from 3 by 3 at position 0 to 39 by
        // 39 at position 18. compare_xc turns the position back into a half width, so the start
        // and step here must stay in line with it.
        for (int n = 3; n <= 39; n += 2) sizes << QString::asprintf("%d by %d bins", n, n);
        m_combo_patch->setStrings(sizes);
        e->m_label = row->addColorLabel(QString(), 5, Qt::AlignCenter);
    }
    e->m_shift = new QSpinBox;
    e->m_shift->setRange(-1000, 1000);
    e->m_shift->setSingleStep(4);
    e->m_shift->setValue(0);
    e->m_shift->setEnabled(index < 2);
    row->addWidget(e->m_shift, 0);
    // The comparison has no time shift of its own: its row leaves the room
    // to the patch label and list, whose texts then show whole.
    if (index == 2) e->m_shift->hide();
    // Connected after the range and value are set, so that the initial setup emits nothing to the
    // slot.
    connect(e->m_shift, qOverload<int>(&QSpinBox::valueChanged), this, &SVCW_TimeSliceWidget::handleSlider);
    e->m_combo = column->addComboStringList(0, this, SLOT(load_plots()));
    if (index == 2) e->m_combo->setStrings({"Normalized difference", "Windowed cross correlation"});
    e->m_plot = new Painter_CompositeWidget(nullptr, true, false, 100 + index, 4);
    e->m_plot->m_showCursor = false;
    e->m_plot->m_requestZoom = true;
    e->m_plot->clearRenderables();
    column->addWidget(e->m_plot, 10);
    connect(e->m_plot, &Painter_CompositeWidget::zoom_request_zoom, this, &SVCW_TimeSliceWidget::zoom_request_zoom);
    connect(e->m_plot, &Painter_CompositeWidget::zoom_request_unzoom, this,
            &SVCW_TimeSliceWidget::zoom_request_unzoom);
    e->m_renderable = std::make_shared<PR_Grid3D>(nullptr);
    // Both columns may show the same volume, and their slices then lie in one grid. Separate array
    // names keep the second slice from overwriting the first.
    e->m_name = m_shared->nextPanelKey();
    m_plots->addWidget(column);
    m_entries.push_back(e);
}

// A null volume counts as length 0. With two volumes the shorter one sets the limit: 1001 samples
// at 4 ms give 4004 and 1501 samples at 2 ms give 3002, so the result is 3002.
double SVCW_TimeSliceWidget::maximum_time() const
{
    if (!m_shared->isConsistent()) return 500.0;
    auto length = [](const std::shared_ptr<SimpleVolume>& v) {
        return v ? v->m_sampleCount * v->m_sampleInterval : 0.0;
    };
    const auto& volumes = m_shared->m_volumes;
    if (volumes.size() == 1) return length(volumes[0]);
    if (volumes.size() >= 2) return std::min(length(volumes[0]), length(volumes[1]));
    return 500.0;
}

int SVCW_TimeSliceWidget::read_time()
{
    return Tools_Qt::readIntClamped(m_edit_time, 100, 0, static_cast<int>(maximum_time()));
}

void SVCW_TimeSliceWidget::handle_cursor()
{
    for (const auto& e : m_entries) e->m_plot->m_showCursor = m_check_cursor->isChecked();
}

void SVCW_TimeSliceWidget::zoom_request_unzoom()
{
    for (const auto& e : m_entries) e->m_plot->unzoom(true);
}

// Applied to each of the three plots, including a hidden comparison, so the maps keep a common
// extent whichever one the request came from.
void SVCW_TimeSliceWidget::zoom_request_zoom(double x1, double x2, double y1, double y2)
{
    for (const auto& e : m_entries) e->m_plot->setZoom(true, x1, x2, y1, y2);
}

void SVCW_TimeSliceWidget::reset_plot(Painter_CompositeWidget* plot)
{
    plot->clearPlot();
}

// The same three handler objects serve all maps. The slots read the position from the handler and
// ignore the sender, so they don't know which column was used. load_plots calls this after each
// reset_plot.
void SVCW_TimeSliceWidget::attach_handlers(Painter_CompositeWidget* plot)
{
    plot->addUIH(m_mapLeftClick);
    plot->addUIH(m_mapMouseMove);
    plot->addUIH(m_mapKeyClick);
}

// Redraws everything from the current state of the controls. Both slices must be written before
// the comparison runs, because compare_diff and compare_xc read the arrays that time_slice has
// just filled under the entries' names.
void SVCW_TimeSliceWidget::load_plots()
{
    if (m_loading || !m_shared->isConsistent()) return;
    const int t = read_time();
    for (int i = 0; i < 2; ++i) {
        SVCW_TimeSliceWidget_Entry& e = *m_entries[static_cast<size_t>(i)];
        reset_plot(e.m_plot);
        const int s = e.m_shift->value();
        const int index = e.m_combo->currentIndex();
        // The plot has already been cleared at this point, so a column without a usable volume
        // stays blank. The return also skips the columns after it and the comparison, which needs
        // both slices.
        if (index < 0 || index >= static_cast<int>(m_shared->m_volumes.size())) return;
        const auto& volume = m_shared->m_volumes[static_cast<size_t>(index)];
        if (!volume || !volume->m_grid) return;
        volume->time_slice(static_cast<float>(t + s), e.m_name);
        label_setText_red(e.m_label, "Selected time " + QString::number(t + s));
        if (m_check_grid->isChecked()) e.m_plot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1000);
        // The renderable is kept between calls, but its grid has to follow the list selection;
        // values and mask are both looked up by name in this grid.
        e.m_renderable->m_grid = volume->m_grid;
        e.m_renderable->m_showValues = true;
        e.m_renderable->m_gridLines = false;
        e.m_renderable->m_useMask = true;
        e.m_renderable->m_maskName = Hdr::Valid;
        e.m_renderable->m_valuesName = e.m_name;
        e.m_renderable->m_symmetric = true;
        e.m_plot->addRenderable(e.m_renderable, 1000);
        e.m_plot->setScaleMethod_0();
        attach_handlers(e.m_plot);
        e.m_plot->unzoom(false);
    }
    if (!m_check_comparison->isChecked()) return;
    SVCW_TimeSliceWidget_Entry& e = *m_entries[2];
    reset_plot(e.m_plot);
    // Position 1 is the windowed cross correlation, in the order of the strings set in
    // build_entry. Other positions, including no selection, give the normalized difference.
    if (e.m_combo->currentIndex() == 1) compare_xc();
    else compare_diff();
    // Both comparisons return without a result here, and the grid in the renderable is the sign
    // that there is something to draw.
    if (!e.m_renderable->m_grid) return;
    e.m_renderable->m_showValues = true;
    e.m_renderable->m_gridLines = false;
    e.m_renderable->m_useMask = true;
    e.m_renderable->m_maskName = Hdr::Valid;
    e.m_renderable->m_valuesName = "analysis";
    e.m_renderable->m_symmetric = true;
    e.m_plot->addRenderable(e.m_renderable, 1000);
    e.m_plot->setScaleMethod_0();
    attach_handlers(e.m_plot);
    e.m_plot->unzoom(false);
}

// Returns the grid that the comparison draws into and hands it to entry 2's renderable. It is
// separate from the volumes' grids, so writing "analysis" and the valid flags leaves the slices
// and their masks untouched.
std::shared_ptr<Grid3D> SVCW_TimeSliceWidget::comparison_grid(bool cleared)
{
    const int ia = m_entries[0]->m_combo->currentIndex();
    const int ib = m_entries[1]->m_combo->currentIndex();
    const int n = static_cast<int>(m_shared->m_volumes.size());
    // load_plots has checked the same conditions, but compare_diff and compare_xc are public slots
    // and can be called on their own. They also rely on a non-null result here when they
    // dereference both volumes and grids.
    if (ia < 0 || ia >= n || ib < 0 || ib >= n) return nullptr;
    const auto& a = m_shared->m_volumes[static_cast<size_t>(ia)];
    const auto& b = m_shared->m_volumes[static_cast<size_t>(ib)];
    if (!a || !b || !a->m_grid || !b->m_grid) return nullptr;
    // The map needs A's geometry only: the grid of the last comparison is
    // drawn into again while A's header record is the same.
    auto header = std::make_shared<Buffer>(256);
    a->m_grid->save_header(header);
    // The bytes are taken while the position still marks the end of the saved record; after the
    // rewind further down the length would be 0.
    std::string bytes(reinterpret_cast<const char*>(header->data()), size_t(header->position()));
    std::shared_ptr<Grid3D> grid = m_entries[2]->m_renderable->m_grid;
    // A grid that belongs to one of the volumes is never drawn into: it would overwrite that
    // volume's valid flags, and differenceRow, whose pointers are declared __restrict, needs
    // output that doesn't overlap its input.
    if (!grid || grid == a->m_grid || grid == b->m_grid || bytes != m_comparisonHeader) {
        grid = std::make_shared<Grid3D>();
        // Saving has moved the position to the end of the record, so it goes back to the start
        // before the new grid reads its geometry from the same buffer.
        header->m_position = 0;
        grid->load(header);
        m_comparisonHeader = std::move(bytes);
    }
    m_entries[2]->m_renderable->m_grid = grid;
    m_entries[2]->m_renderable->m_symmetric = true;
    const auto analysis = grid->array_float("analysis", 0.0f);
    const auto valid = grid->array_bool(Hdr::Valid, false);
    // compare_xc writes only the cells that have a result and needs the rest cleared, or values of
    // the previous comparison would show through in a reused grid. compare_diff passes false
    // because differenceMap writes each cell itself.
    if (cleared) {
        analysis->fill(0.0f);
        valid->fill(false);
    }
    return grid;
}

namespace {

// The paired cells of a slice read through checked reads, copied out.
struct RowCopy {
    std::vector<float> values;
    // A plain bool array, since std::vector<bool> packs its elements into bits and can't supply
    // the const bool* that a run needs.
    std::unique_ptr<bool[]> flags;
};

// The paired cells of two slices, one row of A at a time, read through row
// pointers: for arrays that cover the pairing (the usual case, every array
// having its grid's lengths).
struct PairedRows {
    float** a;
    bool** va;
    float** b;
    bool** vb;
    int32_t dr, dc;
    struct Row {
        const float* a;
        const bool* va;
        const float* b;
        const bool* vb;
        bool validA(int32_t c) const { return va[c]; }
        bool validB(int32_t c) const { return vb[c]; }
        float valueA(int32_t c) const { return a[c]; }
        float valueB(int32_t c) const { return b[c]; }
    };
    // B's pointers are shifted by dc so that one column index, counted in A, serves both slices:
    // with dc = -10, c = 10 reads B's column 0. Use the row only for columns c0 .. c1 - 1 and for
    // rows r0 .. r1 - 1.
    Row row(int32_t r) const { return Row{a[r], va[r], b[r + dr] + dc, vb[r + dr] + dc}; }
    // The paired columns of A (of B when `second`), one run a row.
    std::vector<OrderedSum::Run> runs(bool second, const SVCW_SlicePairing& p, RowCopy&) const
    {
        // The runs point straight into the slice, without a copy. The unnamed RowCopy parameter is
        // there so that sliceSpread can call this type and PairedCells in the same way.
        std::vector<OrderedSum::Run> runs;
        for (int32_t r = p.r0; r < p.r1; ++r) {
            const Row cells = row(r);
            runs.push_back({(second ? cells.b : cells.a) + p.c0, (second ? cells.vb : cells.va) + p.c0,
                            size_t(p.columns())});
        }
        return runs;
    }
};

// The same through the arrays' checked reads, for any lengths.
struct PairedCells {
    Array_Float_2D& a;
    const Array_Bool_2D& va;
    Array_Float_2D& b;
    const Array_Bool_2D& vb;
    int32_t dr, dc;
    struct Row {
        const PairedCells& p;
        int32_t r;
        bool validA(int32_t c) const { return p.va.get(r, c); }
        bool validB(int32_t c) const { return p.vb.get(r + p.dr, c + p.dc); }
        float valueA(int32_t c) const { return p.a.get(r, c); }
        float valueB(int32_t c) const { return p.b.get(r + p.dr, c + p.dc); }
    };
    Row row(int32_t r) const { return Row{*this, r}; }
    // The paired columns of A (of B when `second`), copied out, one run a row.
    std::vector<OrderedSum::Run> runs(bool second, const SVCW_SlicePairing& p, RowCopy& copy) const
    {
        const size_t n = size_t(p.columns());
        // Sized once for the whole region before any run is made, because the runs keep pointers
        // into these buffers. For the same reason the caller's copy must outlive the runs.
        copy.values.assign(size_t(p.rows()) * n, 0.0f);
        copy.flags = std::make_unique<bool[]>(copy.values.size());
        std::vector<OrderedSum::Run> runs;
        for (int32_t r = p.r0; r < p.r1; ++r) {
            const Row cells = row(r);
            const size_t at = size_t(r - p.r0) * n;
            for (int32_t c = p.c0; c < p.c1; ++c) {
                copy.values[at + size_t(c - p.c0)] = second ? cells.valueB(c) : cells.valueA(c);
                copy.flags[at + size_t(c - p.c0)] = second ? cells.validB(c) : cells.validA(c);
            }
            runs.push_back({copy.values.data() + at, copy.flags.get() + at, n});
        }
        return runs;
    }
};

// Only the upper ends need a test: pairing keeps r0 and c0, and their counterparts in B, at 0 or
// above.
bool covers(const Array_Float_2D& a, const Array_Bool_2D& v, int32_t r1, int32_t c1)
{
    return a.length1 >= r1 && a.length2 >= c1 && v.length1 >= r1 && v.length2 >= c1;
}

struct Spread {
    double avg1 = 0.0, avg2 = 0.0, d1 = 0.0, d2 = 0.0, scalar = 1.0;
};

// The mean and mean absolute deviation of one slice (B when `kSecond`) over
// the paired cells it holds. The sums are those of plain loops over the cells
// in row-major order, one cell after the other (an invalid cell adding +0),
// bit for bit, so the figures do not depend on how the work is shared out:
//     k += valid ? 1 : 0;  sum += valid ? value : 0;   then
//     d += valid ? |value - sum / k| : 0.
template <bool kSecond, typename Cells>
void sliceSpread(const Cells& cells, const SVCW_SlicePairing& p, double& mean, double& deviation, double& count)
{
    // Declared before the runs and kept until both passes are done, as the runs may point into it.
    RowCopy copy;
    const std::vector<OrderedSum::Run> runs = cells.runs(kSecond, p, copy);
    int64_t held = 0;
    const double sum = OrderedSum::values(0.0, runs, &held);
    // The count starts at 0.00001 instead of 0, so a slice with no held cells gives mean 0 and
    // deviation 0 rather than a division by zero. Two held values 2 and 6 give a mean just under 4
    // and a deviation just under 2.
    const double k = OrderedSum::ones(0.00001, held);
    const double avg = sum / k;
    mean = avg;
    deviation = OrderedSum::deviations(0.0, runs, avg) / k;
    count = k;
}

// Both slices' spread, each on its own thread when the slices are large.
template <typename Cells>
Spread spreadOf(const Cells& cells, const SVCW_SlicePairing& p)
{
    Spread s;
    double k1 = 0.0, k2 = 0.0;
    // The two calls write to different members of s and different counters, so they can run at the
    // same time without a lock.
    const auto side = [&](int64_t second) {
        if (second) sliceSpread<true>(cells, p, s.avg2, s.d2, k2);
        else sliceSpread<false>(cells, p, s.avg1, s.d1, k1);
    };
    // Below 65536 cells the work stays on the calling thread; a region of 256 by 256 is the
    // smallest square one that goes to the pool.
    if (int64_t(p.rows()) * p.columns() < (int64_t(1) << 16)) {
        side(0);
        side(1);
    } else {
        WorkerPool::instance().parallel_for(2, side);
    }
    // Slice B without spread: the map is A's deviation alone.
    s.scalar = s.d2 > 0.0 ? s.d1 / s.d2 : 1.0;
    return s;
}

// Columns c0 .. c1 - 1 of one row of the map, for slices read through row
// pointers: the normalised difference where both slices hold the cell, 0
// and not valid elsewhere. Written without branches, on the flags' bytes and
// the value's bits, so that the compiler can take the cells in vectors.
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic"))) void differenceRow(
    const float* __restrict a, const uint8_t* __restrict va, const float* __restrict b, const uint8_t* __restrict vb,
    double avg1, double avg2, float scalar, float* __restrict out, uint8_t* __restrict ok, int32_t c0, int32_t c1)
{
    for (int32_t c = c0; c < c1; ++c) {
        // The bitwise AND depends on both flags being exactly 0 or 1, and so does the mask built
        // from the result.
        const uint8_t both = va[c] & vb[c];
        // Each deviation is formed in double and rounded to float before the scaling.
        // differenceMap's cell-by-cell loop uses the same expression; change both together, or the
        // map would depend on which access path was taken.
        const float value = static_cast<float>(a[c] - avg1) - static_cast<float>(b[c] - avg2) * scalar;
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        // For both = 1 the mask is all ones and keeps the value; for both = 0 it is zero and
        // leaves the bits of +0.0f, whatever was computed from an invalid cell, a NaN included.
        bits &= 0u - uint32_t(both);
        std::memcpy(out + c, &bits, sizeof bits);
        ok[c] = both;
    }
}

// Every cell of the map: the normalised difference where both slices hold
// the paired cell, 0 and not valid elsewhere. Rows are independent and go to
// the worker pool in blocks.
template <typename Cells>
void differenceMap(const Cells& cells, const SVCW_SlicePairing& p, const Spread& s, Array_Float_2D& analysis,
                   Array_Bool_2D& valid)
{
    // The map is written through raw row pointers, so the limits come from the smaller of the two
    // output arrays rather than from the grid's counts.
    const int32_t rows = std::min(analysis.length1, valid.length1);
    const int32_t columns = std::min(analysis.length2, valid.length2);
    const double avg1 = s.avg1, avg2 = s.avg2;
    const float scalar = static_cast<float>(s.scalar);
    constexpr int32_t kBlockRows = 16;
    const auto fill = [&](int64_t block) {
        const int32_t first = static_cast<int32_t>(block * kBlockRows);
        const int32_t last = std::min(rows, first + kBlockRows);
        for (int32_t r = first; r < last; ++r) {
            float* out = analysis.m_data[r];
            bool* ok = valid.m_data[r];
            // The whole row is cleared first, so cells outside the pairing lose whatever an
            // earlier comparison left in a reused grid. Rows outside r0 .. r1 - 1 are finished at
            // that point.
            std::fill(out, out + columns, 0.0f);
            std::fill(ok, ok + columns, false);
            if (r < p.r0 || r >= p.r1) continue;
            const auto row = cells.row(r);
            // This has to be decided at compile time: the row of PairedCells has no pointers a,
            // va, b and vb, so the call would not compile for it.
            if constexpr (std::is_same_v<Cells, PairedRows>) {
                // Flags are bytes 0 or 1.
                differenceRow(row.a, reinterpret_cast<const uint8_t*>(row.va), row.b,
                              reinterpret_cast<const uint8_t*>(row.vb), avg1, avg2, scalar, out,
                              reinterpret_cast<uint8_t*>(ok), std::max(0, p.c0), std::min(columns, p.c1));
                continue;
            }
            for (int32_t c = std::max(0, p.c0); c < std::min(columns, p.c1); ++c) {
                if (!row.validA(c) || !row.validB(c)) continue;
                const float value = static_cast<float>(row.valueA(c) - avg1) -
                                    static_cast<float>(row.valueB(c) - avg2) * scalar;
                out[c] = value;
                ok[c] = true;
            }
        }
    };
    // Rounded up so that a last partial block is included: 100 rows make 7 blocks, the last one
    // holding rows 96 to 99.
    const int64_t blocks = (int64_t(rows) + kBlockRows - 1) / kBlockRows;
    if (int64_t(rows) * columns < (int64_t(1) << 16)) {
        for (int64_t b = 0; b < blocks; ++b) fill(b);
    } else {
        WorkerPool::instance().parallel_for(blocks, fill);
    }
    // Set by hand because the cells were written directly into m_data, and once after the blocks
    // so that the worker threads don't all write to it.
    analysis.minmax_stale = true;
}

}  // namespace

void SVCW_TimeSliceWidget::compare_diff()
{
    const auto grid = comparison_grid(false);
    if (!grid) return;
    Grid3D& ga = *m_shared->m_volumes[static_cast<size_t>(m_entries[0]->m_combo->currentIndex())]->m_grid;
    Grid3D& gb = *m_shared->m_volumes[static_cast<size_t>(m_entries[1]->m_combo->currentIndex())]->m_grid;
    const auto a = ga.array_float(m_entries[0]->m_name, 0.0f);
    const auto b = gb.array_float(m_entries[1]->m_name, 0.0f);
    const auto va = ga.array_bool(Hdr::Valid, false);
    const auto vb = gb.array_bool(Hdr::Valid, false);
    const SVCW_SlicePairing p = pairing(ga, gb);
    const auto analysis = grid->array_float("analysis", 0.0f);
    const auto valid = grid->array_bool(Hdr::Valid, false);
    Spread s;
    // The pointer path is taken only if both slices' value and flag arrays reach the end of the
    // paired region. Otherwise the checked reads are used, and an empty pairing also goes that
    // way: its spread is 0 with scalar 1, and differenceMap just clears the map.
    if (p.rows() > 0 && p.columns() > 0 && covers(*a, *va, p.r1, p.c1) &&
        covers(*b, *vb, p.r1 + p.dr, p.c1 + p.dc)) {
        const PairedRows rows{a->m_data, va->m_data, b->m_data, vb->m_data, p.dr, p.dc};
        s = spreadOf(rows, p);
        differenceMap(rows, p, s, *analysis, *valid);
    } else {
        const PairedCells cells{*a, *va, *b, *vb, p.dr, p.dc};
        s = spreadOf(cells, p);
        differenceMap(cells, p, s, *analysis, *valid);
    }
    std::cout << "SVCW_TimeSliceWidget::compare_diff()  avg1 " << s.avg1 << " avg2 " << s.avg2 << " diffavg1 "
              << s.d1 << " diffavg2 " << s.d2 << " scalar " << s.scalar << std::endl;
}

void SVCW_TimeSliceWidget::compare_xc()
{
    const auto grid = comparison_grid();
    if (!grid) return;
    const Grid3D& ga = *m_shared->m_volumes[static_cast<size_t>(m_entries[0]->m_combo->currentIndex())]->m_grid;
    const Grid3D& gb = *m_shared->m_volumes[static_cast<size_t>(m_entries[1]->m_combo->currentIndex())]->m_grid;
    const auto a = const_cast<Grid3D&>(ga).array_float(m_entries[0]->m_name, 0.0f);
    const auto b = const_cast<Grid3D&>(gb).array_float(m_entries[1]->m_name, 0.0f);
    const auto va = const_cast<Grid3D&>(ga).array_bool(Hdr::Valid, false);
    const auto vb = const_cast<Grid3D&>(gb).array_bool(Hdr::Valid, false);
    const SVCW_SlicePairing p = pairing(ga, gb);
    // Turns the list position into a half width: position 0 gives w = 1, a 3 by 3 square, and
    // position 18 gives w = 19, which is 39 by 39. No selection (-1) is treated as position 0.
    const int32_t w = std::max(0, m_combo_patch->currentIndex()) + 1;
    std::vector<double> xc;
    std::vector<uint8_t> ok;
    windowed_correlation(*a, *va, *b, *vb, p, w, true, xc, ok);
    const auto analysis = grid->array_float("analysis", 0.0f);
    const auto valid = grid->array_bool(Hdr::Valid, false);
    const int32_t C = p.columns();
    for (int32_t r = p.r0; r < p.r1; ++r)
        for (int32_t c = p.c0; c < p.c1; ++c) {
            // The correlation is stored relative to the paired region, while the map uses A's
            // indices. With r0 = 10, A's row 10 reads row 0 of xc.
            const size_t at = size_t(r - p.r0) * size_t(C) + size_t(c - p.c0);
            if (!ok[at]) continue;
            analysis->set(r, c, static_cast<float>(xc[at]));
            valid->set(r, c, true);
        }
}

void SVCW_TimeSliceWidget::handle_num_plots()
{
    // load_plots skips the comparison while the box is unticked, so showing the third column also
    // needs a reload to fill it.
    m_plots->setVisibleCount(m_check_comparison->isChecked() ? 3 : 2);
    load_plots();
}

// The argument is ignored because the slot also serves the shift boxes, whose value is a shift and
// not a time. The time is taken from the slider itself.
void SVCW_TimeSliceWidget::handleSlider(int)
{
    if (m_loading || !m_shared->isConsistent()) return;
    m_edit_time->setText(QString::number(m_slider_time->value()));
    load_plots();
}

void SVCW_TimeSliceWidget::handle_time()
{
    if (m_loading || !m_shared->isConsistent()) return;
    const int t = read_time();
    // Moving the slider emits valueChanged, and handleSlider would then load the plots once more.
    // With m_loading set it returns at once, and the single load follows below.
    m_loading = true;
    m_slider_time->setValue(t);
    m_loading = false;
    load_plots();
}

// Refilling the lists and changing the slider's range emit signals that would load plots from
// half-filled controls, so m_loading stays set throughout. Nothing is drawn here; handle_message
// calls load_plots afterwards.
void SVCW_TimeSliceWidget::reload_volumes()
{
    m_loading = true;
    QStringList names;
    for (const auto& segy : m_shared->m_segyFiles)
        names << QFileInfo(QString::fromStdString(segy ? segy->path().text() : std::string())).completeBaseName();
    for (int i = 0; i < 2; ++i) {
        ComboStringList* combo = m_entries[static_cast<size_t>(i)]->m_combo;
        combo->clear();
        combo->addItems(names);
        if (combo->count() > 0) combo->setCurrentIndex(0);
    }
    m_edit_time->setEnabled(true);
    m_slider_time->setEnabled(true);
    m_slider_time->setRange(0, static_cast<int>(maximum_time()));
    m_loading = false;
}

// Reacts to the project's message codes: 9 redraws, 2 takes over the cursor's time if "Moves" is
// ticked, and 4 refills the volume lists first. Other codes are ignored.
void SVCW_TimeSliceWidget::handle_message(int code)
{
    if (m_loading || !m_shared->isConsistent()) return;
    switch (code) {
    case 9: load_plots(); break;
    case 2:
        if (!m_check_moves->isChecked() || !m_shared->m_cursor.timeValid) return;
        // Adding 0.5 before the cut to an integer rounds a non-negative time to the nearest one:
        // 1499.6 becomes 1500. load_plots then reads the field again through read_time, which
        // clamps it to the allowed range.
        m_edit_time->setText(QString::number(static_cast<int>(m_shared->m_cursor.time + 0.5f)));
        load_plots();
        break;
    case 4:
        reload_volumes();
        load_plots();
        break;
    default: break;
    }
}

void SVCW_TimeSliceWidget::handleMapKeyClick(UIH*) {}

void SVCW_TimeSliceWidget::handleMapLeftClick(UIH*)
{
    if (!m_shared->isConsistent()) return;
    SVCW_BasemapWidget::select_bin_at(*m_shared, m_mapLeftClick->WorldX, m_mapLeftClick->WorldY);
}

// Turns the mouse position into a bin and publishes it, with the panel's time, as the project's
// cursor. The cursor is filled in completely before updateCursor and the message, because
// receivers read it from the shared data.
void SVCW_TimeSliceWidget::handleMapMouseMove(UIH*)
{
    if (!m_shared->isConsistent() || !m_shared->m_grid) return;
    const int t = read_time();
    int32_t i = 0, c = 0;
    SVCW_BasemapWidget::bin_of(*m_shared, m_mapMouseMove->WorldX, m_mapMouseMove->WorldY, i, c);
    SVCW_Location& p = m_shared->m_cursor;
    p.inlineNumber = i;
    p.crosslineNumber = c;
    p.time = static_cast<float>(t);
    p.timeValid = true;
    // The position comes from a map, so it is marked as lying on neither an inline nor a crossline
    // section.
    p.onInline = false;
    p.onCrossline = false;
    m_shared->updateCursor();
    // This widget listens to the same signal, so the message also comes back to its own
    // handle_message. With "Moves" ticked it writes the same whole-number time into the field and
    // redraws.
    Q_EMIT m_shared->message(2);
}

}  // namespace Tarnwick
