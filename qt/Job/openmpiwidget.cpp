/*
 * Passes the data root, parameter folder and parameter text on to MPISetupWidget, selecting its
 * Open MPI kind.
 */
#include "qt/Job/openmpiwidget.h"

namespace Tarnwick {

OpenMPIWidget::OpenMPIWidget(const DataRoot& root, const RootPath& parameterFolder,
                             const std::string& parameterValue)
    : MPISetupWidget(Kind::OpenMPI, root, parameterFolder, parameterValue, false, false)
{
}

OpenMPIWidget::~OpenMPIWidget() = default;

}  // namespace Tarnwick
