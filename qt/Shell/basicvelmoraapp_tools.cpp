// The main window's merge deletion and scratch clean-up, data roots, cluster
// restart and test, speed test, tool starts and window layouts, and the
// stand-alone comparison, velocity picker and residual statics projects.
#include "qt/Shell/basicvelmoraappwidget.h"

namespace Tarnwick {

void BasicVelmoraAppWidget::merge_delete() {}
void BasicVelmoraAppWidget::check_zombie() {}

void BasicVelmoraAppWidget::selectPath() {}
void BasicVelmoraAppWidget::velmora_data_paths() {}

void BasicVelmoraAppWidget::restart_mpi() {}
void BasicVelmoraAppWidget::test_mpi() {}

void BasicVelmoraAppWidget::math_speed() {}

void BasicVelmoraAppWidget::segy_newViewer() {}
void BasicVelmoraAppWidget::global_basemap() {}
void BasicVelmoraAppWidget::vel_comparison_viewer() {}
void BasicVelmoraAppWidget::gravity() {}
void BasicVelmoraAppWidget::upholes() {}
void BasicVelmoraAppWidget::create_synthetic_3D() {}
void BasicVelmoraAppWidget::create_synthetic_2D() {}
void BasicVelmoraAppWidget::create_synthetic_reflection_3D() {}
void BasicVelmoraAppWidget::window_layout_standard() {}
void BasicVelmoraAppWidget::window_layout_new() {}

void BasicVelmoraAppWidget::residual_newViewer() {}
void BasicVelmoraAppWidget::residual_using_segy() {}
void BasicVelmoraAppWidget::velpicker_new() {}
void BasicVelmoraAppWidget::velpicker_existing() {}
void BasicVelmoraAppWidget::new_stack_comparison() {}
void BasicVelmoraAppWidget::existing_stack_comparison() {}

}  // namespace Tarnwick
