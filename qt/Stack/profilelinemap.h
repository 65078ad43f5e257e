#pragma once

#include <memory>

class QWidget;

namespace Tarnwick {

class Line;
class LineDragUIH;
class PR_LineCollection;
class Program_Merge;
class RefractionMapWidget;

// The profile-line mechanics that the profile windows share: the merge map
// with the current line drawn over it and a line-drag handler on it. A
// finished drag goes to the merge (`Program_Merge::emit_ipc_line`), and every
// window of the merge takes the line from the merge's `ipc_line` signal.
struct ProfileLineMap {
    // The map for the merge (no fixed model, compact layout, the merge's
    // gather order), with `collection` among its extra overlays and `drag`
    // among its extra handlers.
    static RefractionMapWidget* create(const std::shared_ptr<Program_Merge>& merge,
                                       const std::shared_ptr<PR_LineCollection>& collection,
                                       const std::shared_ptr<LineDragUIH>& drag);
    // A finished drag is sent to the merge; moves of a drag in progress do
    // nothing. A press and release on one spot sends a line of no length.
    static void sendFinishedDrag(const std::shared_ptr<Program_Merge>& merge, const LineDragUIH& drag);
    // A new line from the four values, which replaces the one drawn on the
    // map; the map's overlays are repainted.
    static std::shared_ptr<Line> take(double x1, double y1, double x2, double y2, PR_LineCollection& collection,
                                      RefractionMapWidget* map);
};

}  // namespace Tarnwick
