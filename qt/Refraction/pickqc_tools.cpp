/*
 * Gives the pick QC windows a common way to build plots and crossplots and to keep their maps in
 * step through the signals of a shared merge. A window announces its map's choice through the
 * merge, and a receiving window moves its own map only when merge name, gather order and mouse
 * mode agree. Nothing is stored here; the state lives in the merge and the map.
 */
#include "qt/Refraction/pickqc_tools.h"

#include "data/ProgramLogic/program_merge.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/combostringlist.h"

#include <algorithm>
#include <climits>

namespace Tarnwick {

Painter_CompositeWidget* PickQC_Tools::makePlot(int id, const QString& vertical, const QString& horizontal)
{
    auto* plot = new Painter_CompositeWidget(nullptr, false, false, id, 4);
    plot->setScaleMethod_1();
    plot->setVerticalAxisTitle(vertical);
    plot->setHorizontalAxisTitle(horizontal);
    return plot;
}

std::shared_ptr<PR_HeaderCrossplot> PickQC_Tools::crossplot(const std::shared_ptr<Gather>& gather,
                                                            const std::string& x, double xMin, const std::string& y,
                                                            const QColor& colour)
{
    auto c = std::make_shared<PR_HeaderCrossplot>();
    c->m_gather = gather;
    c->m_xTable = "Trace";
    c->m_xColumn = x;
    c->m_xMin = xMin;
    c->m_yTable = "Trace";
    c->m_yColumn = y;
    // Set on the vertical axis only, so that missing picks do not stretch the plot; the horizontal
    // limit comes from the caller.
    c->m_yMin = -4000.0;
    c->m_pointColor = colour;
    return c;
}

bool PickQC_Tools::mapSelecting(const RefractionMapWidget* map)
{
    // A map without the combo box, or with an empty one, counts as not selecting.
    return map->m_mouseCombo && map->m_mouseCombo->count() > 0 && map->m_mouseCombo->currentIndex() == 0;
}

void PickQC_Tools::followSelection(const std::shared_ptr<Program_Merge>& merge, RefractionMapWidget* map,
                                   const std::string& mergeName, int64_t id, const std::string& order)
{
    if (!merge || !mapSelecting(map) || mergeName != merge->mergeName() || merge->gather_order() != order) return;
    // The 64-bit id is clamped before the narrowing cast, so 3000000000 becomes 2147483647 instead
    // of wrapping to a negative id.
    map->moveToID(static_cast<int>(std::min<int64_t>(std::max<int64_t>(id, INT32_MIN), INT32_MAX)));
}

void PickQC_Tools::broadcastSelection(const std::shared_ptr<Program_Merge>& merge, const RefractionMapWidget* map)
{
    if (!merge || !mapSelecting(map)) return;
    const std::string& order = merge->gather_order();
    // Any other gather order sends nothing.
    if (order == "Station") Q_EMIT merge->ipc_selectStation(merge->mergeName(), map->ClickSelectedID);
    else if (order == "Shot") Q_EMIT merge->ipc_selectShot(merge->mergeName(), map->ClickSelectedID);
}

void PickQC_Tools::broadcastLocation(const std::shared_ptr<Program_Merge>& merge, const RefractionMapWidget* map)
{
    if (merge) Q_EMIT merge->ipc_selectLocation(merge->mergeName(), map->m_selectedX, map->m_selectedY);
}

}  // namespace Tarnwick
