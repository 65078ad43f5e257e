#include "data/PyTorch/torchmodelname.h"

#include "data/Shared/utilities.h"

namespace Tarnwick {

std::string torch_model_name(const std::string& kind, const std::string& approach, int kernelSize)
{
    return format_c("%s_%s_%dx%d", kind.c_str(), approach.c_str(), kernelSize, kernelSize);
}

}  // namespace Tarnwick
