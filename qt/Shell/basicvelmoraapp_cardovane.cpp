// Projects of the main window made from Cardovane projects.
#include "qt/Shell/basicvelmoraappwidget.h"

namespace Tarnwick {

void BasicVelmoraAppWidget::new_import_cardovane_merge() {}
void BasicVelmoraAppWidget::new_import_cardovane_picks() {}
void BasicVelmoraAppWidget::new_import_cardovane_seismic() {}

}  // namespace Tarnwick
