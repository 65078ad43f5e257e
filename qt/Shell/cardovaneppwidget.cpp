#include "qt/Shell/cardovaneppwidget.h"

#include "data/ProgramLogic/ipc_receiver.h"

namespace Tarnwick {

CardovanePPWidget::CardovanePPWidget() : QTabWidget(nullptr)
{
    // The launcher's process is the one that removes stale message files.
    if (IPC_FileSystemMonitor* monitor = IPC_Receiver::instance()->fileSystemMonitor()) monitor->m_cleanup = true;
}

}  // namespace Tarnwick
