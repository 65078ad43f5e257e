// Project creation of the main window: binary picks, GLI3D files,
// geometry-only projects, SEG-Y projects and merges of existing projects.
#include "qt/Shell/basicvelmoraappwidget.h"

#include "qt/Shell/dataimportfunctions.h"

namespace Tarnwick {

void BasicVelmoraAppWidget::new_import_binary_picks() { DataImportFunctions::new_import_binary_picks(); }

void BasicVelmoraAppWidget::new_import_gli3d() { DataImportFunctions::new_import_gli3d(); }
void BasicVelmoraAppWidget::new_import_multiple_gli3d() { DataImportFunctions::new_import_multiple_gli3d(); }

void BasicVelmoraAppWidget::new_import_just_geom() { DataImportFunctions::new_import_just_geom(); }

void BasicVelmoraAppWidget::new_import_segy() { DataImportFunctions::new_import_segy(this); }
void BasicVelmoraAppWidget::new_import_segy_wizard() { DataImportFunctions::new_import_segy_wizard(); }

namespace {
QString methodLabel(const std::string& method)
{
    return QString::fromStdString(BasicVelmoraAppWidget::dataset_method_list(method));
}
}  // namespace

void BasicVelmoraAppWidget::new_merge_any() { DataImportFunctions::new_merge("DatasetMethod_Hybrid", this, methodLabel); }
void BasicVelmoraAppWidget::new_merge_picks() { DataImportFunctions::new_merge("DatasetMethod_KRV", this, methodLabel); }
void BasicVelmoraAppWidget::new_merge_seismic()
{
    DataImportFunctions::new_merge("DatasetMethod_Seismic", this, methodLabel);
}

}  // namespace Tarnwick
