/*
 * Provides the common part of a panel that compares two volumes: it fills the two pickers, turns
 * project messages and user input into redraws, and offers a subclass the steps for its own
 * reload_map. A redraw has two halves: begin_map yields the volumes and the time window, and
 * draw_map puts a named array on the plot. Both need the widgets made by build_controls and
 * add_plot. m_loading starts true, so messages and list refills are ignored until
 * reload_combo_attribute clears it; a refill sets it again while it runs.
 */
#include "qt/Segy/svcw_volumepairmapwidget.h"

#include "data/Seismic/segy.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/svcw_basemapwidget.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Tarnwick {

SVCW_VolumePairMapWidget::SVCW_VolumePairMapWidget(std::shared_ptr<SVCW_SharedData> project)
    : BoxLayoutWidget(new QVBoxLayout, 0, 0), m_shared(std::move(project))
{
    m_mapLeftClick = std::make_shared<MouseClickUIH>();
    m_mapMouseMove = std::make_shared<MouseMoveUIH>();
    m_mapKeyClick = std::make_shared<KeyClickUIH>();
    m_keyClick = std::make_shared<KeyClickUIH>();
    m_mouseMove = std::make_shared<MouseMoveUIH>();
    m_leftClick = std::make_shared<MouseClickUIH>();
    // These connections are matched by name at run time. A slot that is renamed or loses its UIH*
    // argument still compiles, but its handler is then no longer called.
    connect(m_mapLeftClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapLeftClick(UIH*)));
    connect(m_mapMouseMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapMouseMove(UIH*)));
    connect(m_mapKeyClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMapKeyClick(UIH*)));
    connect(m_keyClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleKeyClick(UIH*)));
    connect(m_mouseMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMouseMove(UIH*)));
    connect(m_leftClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleLeftClick(UIH*)));
    connect(m_shared.get(), &SVCW_SharedData::message, this, &SVCW_VolumePairMapWidget::handle_message);
}

SVCW_VolumePairMapWidget::~SVCW_VolumePairMapWidget() = default;

GridLayoutWidget* SVCW_VolumePairMapWidget::build_controls()
{
    auto* g = addGridLayoutWidget(0, 0, 3);
    g->m_layout->setColumnStretch(0, 0);
    // Only the middle column stretches, so the pickers and time fields take the extra width while
    // labels and reload buttons keep their size.
    g->m_layout->setColumnStretch(1, 10);
    g->m_layout->setColumnStretch(2, 0);
    m_combo_volume1 = g->addLabeledComboStringList("Volume #1", 0, this, SLOT(handle_combo_volume()));
    // Both reload buttons call the same slot, which refills the two lists together, whichever row
    // was pressed.
    g->addToolButton(QIcon(":Images/42a.png"), "Reload volume list", 0, 2, this, SLOT(reload_combo_volume()));
    m_combo_volume2 = g->addLabeledComboStringList("Volume #2", 1, this, SLOT(handle_combo_volume()));
    g->addToolButton(QIcon(":Images/42a.png"), "Reload volume list", 1, 2, this, SLOT(reload_combo_volume()));
    m_edit_start_time = g->addLabeledLineEdit("Start time", "0", 2, this, SLOT(reload_map()));
    m_edit_end_time = g->addLabeledLineEdit("End time", "3000", 3, this, SLOT(reload_map()));
    return g;
}

void SVCW_VolumePairMapWidget::add_plot()
{
    m_plot = new Painter_CompositeWidget(nullptr, false, true, 100, 4);
    // The control grid is added with stretch 0 and the plot with 10, so the plot takes the spare
    // height.
    addWidget(m_plot, 10);
    setMinimumHeight(300);
}

void SVCW_VolumePairMapWidget::handle_message(int code)
{
    // This also protects the time before add_plot has run: m_plot is still null then, and the
    // refresh below would dereference it.
    if (m_loading) return;
    switch (code) {
    case 4: reload_combo_volume(); break;
    case 9: reload_map(); break;
    // These codes repaint what is already drawn; the map is not computed again.
    case 0:
    case 1:
    case 2: m_plot->refresh(); break;
    default: break;
    }
}

void SVCW_VolumePairMapWidget::reload_combo_volume()
{
    if (m_loading || !m_shared->isConsistent()) return;
    // Clearing and refilling the combos can emit currentChanged. With the flag set,
    // handle_combo_volume returns at once instead of drawing from half-filled lists.
    m_loading = true;
    m_combo_volume1->clear();
    m_combo_volume2->clear();
    m_combo_volume1->setEnabled(false);
    m_combo_volume2->setEnabled(false);
    for (const auto& segy : m_shared->m_segyFiles) {
        // A null file still adds an item, with an empty name, so that an item's position stays
        // equal to the file's position; begin_map uses that position as an index. Only the last
        // suffix is dropped: "line.final.sgy" is listed as "line.final".
        const QString name = QFileInfo(QString::fromStdString(segy ? segy->path().text() : std::string())).completeBaseName();
        m_combo_volume1->addItem(name);
        m_combo_volume2->addItem(name);
    }
    for (ComboStringList* combo : {m_combo_volume1, m_combo_volume2}) {
        // Both lists fall back to the first volume, so a choice made before the refill is lost. An
        // empty list stays disabled.
        if (combo->count() > 0) combo->setCurrentIndex(0);
        combo->setEnabled(combo->count() > 0);
    }
    m_loading = false;
}

void SVCW_VolumePairMapWidget::reload_combo_attribute()
{
    // Ends the initial busy state, so it has to run once the controls and the plot exist; from
    // here on messages and list changes take effect.
    m_loading = false;
    reload_map();
}

void SVCW_VolumePairMapWidget::handle_combo_volume()
{
    if (m_loading || !m_shared->isConsistent()) return;
    reload_map();
}

void SVCW_VolumePairMapWidget::handle_combo_attribute() { reload_map(); }

bool SVCW_VolumePairMapWidget::begin_map(std::shared_ptr<SimpleVolume>& volume1,
                                         std::shared_ptr<SimpleVolume>& volume2, float& start, float& end)
{
    // The plot is emptied before any check, so a redraw that is refused leaves no older map on
    // screen.
    m_plot->clearPlot();
    m_plot->unzoom(false);
    if (m_loading || !m_shared->isConsistent() || m_combo_volume1->count() == 0) return false;
    const int n = m_shared->volumeCount();
    const int i1 = m_combo_volume1->currentIndex(), i2 = m_combo_volume2->currentIndex();
    // The lists are filled from m_segyFiles but index m_volumes, whose number may have changed
    // since the last refill. With 3 items listed and 2 volumes left, index 2 is refused here.
    if (i1 < 0 || i1 >= n || i2 < 0 || i2 >= n) return false;
    volume1 = m_shared->m_volumes[static_cast<size_t>(i1)];
    volume2 = m_shared->m_volumes[static_cast<size_t>(i2)];
    start = static_cast<float>(Tools_Qt::readDoubleClamped(m_edit_start_time, 0.0, 0.0, 10000.0));
    end = static_cast<float>(Tools_Qt::readDoubleClamped(m_edit_end_time, 0.0, 0.0, 10000.0));
    if (!volume1 || !volume2) return false;
    // Maps compare bin with bin: volumes on different grids have none in
    // common, and a map drawn anyway would be the previous comparison's.
    if (!volume1->m_grid || !volume2->m_grid || !volume1->m_grid->same_geometry(volume2->m_grid)) {
        m_plot->m_showTopLabel = true;
        m_plot->placeWidgets();
        label_setText_red(m_plot->m_topLabel, "Volume #1 and volume #2 lie on different grids: they cannot be "
                                              "compared bin by bin, and no map is shown");
        m_plot->refresh();
        return false;
    }
    return true;
}

void SVCW_VolumePairMapWidget::draw_map(const std::shared_ptr<SimpleVolume>& volume1, const std::string& array)
{
    if (!volume1->m_grid) return;
    // Only volume 1's grid is drawn, so the array must already be stored on that grid under this
    // name.
    auto cells = std::make_shared<PR_Grid3D>(volume1->m_grid);
    cells->m_showValues = true;
    cells->m_valuesName = array;
    cells->m_gridLines = false;
    cells->m_useMask = true;
    cells->m_maskName = Hdr::Valid;
    m_plot->addRenderable(cells, 1000);
    m_plot->setScaleMethod_0();
    // The handlers are attached here, after a map is drawn, and not by add_plot.
    m_plot->addUIH(m_mapLeftClick);
    m_plot->addUIH(m_mapMouseMove);
    m_plot->addUIH(m_mapKeyClick);
}

void SVCW_VolumePairMapWidget::handle_map_click(int, int) {}

void SVCW_VolumePairMapWidget::handle_map_move(int, int) { m_plot->refresh(); }

// The constructor connects these slots by name, so they have to exist even with empty bodies.
void SVCW_VolumePairMapWidget::handleKeyClick(UIH*) {}
void SVCW_VolumePairMapWidget::handleLeftClick(UIH*) {}
void SVCW_VolumePairMapWidget::handleMouseMove(UIH*) {}
void SVCW_VolumePairMapWidget::handleMapKeyClick(UIH*) {}

void SVCW_VolumePairMapWidget::handleMapLeftClick(UIH*)
{
    // The position comes from the mouse-move handler, not from the click: the bin selected is the
    // one at the last tracked cursor position.
    SVCW_BasemapWidget::select_bin_at(*m_shared, m_mapMouseMove->WorldX, m_mapMouseMove->WorldY);
}

void SVCW_VolumePairMapWidget::handleMapMouseMove(UIH*)
{
    SVCW_BasemapWidget::cursor_bin_at(*m_shared, m_mapMouseMove->WorldX, m_mapMouseMove->WorldY);
}

}  // namespace Tarnwick
