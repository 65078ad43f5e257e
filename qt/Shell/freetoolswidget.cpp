/*
 * Builds a vertical panel with a blue date line and five buttons, each wired to a slot that hands
 * straight over to ShellTools, either to ask the user for a project first or to start a tool at
 * once.
 */
#include "qt/Shell/freetoolswidget.h"

#include "qt/Shared/colorlabel.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shell/shelltools.h"

#include <QVBoxLayout>

namespace Tarnwick {

FreeToolsWidget::FreeToolsWidget() : BoxLayoutWidget(new QVBoxLayout(), 12, 12)
{
    setObjectName("FreeToolsWidget");
    // A text of its own: it does not follow the build date of the titles.
    label_setText_blue(addColorLabel(QString(), 0, Qt::AlignCenter), QStringLiteral("Build date July 5, 2024"));
    addPushButton(QStringLiteral("Velocity volume comparison"), 0, this, SLOT(volume_compare()));
    addPushButton(QStringLiteral("Stack volume comparison - existing project"), 0, this,
                  SLOT(existing_stack_comparison()));
    addPushButton(QStringLiteral("Stack volume comparison - new project"), 0, this, SLOT(new_stack_comparison()));
    addPushButton(QStringLiteral("Global basemap - view both Velmora and Cardovane"), 0, this, SLOT(global_map()));
    addPushButton(QStringLiteral("Seismic viewer and dictionary editor"), 0, this, SLOT(seismic_view()));
    Tools_Qt::adjustFontSize(this, 3, true);
    // Added last, so that spare height gathers below the buttons and not between them.
    addStretch(1);
}

FreeToolsWidget::~FreeToolsWidget() = default;

// No source is named here, where the launcher window passes "Models" or "SEGY".
void FreeToolsWidget::volume_compare() { ShellTools::volume_compare(std::string()); }
// With `true`, pressing OK without a selected row brings the message "No project selected".
void FreeToolsWidget::existing_stack_comparison() { ShellTools::existing_stack_comparison(this, true); }
void FreeToolsWidget::new_stack_comparison() { ShellTools::new_stack_comparison(this); }
void FreeToolsWidget::global_map() { ShellTools::tool_start("LCGlobalBasemap"); }
void FreeToolsWidget::seismic_view() { ShellTools::tool_start("LCSegyMapEditor"); }

}  // namespace Tarnwick
