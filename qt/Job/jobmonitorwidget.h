#pragma once

#include "qt/Shared/boxlayoutwidget.h"

namespace Tarnwick {

// The table of the batch jobs announced by inter-process messages, one row
// per job. It follows the message receiver by itself. This build holds the
// panel only; the job table joins it.
class JobMonitorWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    JobMonitorWidget();
};

}  // namespace Tarnwick
