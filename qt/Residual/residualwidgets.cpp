#include "qt/Residual/residualwidgets.h"

#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/widgetdialog.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick::ResidualWidgets {

bool show_joint_dialog(const std::shared_ptr<DataStore>& options, bool joint)
{
    if (!options) return false;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    FileSelectorWidget_Grid* outpath = nullptr;
    if (!joint) {
        outpath = new FileSelectorWidget_Grid(grid, 0, QStringLiteral("Results output path"), false);
        outpath->setParent(grid);
        outpath->m_lePath->setObjectName("outpath");
        outpath->m_lePath->setText(QString::fromStdString(options->value_get("outpath", "")));
    }
    panel->addSpacing(30);
    WidgetDialog dialog(nullptr, QStringLiteral("Residual statics"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return false;
    if (outpath) options->value_set("outpath", outpath->text().toStdString());
    std::cout << "ResidualWidgets::show_joint_dialog( ) done" << std::endl;
    return true;
}

}  // namespace Tarnwick::ResidualWidgets
