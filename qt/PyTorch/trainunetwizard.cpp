#include "qt/PyTorch/trainunetwizard.h"

namespace Tarnwick {

void train_unet_wizard(const std::string&) {}

}  // namespace Tarnwick
