#include "qt/MergeManager/tabbedwindow.h"

// Geometry column tools, kills, duplicate shots, kill lists, statics, geometry and pick exports
// and the trace unkill of the merge manager window.

namespace Tarnwick {

void TabbedWindow::database_ReloadGeometry() {}
void TabbedWindow::database_MoveToOriginal() {}
void TabbedWindow::database_CopyColumn() {}
void TabbedWindow::database_MultiplyColumn() {}
void TabbedWindow::database_ComputeSmoothAndHighFrequency() {}
void TabbedWindow::database_UpdateGeomError() {}
void TabbedWindow::database_interpolate_bad() {}
void TabbedWindow::database_obfuscate() {}
void TabbedWindow::database_GenerateFake() {}
void TabbedWindow::database_GenerateShotLineNumbers() {}
void TabbedWindow::database_GenerateStationLineNumbers() {}
void TabbedWindow::database_unkill_shots() {}
void TabbedWindow::database_unkill_stations() {}
void TabbedWindow::database_kill_shots_inside_polygon() {}
void TabbedWindow::database_kill_stations_inside_polygon() {}
void TabbedWindow::database_SameShotLocations() {}
void TabbedWindow::database_ImportEchosKillList() {}
void TabbedWindow::database_ExportGeomError() {}
void TabbedWindow::database_ExportAllStatics_OneFile() {}
void TabbedWindow::database_ExportAllStatics_OneFile_Default() {}
void TabbedWindow::database_ExportAllStatics() {}
void TabbedWindow::database_ExportBinarySubset() {}
void TabbedWindow::database_ExportGLI() {}
void TabbedWindow::database_unkill_traces() {}

}  // namespace Tarnwick
