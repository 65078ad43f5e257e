#pragma once

// The segmentation networks. Torch-free: the network classes live in
// unet.cpp, and the libtorch files hold a network as a torch::nn::Module
// made and run by the functions here (libtorch's types are only declared).

#include <memory>

namespace at {
class Tensor;
}
namespace torch::nn {
class Module;
}

namespace Tarnwick {

// The activation of the convolution blocks: 1 tanh, 2 sigmoid, relu otherwise.
at::Tensor unet_activation(const at::Tensor& x, int activation);

// [batch, in_channels, H, W] to raw scores [batch, out_channels, H, W] for
// H, W >= 16 (smaller sizes fail at the fourth pooling with libtorch's
// error). Channels 64, 128, 256, 512, 512 down and back up; the registration
// names ("m_input_conv", "m_down1" .. "m_down4", "m_up1" .. "m_up4",
// "m_output_conv", each block's "m_conv" with its "m_conv_<k>" and
// "m_norm_<k>") are the stored network format.
//
// Kernel request k: half-width Q = max(k / 2, 1), square kernels 2Q + 1 with
// a zero border of Q. An exception while the blocks are built is printed
// ("UNET exception ") and the network keeps the blocks made so far. Never
// prints its shapes.
std::shared_ptr<torch::nn::Module> unet_create(int kernel, int in_channels, int out_channels, int activation);
// Blocks of dilations 1, 3 and 5. Prints the shapes of every forward until
// unet_print_shapes_set turns it off.
std::shared_ptr<torch::nn::Module> atrous_unet_create(int in_channels, int out_channels, int activation);
// Blocks of four dilations, 1, 1, 2, 3 down and 3, 2, 1, 1 up. Prints
// "Unet::Unet register modules done" when made; prints shapes only once
// unet_print_shapes_set turns it on.
std::shared_ptr<torch::nn::Module> atrous_quad_unet_create(int in_channels, int out_channels, int activation);
// One convolution block of the Unet (three convolutions of the kernel rule
// above, each with its batch norm and activation), keeping height and width.
std::shared_ptr<torch::nn::Module> triple_conv_create(int kernel, int in, int out, int activation);

// The forward of a network or block made above; any other module throws
// std::invalid_argument.
at::Tensor unet_forward(torch::nn::Module& network, const at::Tensor& x);
// Whether an atrous network prints the shapes of its forwards; other modules
// are left alone.
void unet_print_shapes_set(torch::nn::Module& network, bool print);
// For a Unet, one weight-statistics step of every convolution block: from the
// third call on, "<block>  PercentSameSign .. SumMagPercent .. CountNonZero .."
// per block. Other modules are left alone.
void unet_print_statistics(torch::nn::Module& network);

}  // namespace Tarnwick
