/*
 * Draws one attribute layer of a grid as a map, the grid belonging either to a chosen volume or to
 * the CMP gathers. Reloads run as a chain: the volume list fills the attribute list, which redraws
 * the map, and m_loading stops the combo boxes from restarting that chain while they are being
 * filled. Mouse moves and clicks are turned into bins, written into the shared project and
 * announced through its message signal. The widget listens to the same signal, so its labels and
 * redraws follow changes made by other panels as well as its own.
 */
#include "qt/Segy/svcw_basemapwidget.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Tarnwick {

SVCW_BasemapWidget::SVCW_BasemapWidget(std::shared_ptr<SVCW_SharedData> project)
    : BoxLayoutWidget(new QVBoxLayout, 0, 0), m_shared(std::move(project))
{
    auto* g = addGridLayoutWidget(0, 0, 3);
    g->m_layout->setColumnStretch(0, 0);
    g->m_layout->setColumnStretch(1, 10);
    g->m_layout->setColumnStretch(2, 0);
    m_label_selected = g->addLabeledValue("Selected inline/crossline", "", 0);
    m_label_cursor = g->addLabeledValue("Cursor inline/crossline", "", 1);
    auto* radios = new BoxLayoutWidget(new QHBoxLayout, 3, 3);
    m_radio_cdp_grid = radios->addRadioButton("Use CDP grid", 0, this, SLOT(reload_combo_volume()));
    m_radio_volume_grid = radios->addRadioButton("Use volume grid", 0, this, SLOT(reload_combo_volume()));
    m_radio_volume_grid->setChecked(true);
    radios->addStretch(10);
    g->addWidget(radios, 2, 1);
    m_combo_volume = g->addLabeledComboStringList("Volume", 3, this, SLOT(handle_combo_volume()));
    g->addToolButton(QIcon(":Images/42a.png"), "Reload volume list", 3, 2, this, SLOT(reload_combo_volume()));
    m_combo_attribute = g->addLabeledComboStringList("Attribute", 4, this, SLOT(handle_combo_attribute()));
    g->addToolButton(QIcon(":Images/42a.png"), "Reload attribute list", 4, 2, this, SLOT(reload_combo_attribute()));
    g->addPushButton("Reload plot", 5, 1, this, SLOT(reload_map()));

    m_plot = new Painter_CompositeWidget(nullptr, false, true, 100, 4);
    addWidget(m_plot, 10);
    setMinimumHeight(300);

    m_mapLeftClick = std::make_shared<MouseClickUIH>();
    m_mapMouseMove = std::make_shared<MouseMoveUIH>();
    m_mapKeyClick = std::make_shared<KeyClickUIH>();
    m_keyClick = std::make_shared<KeyClickUIH>();
    m_mouseMove = std::make_shared<MouseMoveUIH>();
    m_leftClick = std::make_shared<MouseClickUIH>();
    connect(m_mapLeftClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapLeftClick(UIH*)));
    connect(m_mapMouseMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapMouseMove(UIH*)));
    connect(m_mapKeyClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapKeyClick(UIH*)));
    connect(m_keyClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleKeyClick(UIH*)));
    connect(m_mouseMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMouseMove(UIH*)));
    connect(m_leftClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleLeftClick(UIH*)));
    connect(m_shared.get(), &SVCW_SharedData::message, this, &SVCW_BasemapWidget::handle_message);
    // The member starts as true, so until here the list slots return before they touch controls
    // that do not exist yet. The constructor fills no list itself.
    m_loading = false;
}

SVCW_BasemapWidget::~SVCW_BasemapWidget() = default;

void SVCW_BasemapWidget::bin_of(const SVCW_SharedData& project, double x, double y, int32_t& inlineNumber,
                                int32_t& crosslineNumber)
{
    // Adding 0.5 before the cast picks the nearest bin: 102.4 becomes 102.9 and gives 102, while
    // 102.6 becomes 103.1 and gives 103. The result is not clamped, so a position beyond the
    // survey gives numbers outside the grid's range.
    const Grid3D& grid = *project.m_grid;
    inlineNumber = static_cast<int32_t>(grid.inline_of(x, y) + 0.5);
    crosslineNumber = static_cast<int32_t>(grid.crossline_of(x, y) + 0.5);
}

bool SVCW_BasemapWidget::cdpGridInUse() const
{
    // The checked button alone is not enough. Without valid gathers that have a grid the answer is
    // false and callers take the volume branch. Both list reloads and reload_map ask here, so they
    // agree on the source.
    return m_radio_cdp_grid->isChecked() && m_shared->m_cmpGathers && m_shared->m_cmpGathers->isValid() &&
           m_shared->m_cmpGathers->grid;
}

void SVCW_BasemapWidget::handle_message(int code)
{
    if (m_loading) return;
    // Codes that change the data or the polygon rebuild lists or map, while cursor and selection
    // codes only repaint what is already loaded. Code 3, sent by select_bin_at, falls through to
    // default.
    switch (code) {
    case 4: reload_combo_volume(); break;
    case 9: reload_map(); break;
    case 2:
        repaint_plot();
        write_cursor_label();
        break;
    case 0:
    case 1:
        write_selected_label();
        repaint_plot();
        break;
    default: break;
    }
}

void SVCW_BasemapWidget::reload_combo_volume()
{
    if (m_loading || !m_shared->isConsistent()) return;
    // Clearing and refilling the combo can fire handle_combo_volume, which returns while this flag
    // is set.
    m_loading = true;
    m_combo_volume->clear();
    m_combo_attribute->clear();
    m_combo_volume->setEnabled(false);
    // With the CDP grid there is no volume to choose, so the list stays empty and disabled.
    if (!cdpGridInUse()) {
        // The names come from the file list, but the chosen index is later used on m_volumes, so
        // both must keep the same order.
        for (const auto& segy : m_shared->m_segyFiles)
            m_combo_volume->addItem(QFileInfo(QString::fromStdString(segy->path().text())).completeBaseName());
        if (m_combo_volume->count() > 0) m_combo_volume->setCurrentIndex(0);
        m_combo_volume->setEnabled(m_combo_volume->count() > 0);
    }
    // The flag must drop before the next call, which tests it and would otherwise leave the
    // attributes and the map unloaded.
    m_loading = false;
    reload_combo_attribute();
}

void SVCW_BasemapWidget::reload_combo_attribute()
{
    if (m_loading || !m_shared->isConsistent()) return;
    m_loading = true;
    m_combo_attribute->clear();
    std::shared_ptr<Grid3D> source;
    if (cdpGridInUse()) source = m_shared->m_cmpGathers->grid;
    else if (m_combo_volume->count() > 0 && m_combo_volume->currentIndex() < m_shared->volumeCount())
        source = m_shared->m_volumes[static_cast<size_t>(std::max(0, m_combo_volume->currentIndex()))]->m_grid;
    QStringList names;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "qqq_a" is left out of the list and "a_qqq" is kept.
    if (source)
        for (const auto& [name, array] : source->m_mapArrayFloat2D)
            if (name.rfind("qqq", 0) != 0) names << QString::fromStdString(name);
    m_combo_attribute->setStrings(names);
    m_loading = false;
    // The fill above ran with the flag set, so the map is drawn by this one explicit call.
    reload_map();
}

void SVCW_BasemapWidget::handle_combo_volume()
{
    if (m_loading || !m_shared->isConsistent()) return;
    reload_combo_attribute();
}

void SVCW_BasemapWidget::handle_combo_attribute() { reload_map(); }

void SVCW_BasemapWidget::reload_map()
{
    // Clearing comes before the checks, so each early return below leaves an empty plot instead of
    // a map of the previous choice.
    m_plot->clearPlot();
    m_plot->unzoom(false);
    if (m_loading || !m_shared->isConsistent() || m_combo_attribute->count() == 0) return;
    const std::string attribute = m_combo_attribute->currentText().toStdString();
    std::shared_ptr<Grid3D> grid;
    // This mask applies to the CDP grid and to volume layers without one of their own. A layer
    // listed in the volume's m_validLayers replaces it below.
    std::string mask = Hdr::Valid;
    if (cdpGridInUse()) {
        grid = m_shared->m_cmpGathers->grid;
    } else {
        if (m_combo_volume->count() == 0) return;
        const int index = std::max(0, m_combo_volume->currentIndex());
        if (index >= m_shared->volumeCount()) return;
        const auto& volume = m_shared->m_volumes[static_cast<size_t>(index)];
        grid = volume->m_grid;
        if (volume->hasMask(attribute)) mask = volume->m_validLayers.at(attribute);
    }
    if (!grid) return;
    auto cells = std::make_shared<PR_Grid3D>(grid);
    cells->m_showValues = true;
    cells->m_valuesName = attribute;
    cells->m_gridLines = false;
    cells->m_useMask = true;
    cells->m_maskName = mask;
    m_plot->addRenderable(cells, 1000);
    if (m_shared->m_overlay) m_plot->addOverlay(m_shared->m_overlay, 1000);
    m_plot->setScaleMethod_0();
    m_plot->addUIH(m_mapLeftClick);
    m_plot->addUIH(m_mapMouseMove);
    m_plot->addUIH(m_mapKeyClick);
    // The polygon is shared by the project's panels and is null until one has been drawn.
    if (m_shared->m_polygon) m_plot->addOverlay(std::make_shared<PR_Polygon>(m_shared->m_polygon), 1000);
    m_plot->setScaleMethod_0();
    m_plot->unzoom(false);
}

void SVCW_BasemapWidget::handle_map_click(int, int) {}

void SVCW_BasemapWidget::handle_map_move(int, int)
{
    // The arguments are not used; the label takes its numbers from the shared overlay.
    repaint_plot();
    write_cursor_label();
}

void SVCW_BasemapWidget::handleKeyClick(UIH*) {}
void SVCW_BasemapWidget::handleLeftClick(UIH*) {}
void SVCW_BasemapWidget::handleMouseMove(UIH*) {}
void SVCW_BasemapWidget::handleMapKeyClick(UIH*) {}

// Static and given the project, so it needs no widget. The stored position is that of the bin,
// computed back from its numbers, not the exact point clicked.
void SVCW_BasemapWidget::select_bin_at(SVCW_SharedData& project, double x, double y)
{
    if (!project.m_grid) return;
    int32_t i = 0, c = 0;
    bin_of(project, x, y, i, c);
    SVCW_Location& s = project.m_selection;
    s.inlineNumber = i;
    s.crosslineNumber = c;
    s.x = project.m_grid->cdpX(i, c);
    s.y = project.m_grid->cdpY(i, c);
    // A map position has no time, so the time is set to the -9999 filler and marked invalid, which
    // drops the time of an earlier selection.
    s.time = -9999.0f;
    s.timeValid = false;
    s.onInline = false;
    s.onCrossline = false;
    // The gather is stored before the signal goes out, because directly connected slots run inside
    // the emit and would otherwise find the previous bin's gather.
    project.m_selectedGather = project.cmp_gather(i, c, 0, 0);
    Q_EMIT project.message(3);
}

void SVCW_BasemapWidget::cursor_bin_at(SVCW_SharedData& project, double x, double y)
{
    if (!project.m_grid) return;
    int32_t i = 0, c = 0;
    bin_of(project, x, y, i, c);
    // Unlike the selection, the cursor's x and y are not written here; only the bin numbers and
    // the time fields change.
    SVCW_Location& p = project.m_cursor;
    p.inlineNumber = i;
    p.crosslineNumber = c;
    p.time = -9999.0f;
    p.timeValid = false;
    p.onInline = false;
    p.onCrossline = false;
    // Must come before message 2, whose receivers repaint and read the cursor's state at once.
    project.updateCursor();
    Q_EMIT project.message(2);
}

void SVCW_BasemapWidget::handleMapLeftClick(UIH*)
{
    // The position is read from the move handler, the same fields handleMapMouseMove uses, so a
    // click selects the bin the cursor was last placed on.
    select_bin_at(*m_shared, m_mapMouseMove->WorldX, m_mapMouseMove->WorldY);
}

void SVCW_BasemapWidget::handleMapMouseMove(UIH*)
{
    cursor_bin_at(*m_shared, m_mapMouseMove->WorldX, m_mapMouseMove->WorldY);
}

void SVCW_BasemapWidget::write_cursor_label()
{
    const auto& o = *m_shared->m_overlay;
    label_setText_red(m_label_cursor, QString::number(o.m_cursorInline) + " - " + QString::number(o.m_cursorCrossline));
}

void SVCW_BasemapWidget::write_selected_label()
{
    const auto& o = *m_shared->m_overlay;
    label_setText_blue(m_label_selected, QString::number(o.m_inline) + " - " + QString::number(o.m_crossline));
}

// Redraws what the plot already holds without rebuilding layers, which keeps cursor moves cheap
// compared with reload_map.
void SVCW_BasemapWidget::repaint_plot() { m_plot->refresh(); }

}  // namespace Tarnwick
