// Projects of the main window made from Cardovane projects.
#include "qt/Shell/basicvelmoraappwidget.h"

#include "qt/Shell/cardovaneimports.h"

namespace Tarnwick {

void BasicVelmoraAppWidget::new_import_cardovane_merge() { CardovaneImports::merge_in_place(); }
void BasicVelmoraAppWidget::new_import_cardovane_picks() { CardovaneImports::import_projects("DatasetMethod_KRV"); }
void BasicVelmoraAppWidget::new_import_cardovane_seismic()
{
    CardovaneImports::import_projects("DatasetMethod_Seismic");
}

}  // namespace Tarnwick
