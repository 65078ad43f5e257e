#include "qt/Stack/stackvolumewidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QVBoxLayout>

namespace Tarnwick {

StackVolumeWidget::StackVolumeWidget(const std::shared_ptr<Program_Merge>& merge)
    : BoxLayoutWidget(new QVBoxLayout(), 3, 3), m_merge(merge), m_options(std::make_shared<DataStore>())
{
    setObjectName("StackVolumeWidget");
    addLabel("No statics columns are offered in this build", 0);
    addStretch(10);
}

void StackVolumeWidget::execDialog(const std::shared_ptr<Program_Merge>& merge)
{
    if (!merge) return;
    auto* panel = new StackVolumeWidget(merge);
    WidgetDialog dialog(nullptr, "Stack generation options", panel);
    if (dialog.exec() != QDialog::Accepted) return;
    panel->start_job();
    VelmoraAppData::instance().defaults_save();
}

void StackVolumeWidget::start_job()
{
    m_options->stringList_set("statics", {});
    m_options->value_set(Hdr::Merge_Name, m_merge->mergeName());
    m_options->value_set(Hdr::VelmoraPath, m_merge->projectPath());
    m_options->value_set(Hdr::ClassName, "VolumeStacker");
    Tools_Qt::launchSingleCPU(m_options);
}

}  // namespace Tarnwick
