#pragma once

#include "qt/Job/mpisetupwidget.h"

namespace Tarnwick {

// The MPI set-up panel of Open MPI: OpenMPI's command line, processes counted
// as nodes x sockets x processes per socket, a shell script that explains the
// options. Its options are the defaults child "OpenMPIWidget".
class OpenMPIWidget : public MPISetupWidget {
    Q_OBJECT
public:
    // A root and a folder that name nothing and an empty text are formed as
    // the Slurm window forms its own: the process's data root,
    // "<root>/MPI_JobFiles" and a new creation time text.
    Q_INVOKABLE explicit OpenMPIWidget(const DataRoot& root = DataRoot(),
                                       const RootPath& parameterFolder = RootPath(),
                                       const std::string& parameterValue = std::string());
    ~OpenMPIWidget() override;
};

}  // namespace Tarnwick
