#include "qt/Job/openmpiwidget.h"

namespace Tarnwick {

OpenMPIWidget::OpenMPIWidget(const std::string& root, const std::string& parameterFolder,
                             const std::string& parameterValue)
    : MPISetupWidget(Kind::OpenMPI, root, parameterFolder, parameterValue, false, false)
{
}

OpenMPIWidget::~OpenMPIWidget() = default;

}  // namespace Tarnwick
