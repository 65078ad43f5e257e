// Project creation of the main window: binary picks, GLI3D files,
// geometry-only projects, SEG-Y projects and merges of existing projects.
#include "qt/Shell/basicvelmoraappwidget.h"

namespace Tarnwick {

void BasicVelmoraAppWidget::new_import_binary_picks() {}

void BasicVelmoraAppWidget::new_import_gli3d() {}
void BasicVelmoraAppWidget::new_import_multiple_gli3d() {}

void BasicVelmoraAppWidget::new_import_just_geom() {}

void BasicVelmoraAppWidget::new_import_segy() {}
void BasicVelmoraAppWidget::new_import_segy_wizard() {}

void BasicVelmoraAppWidget::new_merge_any() {}
void BasicVelmoraAppWidget::new_merge_picks() {}
void BasicVelmoraAppWidget::new_merge_seismic() {}

}  // namespace Tarnwick
