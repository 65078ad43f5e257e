#include "qt/Job/jobmonitorwidget.h"

#include <QVBoxLayout>

namespace Tarnwick {

JobMonitorWidget::JobMonitorWidget() : BoxLayoutWidget(new QVBoxLayout, 3, 3) {}

}  // namespace Tarnwick
