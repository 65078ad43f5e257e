/*
 * Passes its set-up arguments unchanged to MPISetupWidget with the kind fixed to Intel; the base
 * class does the work.
 */
#include "qt/Job/intelmpiwidget.h"

namespace Tarnwick {

IntelMPIWidget::IntelMPIWidget(const DataRoot& root, const RootPath& parameterFolder,
                               const std::string& parameterValue, bool intelSyntax, bool batch)
    : MPISetupWidget(Kind::Intel, root, parameterFolder, parameterValue, intelSyntax, batch)
{
}

IntelMPIWidget::~IntelMPIWidget() = default;

}  // namespace Tarnwick
