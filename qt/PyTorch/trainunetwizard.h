#pragma once

#include <string>

namespace Tarnwick {

// The modal wizard that sets up the training of a segmentation picker and
// starts the training job itself. `source` is "Velmora" (merges of the data
// roots) or "Cardovane" (sibling-product projects). This build holds its
// entry point only, which opens nothing yet.
void train_unet_wizard(const std::string& source);

}  // namespace Tarnwick
