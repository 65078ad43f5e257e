/*
 * Asks for a folder and then either shows a project panel in a modal dialog or hands the folder
 * straight to another tool, so nothing is started when no folder was chosen.
 */
#include "qt/Shell/cardovaneimports.h"

#include "data/Shared/datastore.h"
#include "qt/Cardovane/postgresql_cardovaneimportwidget.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <memory>

namespace Tarnwick {

namespace CardovaneImports {

namespace {

std::string homeFolder()
{
    // A path of one or two characters counts as no choice, just like an empty one: "C:" comes back
    // as an empty string, while "C:/" passes. Callers therefore test for empty alone.
    const QString path = Tools_Path::getPath("Select BrellinHome directory");
    return path.size() > 2 ? path.toStdString() : std::string();
}

}  // namespace

void import_projects(const std::string& datasetMethod)
{
    const std::string home = homeFolder();
    if (home.empty()) return;
    auto* panel = new Postgresql_CardovaneImportWidget(home, datasetMethod);
    const QString title = datasetMethod == "DatasetMethod_KRV" ? "Directly import Cardovane project data"
                                                               : "Cardovane project import";
    WidgetDialog dialog(nullptr, title, panel, true);
    dialog.exec();
    if (dialog.m_accepted) panel->launch_import();
}

void merge_in_place()
{
    const std::string home = homeFolder();
    if (home.empty()) return;
    auto record = std::make_shared<DataStore>();
    record->value_set("brellin_home", home);
    Tools_Qt::launchTool("LCCardovaneMergeWidget", record);
}

}  // namespace CardovaneImports

}  // namespace Tarnwick
