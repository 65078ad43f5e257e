#pragma once

#include <string>

namespace Tarnwick::Test {

// The data root of this test program's networks (inside its temporary home).
const std::string& torchDataRoot();
// A Unet (kernel 3, 1, 1, relu) saved once per test program under the data
// root as "Torch/Unet_Segmentation_3x3/" + torchTestNetworkName(). Its
// weights are random (fixed seed) with trained batch statistics, except the
// output convolution: weights 0 and bias 1, so every output score is 1.
// Returns the file's path.
const std::string& savedSegmentationUnet();
const char* torchTestNetworkName();
// A tanh Unet (kernel 3) saved as "Torch/Unet_Autoencoder_3x3/" +
// torchTestNetworkName(): its output convolution gives 0.25 everywhere.
const std::string& savedAutoencoderUnet();

}  // namespace Tarnwick::Test
