#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class Gather;
class PR_HeaderCrossplot;
class Painter_CompositeWidget;
class Program_Merge;
class RefractionMapWidget;

// What the pick QC windows (tomography and delay-time models) share: their
// plots and crossplots, and following or announcing the shot, station or
// location chosen on their map. GUI thread only.
class PickQC_Tools {
public:
    // A plot with the window's scaling and the two axis titles.
    static Painter_CompositeWidget* makePlot(int id, const QString& vertical, const QString& horizontal);
    // The ("Trace", y) against ("Trace", x) points of the gather from `xMin`
    // on, with missing picks (at or below -4000) left out.
    static std::shared_ptr<PR_HeaderCrossplot> crossplot(const std::shared_ptr<Gather>& gather, const std::string& x,
                                                         double xMin, const std::string& y, const QColor& colour);

    // The map's first mouse action (selecting shots or stations) is on.
    static bool mapSelecting(const RefractionMapWidget* map);
    // Moves the map to the shot or station `id` another window of `mergeName`
    // chose, when the merge's gathers are of that `order` ("Shot" or
    // "Station") and the map is selecting. The map loads the gather and
    // announces it (mapClicked), which brings it to the window.
    static void followSelection(const std::shared_ptr<Program_Merge>& merge, RefractionMapWidget* map,
                                const std::string& mergeName, int64_t id, const std::string& order);
    // Sends the map's selected shot or station (by the merge's order) to the
    // other windows of the merge, while the map is selecting.
    static void broadcastSelection(const std::shared_ptr<Program_Merge>& merge, const RefractionMapWidget* map);
    // Sends the map's selected location to the other windows of the merge.
    static void broadcastLocation(const std::shared_ptr<Program_Merge>& merge, const RefractionMapWidget* map);
};

}  // namespace Tarnwick
