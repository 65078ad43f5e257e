#pragma once

#include "qt/Job/mpisetupwidget.h"

namespace Tarnwick {

// The MPI set-up panel that speaks OpenMPI's or Intel MPI's command line
// (fixed when built) and writes a shell script, or on Windows a batch file.
// Its options are the defaults child "IntelMPIWidget".
class IntelMPIWidget : public MPISetupWidget {
    Q_OBJECT
public:
#ifdef Q_OS_WIN
    static constexpr bool kBatchTarget = true;
#else
    static constexpr bool kBatchTarget = false;
#endif
    // A root and a folder that name nothing and an empty text are formed as
    // the Slurm window forms its own: the process's data root,
    // "<root>/MPI_JobFiles" and a new creation time text.
    Q_INVOKABLE explicit IntelMPIWidget(const DataRoot& root = DataRoot(),
                                        const RootPath& parameterFolder = RootPath(),
                                        const std::string& parameterValue = std::string(), bool intelSyntax = false,
                                        bool batch = kBatchTarget);
    ~IntelMPIWidget() override;
};

}  // namespace Tarnwick
