#pragma once

#include "data/Shared/rootpath.h"

#include <string>

namespace Tarnwick {

// The folder of a trained network inside a data root's "Torch" folder:
// "<kind>_<approach>_<k>x<k>", such as "Unet_Segmentation_5x5".
std::string torch_model_name(const std::string& kind, const std::string& approach, int kernelSize);

}  // namespace Tarnwick

namespace Tarnwick {

// The stop request of a running training job: "stop_deep_learning_job.txt"
// in the application's data root. Only its existence counts.
RootPath stop_file_path();

}  // namespace Tarnwick
