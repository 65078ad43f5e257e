#include "qt/Job/intelmpiwidget.h"

namespace Tarnwick {

IntelMPIWidget::IntelMPIWidget(const std::string& root, const std::string& parameterFolder,
                               const std::string& parameterValue, bool intelSyntax, bool batch)
    : MPISetupWidget(Kind::Intel, root, parameterFolder, parameterValue, intelSyntax, batch)
{
}

IntelMPIWidget::~IntelMPIWidget() = default;

}  // namespace Tarnwick
