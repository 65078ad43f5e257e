#include "qt/MergeManager/tabbedwindow.h"

// Residual statics actions, the merge launcher and the pick-save speed test of the merge manager
// window.

namespace Tarnwick {

void TabbedWindow::residual_statics() {}
void TabbedWindow::residual_statics_compute_synthetic() {}
void TabbedWindow::residual_statics_delete() {}

}  // namespace Tarnwick
