#include "qt/MergeManager/tabbedwindow.h"

namespace Tarnwick {

void TabbedWindow::database_GeomSort() {}
void TabbedWindow::database_CMPSort() {}
void TabbedWindow::database_CMPSort_To_Segy() {}
void TabbedWindow::database_exportSegy() {}
void TabbedWindow::generate_stack_volumes() {}

}  // namespace Tarnwick
