/*
 * The kernel size is printed twice, so Unet, Segmentation and 3 give Unet_Segmentation_3x3; the
 * stop file's path is built anew at each call.
 */
#include "data/PyTorch/torchmodelname.h"

#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"

namespace Tarnwick {

std::string torch_model_name(const std::string& kind, const std::string& approach, int kernelSize)
{
    return format_c("%s_%s_%dx%d", kind.c_str(), approach.c_str(), kernelSize, kernelSize);
}

}  // namespace Tarnwick

namespace Tarnwick {

RootPath stop_file_path()
{
    return VelmoraAppData::instance().velmoraPath().path().child("stop_deep_learning_job.txt");
}

}  // namespace Tarnwick
