/*
 * Returns libtorch's version macro, fixed when this code is compiled.
 */
#include "data/PyTorch/torchsupport.h"

#include <torch/csrc/api/include/torch/version.h>

namespace Tarnwick {

std::string torch_version_text() { return TORCH_VERSION; }

}  // namespace Tarnwick
