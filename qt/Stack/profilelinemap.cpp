/*
 * Builds the merge map with a profile line on it and passes the line between the map and the
 * merge. create() does not itself connect the drag handler to sendFinishedDrag(), so that is left
 * to the window that owns the handler.
 */
#include "qt/Stack/profilelinemap.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Refraction/refractionmapwidget.h"

#include <QPen>

namespace Tarnwick {

RefractionMapWidget* ProfileLineMap::create(const std::shared_ptr<Program_Merge>& merge,
                                            const std::shared_ptr<PR_LineCollection>& collection,
                                            const std::shared_ptr<LineDragUIH>& drag)
{
    const std::string order = merge ? merge->gather_order() : std::string(Hdr::Shot);
    auto* map = new RefractionMapWidget(merge, nullptr, true, order);
    collection->m_pen = QPen(QColor(255, 0, 0), 2);
    map->addExtraRenderable(collection);
    map->addExtraUIH(drag);
    return map;
}

void ProfileLineMap::sendFinishedDrag(const std::shared_ptr<Program_Merge>& merge, const LineDragUIH& drag)
{
    if (!merge || drag.Dragging) return;
    const std::shared_ptr<Line> line = drag.segment();
    if (!line) return;
    merge->emit_ipc_line(line->x1, line->y1, line->x2, line->y2);
}

std::shared_ptr<Line> ProfileLineMap::take(double x1, double y1, double x2, double y2, PR_LineCollection& collection,
                                           RefractionMapWidget* map)
{
    auto line = std::make_shared<Line>(x1, y1, x2, y2);
    // The map was given this same collection by create(), so its contents are exchanged in place.
    // Clearing first keeps it at one line.
    collection.m_lines.clear();
    collection.addLine(line);
    // A null map is accepted; the line is still stored and returned.
    if (map) map->reloadOverlays(true);
    return line;
}

}  // namespace Tarnwick
