#pragma once

#include <string>

namespace Tarnwick {

// The folder of a trained network inside a data root's "Torch" folder:
// "<kind>_<approach>_<k>x<k>", such as "Unet_Segmentation_5x5".
std::string torch_model_name(const std::string& kind, const std::string& approach, int kernelSize);

}  // namespace Tarnwick
