/*
 * Shows three maps side by side: a horizon's picks in one volume, the same horizon in a second
 * volume, and the first minus the second where both are picked. Picks are read from layers in the
 * volumes' grids, and the difference is written back as a layer of the second volume's grid. Combo
 * changes and project messages lead to load_plots, which rebuilds all three maps, while cursor and
 * selection messages only repaint. Cursor moves and finished polygons go into the shared project
 * and reach this and other panels through its message signal.
 */
#include "qt/Segy/svcw_pickwidget.h"

#include "data/Seismic/segy.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace Tarnwick {

SVCW_PickWidget::SVCW_PickWidget(std::shared_ptr<SVCW_SharedData> project)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_project(std::move(project))
{
    setObjectName("SVCW_PickWidget");
    // The difference layer is stored under this name in a grid that other panels share, so panels
    // with different keys do not overwrite each other's values.
    m_diffLayerName = m_project->nextPanelKey();
    BoxLayoutWidget* top = addHBoxLayoutWidget(0, 3, 3);
    top->addLabel("Select horizon", 0);
    m_combo_horizon = top->addComboStringList(1, this, SLOT(load_plots()));
    QStringList horizons;
    // Entry 0 is Horizon_1; horizon() relies on this when it adds one to the index.
    for (int n = 1; n <= SVCW_SharedData::kHorizonCount; ++n) horizons << "Horizon_" + QString::number(n);
    m_combo_horizon->setStrings(horizons);
    m_combo_horizon->setMaximumWidth(200);
    top->addLabel("Attribute", 0);
    m_combo_attribute = top->addComboStringList(1, this, SLOT(load_plots()));
    // The order matters: load_plots takes index 1 as amplitude and anything else as time.
    m_combo_attribute->setStrings({"Picked time", "Picked amplitude"});
    m_combo_attribute->setMaximumWidth(200);
    top->addStretch(10);

    BoxLayoutWidget* row = addHBoxLayoutWidget(10, 3, 3);
    for (int i = 0; i < 3; ++i) {
        BoxLayoutWidget* column = row->addVBoxLayoutWidget(10, 3, 3);
        if (i < 2) {
            ComboStringList* combo = column->addComboStringList(0, this, SLOT(load_plots()));
            (i == 0 ? m_combo_volume1 : m_combo_volume2) = combo;
        } else {
            m_label_diff = column->addColorLabel(QString(), 0, Qt::AlignCenter);
        }
        m_plots[i] = new Painter_CompositeWidget(nullptr, false, true, 100 + i, 4);
        column->addWidget(m_plots[i], 10);
        // The maps start without a grid and are reused for each reload; load_plots assigns the
        // grids before drawing.
        m_maps[i] = std::make_shared<PR_Grid3D>(nullptr);
    }
    m_mouseMove = std::make_shared<MouseMoveUIH>();
    m_polyLine = std::make_shared<PolyLineUIH>();
    m_polyLine->m_linePen = QPen(QColor(0, 0, 0), 3, Qt::SolidLine);
    connect(m_mouseMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapMouseMove(UIH*)));
    connect(m_polyLine.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handlePolyLine(UIH*)));
    connect(m_project.get(), &SVCW_SharedData::message, this, &SVCW_PickWidget::handle_message);
    m_loading = false;
    // The project may already hold volumes when the panel opens, so it sends itself the code that
    // fills the lists. This works only after m_loading is cleared, as handle_message returns while
    // it is set.
    handle_message(4);
}

SVCW_PickWidget::~SVCW_PickWidget() = default;

// Horizon numbers start at 1: index 2 gives 3, and an index of -1 for no selection also gives 1.
int32_t SVCW_PickWidget::horizon() const { return std::max(0, m_combo_horizon->currentIndex()) + 1; }

void SVCW_PickWidget::draw(int index, const std::string& layer, const std::string& mask, bool any)
{
    Painter_CompositeWidget* plot = m_plots[index];
    // With nothing picked the plot, already cleared by load_plots, stays empty and gets no mouse
    // handlers.
    if (!any) {
        plot->refresh();
        plot->unzoom(false);
        return;
    }
    if (m_project->m_polygon) plot->addOverlay(std::make_shared<PR_Polygon>(m_project->m_polygon), 1000);
    PR_Grid3D& map = *m_maps[index];
    map.m_gridLines = false;
    map.m_showValues = true;
    map.m_valuesName = layer;
    map.m_useMask = true;
    map.m_maskName = mask;
    map.m_rangeFilter = false;
    plot->addRenderable(m_maps[index], 1000);
    if (m_project->m_overlay) plot->addOverlay(m_project->m_overlay, 1000);
    plot->setScaleMethod_0();
    // The same two handlers serve all three plots, so the cursor can be moved and a polygon drawn
    // on whichever map is filled.
    plot->addUIH(m_polyLine);
    plot->addUIH(m_mouseMove);
    plot->unzoom(false);
}

void SVCW_PickWidget::load_plots()
{
    if (m_loading || !m_project->isConsistent()) return;
    // All plots are emptied before the index checks, so an early return leaves no outdated map
    // beside a changed selection.
    for (Painter_CompositeWidget* plot : m_plots) {
        plot->clearPlot();
        plot->unzoom(false);
    }
    if (m_combo_volume1->count() == 0) return;
    m_label_diff->setText("<font color=blue>Difference: profile 1 minus profile 2</font>");
    const int n = m_project->volumeCount();
    const int i1 = m_combo_volume1->currentIndex(), i2 = m_combo_volume2->currentIndex();
    // An index of -1, or a list longer than the loaded volumes, ends the reload before m_volumes
    // is indexed.
    if (i1 < 0 || i1 >= n || i2 < 0 || i2 >= n) return;
    Grid3D& g1 = *m_project->m_volumes[static_cast<size_t>(i1)]->m_grid;
    Grid3D& g2 = *m_project->m_volumes[static_cast<size_t>(i2)]->m_grid;
    m_maps[0]->m_grid = m_project->m_volumes[static_cast<size_t>(i1)]->m_grid;
    m_maps[1]->m_grid = m_project->m_volumes[static_cast<size_t>(i2)]->m_grid;
    const int32_t h = horizon();
    const bool amplitude = m_combo_attribute->currentIndex() == 1;
    const std::string validName = SimpleVolume::pick_name_valid(h);
    const std::string valueName = amplitude ? SimpleVolume::pick_name_amplitude(h) : SimpleVolume::pick_name_value(h);
    const auto valid1 = g1.array_bool(validName, false);
    const auto valid2 = g2.array_bool(validName, false);
    const auto diffok = g2.array_bool("diffok", false);
    const auto diff = g2.array_float(m_diffLayerName, -9999.0f);
    const auto value1 = g1.array_float(valueName, -9999.0f);
    const auto value2 = g2.array_float(valueName, -9999.0f);

    // Both layers outlive this call in the grid, and the loop below changes only cells picked in
    // both volumes. Without these fills, differences from the previous horizon or volume pair
    // would remain.
    diffok->fill(false);
    diff->fill(-9999.0f);
    const auto anyPicked = [](const Array_Bool_2D& v) {
        for (int32_t r = 0; r < v.length1; ++r)
            for (int32_t c = 0; c < v.length2; ++c)
                if (v.m_data[r][c]) return true;
        return false;
    };
    const bool any1 = anyPicked(*valid1), any2 = anyPicked(*valid2);
    // Volume 2's cell (r, c) is volume 1's (r + dr, c + dc); the layers all
    // have their grid's lengths, so the rows are read directly.
    const int32_t dr = g2.minInline() - g1.minInline();
    const int32_t dc = g2.minCrossline() - g1.minCrossline();
    // The bounds keep both volumes' indices valid. If volume 1 starts at inline 100 with 50 rows
    // and volume 2 at 103, dr is 3, r0 is 0 and r1 is at most 47, so r + dr ends at 49. If volume
    // 2 starts at 98, dr is -2 and r0 is 2, which is row 0 of volume 1. Without overlap r1 does
    // not exceed r0 and no cell is visited.
    const int32_t r0 = std::max(0, -dr), r1 = std::min({value2->length1, valid2->length1, diff->length1,
                                                          diffok->length1, value1->length1 - dr, valid1->length1 - dr});
    const int32_t c0 = std::max(0, -dc), c1 = std::min({value2->length2, valid2->length2, diff->length2,
                                                          diffok->length2, value1->length2 - dc, valid1->length2 - dc});
    int64_t count = 0;
    for (int32_t r = r0; r < r1; ++r) {
        // Shifting the row pointers by dc lets one index c address the same crossline in both
        // volumes. With dc at -2, c starts at 2 and ok1[2] is column 0 of volume 1.
        const bool* ok1 = valid1->m_data[r + dr] + dc;
        const float* v1 = value1->m_data[r + dr] + dc;
        const bool* ok2 = valid2->m_data[r];
        const float* v2 = value2->m_data[r];
        float* d = diff->m_data[r];
        bool* ok = diffok->m_data[r];
        // Without a branch per cell: the loop's speed does not hang on how
        // the picked cells fall, and the compiler can take many at once.
        for (int32_t c = c0; c < c1; ++c) {
            // Both flags are plain bools, so & gives the same result as && without a jump. Picks
            // of 120 and 118.5 store 1.5, and a cell missing either pick keeps the -9999 from the
            // fill.
            const bool both = ok1[c] & ok2[c];
            d[c] = both ? v1[c] - v2[c] : d[c];
            ok[c] = ok[c] | both;
            count += both;
        }
    }
    std::cout << "SVCW_PickWidget::load_plots() " << " numdiffok " << count << std::endl;
    draw(0, valueName, validName, any1);
    draw(1, valueName, validName, any2);
    // The difference lies in volume 2's rows and columns, so its map needs that volume's grid.
    m_maps[2]->m_grid = m_project->m_volumes[static_cast<size_t>(i2)]->m_grid;
    draw(2, m_diffLayerName, "diffok", count > 0);
}

void SVCW_PickWidget::handle_message(int code)
{
    if (m_loading || !m_project->isConsistent()) return;
    switch (code) {
    case 0:
    case 1:
    case 2:
        // Only the cursor or selection changed, so the layers need no new computation.
        for (Painter_CompositeWidget* plot : m_plots) plot->refresh();
        break;
    case 4: {
        // Filling the combos can fire load_plots several times with half-filled lists; the flag
        // blocks those calls, and one call follows once both are complete.
        m_loading = true;
        QStringList names;
        // A null entry still adds an empty name, so list positions keep matching volume indices.
        for (const auto& segy : m_project->m_segyFiles)
            names << QFileInfo(QString::fromStdString(segy ? segy->path().text() : std::string())).completeBaseName();
        // Both lists start at entry 0, so the first difference is a volume against itself: zero
        // wherever it is picked, until another is chosen.
        for (ComboStringList* combo : {m_combo_volume1, m_combo_volume2}) {
            combo->clear();
            combo->addItems(names);
            if (combo->count() > 0) combo->setCurrentIndex(0);
        }
        m_loading = false;
        load_plots();
        break;
    }
    case 7:
        // A change to a horizon that is not on display needs no reload here.
        if (m_project->m_lastHorizon == horizon()) load_plots();
        break;
    case 9: load_plots(); break;
    default: break;
    }
}

void SVCW_PickWidget::handleMapMouseMove(UIH*)
{
    if (!m_project->isConsistent() || !m_project->m_grid) return;
    // The cursor overlay's grid, or the project grid while the overlay has
    // none that is valid.
    const auto& overlay = m_project->m_overlay ? m_project->m_overlay->m_grid : nullptr;
    const auto& grid = overlay && overlay->m_valid ? overlay : m_project->m_grid;
    const double x = m_mouseMove->WorldX, y = m_mouseMove->WorldY;
    SVCW_Location& p = m_project->m_cursor;
    // A linear transform with rounding by 0.5: with a slope of 0.04 per unit of x, an origin of
    // 100 and no y part, x = 1010 gives 140.9 and inline 140, while x = 1015 gives 141.1 and
    // inline 141.
    p.inlineNumber = static_cast<int32_t>(x * grid->m_dILdX + grid->m_IL0 + y * grid->m_dILdY + 0.5);
    p.crosslineNumber = static_cast<int32_t>(x * grid->m_dXLdX + grid->m_XL0 + y * grid->m_dXLdY + 0.5);
    p.time = -9999.0f;
    p.timeValid = false;
    p.onInline = false;
    p.onCrossline = false;
    // The shared cursor state is brought up to date before the signal, because receivers repaint
    // from it immediately.
    m_project->updateCursor();
    Q_EMIT m_project->message(2);
}

void SVCW_PickWidget::handlePolyLine(UIH*)
{
    // The handler also reports while the line is still being drawn; the project's polygon changes
    // only once drawing has ended.
    if (m_polyLine->Picking) return;
    // Fewer than three points enclose no area, so the existing polygon is kept.
    if (m_polyLine->Points.size() < 3) return;
    m_project->m_polygon = m_polyLine->polygon();
    // This message also returns to handle_message here, and the reload it causes puts the new
    // polygon on the maps.
    Q_EMIT m_project->message(9);
}

void SVCW_PickWidget::handleMapKeyClick(UIH*) {}

}  // namespace Tarnwick
