/*
 * Builds the marker of the chosen location and the grey shot and station points for a map; the
 * marker comes back without coordinates, and its holder fills and clears them while the map keeps
 * drawing the same object.
 */
#include "qt/Stack/verticalprofilemap.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/table.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"

#include <QColor>
#include <QPen>

namespace Tarnwick {

namespace VerticalProfileMap {

std::shared_ptr<PR_Points> makeMarker()
{
    auto marker = std::make_shared<PR_Points>();
    marker->m_cross = true;
    marker->m_connect = false;
    marker->m_symbolSize = 11;
    marker->m_symbolColor = QColor(255, 0, 0);
    marker->m_pen = QPen(QColor(255, 0, 0), 2);
    return marker;
}

void addShotsAndStations(Painter_CompositeWidget* map, const std::shared_ptr<Program_Merge>& merge)
{
    if (!merge) return;
    // New renderables are made on each call, so a caller that rebuilds its map must clear the plot
    // first or the points pile up.
    for (const std::shared_ptr<const Table>& table : {merge->shot_table(), merge->station_table()}) {
        auto points = std::make_shared<PR_Table>(table);
        points->m_xColumn = "Easting";
        points->m_yColumn = "Northing";
        points->m_symbolSize = 3;
        points->m_color = QColor(188, 188, 188);
        map->addRenderable(points, 1000);
    }
}

}  // namespace VerticalProfileMap

}  // namespace Tarnwick
