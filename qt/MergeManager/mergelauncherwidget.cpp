/*
 * Shows one merge's name above a button; the constructor stores the name and data root, and each
 * click packs them into a DataStore record that Tools_Qt::launchTool passes to
 * "LCRefractionProject".
 */
#include "qt/MergeManager/mergelauncherwidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "qt/Shared/tools_qt.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tarnwick {

MergeLauncherWidget::MergeLauncherWidget(const std::string& mergeName, const DataRoot& velmoraPath,
                                         QWidget* parent)
    : QWidget(parent), m_mergeName(mergeName), m_velmoraPath(velmoraPath)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(new QLabel(QString::fromStdString(mergeName)));
    auto* button = new QPushButton(QStringLiteral("Merge manager window"));
    connect(button, SIGNAL(clicked()), this, SLOT(launch_merge_display()));
    layout->addWidget(button);
}

void MergeLauncherWidget::launch_merge_display()
{
    // Every click builds its own record, so two launches share no settings; the data root goes in
    // as text.
    auto record = std::make_shared<DataStore>();
    record->value_set(Hdr::Merge_Name, m_mergeName);
    record->value_set(Hdr::VelmoraPath, m_velmoraPath.text());
    Tools_Qt::launchTool("LCRefractionProject", record);
}

}  // namespace Tarnwick
