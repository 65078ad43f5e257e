#pragma once

#include "data/Job/joboutputs.h"

namespace Tarnwick {

class JobOptions;

// The options of the network training jobs ("TorchTraining"), declared
// where the program sees them without the network module: the launcher
// checks a record before the module opens, the training window takes its
// fields' ranges from here, and the job reads its record through it.
struct TorchTrainingOptions {
    static const JobOptions& declared();
    // The fully connected training ("TorchTraining_FC"), which does no work,
    // reads no option.
    static const JobOptions& fullyConnected();
    // What both training jobs change in the data root: its networks.
    static JobOutputs outputs() { return JobOutputs::of(JobOutputs::Networks); }
};

}  // namespace Tarnwick
