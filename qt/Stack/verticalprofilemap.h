#pragma once

#include <memory>

namespace Tarnwick {

class Painter_CompositeWidget;
class PR_Points;
class Program_Merge;

// Map pieces shared by the vertical profile windows.
namespace VerticalProfileMap {

// The marker of the chosen location: a red cross of 11 pixels, a 2-pixel
// red pen, no connecting line.
std::shared_ptr<PR_Points> makeMarker();

// The merge's shots and stations as small grey points (Easting, Northing) on
// layer 1000 of the map. Nothing without a merge.
void addShotsAndStations(Painter_CompositeWidget* map, const std::shared_ptr<Program_Merge>& merge);

}  // namespace VerticalProfileMap

}  // namespace Tarnwick
