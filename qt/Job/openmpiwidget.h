#pragma once

#include "qt/Job/mpisetupwidget.h"

namespace Tarnwick {

// The MPI set-up panel of Open MPI: OpenMPI's command line, processes counted
// as nodes x sockets x processes per socket, a shell script that explains the
// options. Its options are the defaults child "OpenMPIWidget".
class OpenMPIWidget : public MPISetupWidget {
    Q_OBJECT
public:
    // Empty texts are formed as the Slurm window forms its own: the
    // process's data root, "<root>/MPI_JobFiles" and a new creation time text.
    Q_INVOKABLE explicit OpenMPIWidget(const std::string& root = std::string(),
                                       const std::string& parameterFolder = std::string(),
                                       const std::string& parameterValue = std::string());
    ~OpenMPIWidget() override;
};

}  // namespace Tarnwick
