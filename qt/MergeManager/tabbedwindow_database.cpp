/*
 * Passes menu choices on to the `DatabaseActions` functions, one call per slot, and keeps no state
 * or result of its own. The slots hand over the window's shared merge, so what an action changes
 * is changed for the open displays too. Where two slots share one function, a bool tells them
 * apart.
 */
#include "qt/MergeManager/tabbedwindow.h"

#include "data/ProgramLogic/program_merge.h"
#include "qt/MergeManager/databaseactions.h"

// Geometry column tools, kills, duplicate shots, kill lists, statics, geometry and pick exports
// and the trace unkill of the merge manager window: each slot runs its action on the window's
// merge, with the window as the parent of the action's dialogs.

namespace Tarnwick {

// The slots here use `m_merge` without a test: the constructor opens it before it builds the menus
// that lead to them.
void TabbedWindow::database_ReloadGeometry() { DatabaseActions::reload_geometry(m_merge, this); }
void TabbedWindow::database_MoveToOriginal() { DatabaseActions::move_to_original(m_merge, this); }
void TabbedWindow::database_CopyColumn() { DatabaseActions::copy_column(m_merge, this); }
void TabbedWindow::database_MultiplyColumn() { DatabaseActions::multiply_column(m_merge, this); }
void TabbedWindow::database_ComputeSmoothAndHighFrequency() { DatabaseActions::smooth_column(m_merge, this); }
void TabbedWindow::database_UpdateGeomError() { DatabaseActions::update_geometry_corrections(m_merge, this); }
void TabbedWindow::database_interpolate_bad() { DatabaseActions::interpolate_bad(m_merge, this); }
void TabbedWindow::database_obfuscate() { DatabaseActions::obfuscate(m_merge, this); }
void TabbedWindow::database_GenerateFake() { DatabaseActions::generate_fake(m_merge, this); }
// True numbers the shot lines, false the station lines. The flag stands before the parent here,
// while the kill and unkill calls below take it last.
void TabbedWindow::database_GenerateShotLineNumbers() { DatabaseActions::generate_line_numbers(m_merge, true, this); }
void TabbedWindow::database_GenerateStationLineNumbers()
{
    DatabaseActions::generate_line_numbers(m_merge, false, this);
}
// In the kill and unkill calls true stands for shots and false for stations.
void TabbedWindow::database_unkill_shots() { DatabaseActions::unkill_all(m_merge, this, true); }
void TabbedWindow::database_unkill_stations() { DatabaseActions::unkill_all(m_merge, this, false); }
void TabbedWindow::database_kill_shots_inside_polygon() { DatabaseActions::kill_inside_polygon(m_merge, this, true); }
void TabbedWindow::database_kill_stations_inside_polygon() { DatabaseActions::kill_inside_polygon(m_merge, this, false); }
void TabbedWindow::database_SameShotLocations() { DatabaseActions::same_shot_locations(m_merge, this); }
void TabbedWindow::database_ImportEchosKillList() { DatabaseActions::import_echos_kill_list(m_merge, this); }
void TabbedWindow::database_ExportGeomError() { DatabaseActions::export_geometry_modifications(m_merge, this); }
// False lets the user select the columns, true takes the default ones; the files are written by
// the same function.
void TabbedWindow::database_ExportAllStatics_OneFile() { DatabaseActions::export_statics_one_file(m_merge, this, false); }
void TabbedWindow::database_ExportAllStatics_OneFile_Default() { DatabaseActions::export_statics_one_file(m_merge, this, true); }
void TabbedWindow::database_ExportAllStatics() { DatabaseActions::export_all_statics(m_merge, this); }
void TabbedWindow::database_ExportBinarySubset() { DatabaseActions::export_binary_subset(m_merge, this); }
void TabbedWindow::database_ExportGLI() { DatabaseActions::export_gli(m_merge, this); }
// Traces have a function of their own, so no flag is passed.
void TabbedWindow::database_unkill_traces() { DatabaseActions::unkill_traces(m_merge, this); }

}  // namespace Tarnwick
