#include "qt/Shell/dataimportfunctions.h"

#include "qt/Shared/velmoradatapathwidget.h"
#include "qt/Shared/widgetdialog.h"

#include <iostream>

namespace Tarnwick::DataImportFunctions {

bool velmora_data_paths()
{
    std::cout << "DataImportFunctions::velmora_data_paths() " << std::endl;
    auto* editor = new VelmoraDataPathWidget();
    WidgetDialog dialog(nullptr, QStringLiteral("Select VelmoraData paths"), editor);
    dialog.exec();
    if (!dialog.m_accepted) return false;
    std::cout << "DataImportFunctions::velmora_data_paths() OK" << std::endl;
    editor->accept_changes();
    return true;
}

}  // namespace Tarnwick::DataImportFunctions
