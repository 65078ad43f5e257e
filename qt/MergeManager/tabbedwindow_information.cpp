#include "qt/MergeManager/tabbedwindow.h"

// Surface-wave models, profile collections, the project grid, ASCII import and database editors,
// polygon edits, the QC start and the information, notes and connection panels of the merge
// manager window.

namespace Tarnwick {

void TabbedWindow::database_OpenSQLiteEditor() {}
void TabbedWindow::database_ImportGrid() {}
void TabbedWindow::database_ImportGridBinAngle() {}
void TabbedWindow::database_ImportGridAutofit() {}
void TabbedWindow::database_ImportAsciiFile() {}
void TabbedWindow::database_AsciiImport() {}
void TabbedWindow::polygon_InterpolateInside() {}
void TabbedWindow::polygon_InterpolateOutside() {}
void TabbedWindow::polygon_SmoothInside() {}
void TabbedWindow::polygon_SmoothOutside() {}
void TabbedWindow::polygon_SetConstantInside() {}
void TabbedWindow::polygon_SetConstantOutside() {}
void TabbedWindow::qc_compute_amplitudes() {}

}  // namespace Tarnwick
