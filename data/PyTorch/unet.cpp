/*
 * Builds three U-shaped convolution networks that differ in their blocks: plain convolutions with
 * a chosen kernel, three dilated ones, or four dilated ones. All three run through the same
 * forward template, which keeps the result of each level on the way down and joins it to the
 * matching level on the way up. The convolutions of the blocks keep height and width, so sizes
 * change only between levels, and unet_up_join evens out what rounding leaves. The channel numbers
 * in the constructors have to fit those joins. WeightSnapshots keeps three generations of weights
 * to show how training moves them.
 */
#include "data/PyTorch/unet.h"

#include "data/PyTorch/torch_tools.h"

#include <iostream>
#include <sstream>

namespace Tarnwick {

namespace F = torch::nn::functional;

namespace {

// The output has the input's height and width when border equals dilation * (kernel - 1) / 2. The
// callers keep to this: kernel 5 with border 2 and dilation 1, or kernel 3 with border and
// dilation both 3. With another border, the levels would no longer fit together.
torch::nn::Conv2d convolution(int in, int out, int kernel, int border, int dilation)
{
    return torch::nn::Conv2d(torch::nn::Conv2dOptions(in, out, kernel)
                                 .stride(1)
                                 .padding(border)
                                 .dilation(dilation)
                                 .groups(1)
                                 .bias(true)
                                 .padding_mode(torch::kZeros));
}

// Kernels 3, 5 and 7 give 1, 2 and 3; smaller values are raised to 1, so the kernel built from it
// is at least 3.
int halfWidth(int kernel)
{
    return std::max(kernel / 2, 1);
}

// "<label>[1, 64, 300, 64]".
void printShape(const char* label, const torch::Tensor& x)
{
    std::ostringstream line;
    line << label << "[";
    const auto sizes = x.sizes();
    for (size_t k = 0; k < sizes.size(); ++k) line << (k ? ", " : "") << sizes[k];
    line << "]";
    std::cout << line.str() << std::endl;
}

// The forward shared by the three networks: input block, four down blocks,
// four up blocks each joined with the skip of its level, output convolution.
template <class Net>
torch::Tensor unetForward(Net& net, torch::Tensor x, bool print)
{
    if (print) printShape("Unet::forward x.sizes() ", x);
    // x1 to x4 are kept because the up blocks need them again, in reverse order. x5 is the lowest
    // level and is only passed upward.
    auto x1 = net.m_input_conv->forward(x);
    if (print) printShape("Unet::forward x1.sizes() ", x1);
    auto x2 = net.m_down1->forward(x1);
    if (print) printShape("Unet::forward x2.sizes() ", x2);
    auto x3 = net.m_down2->forward(x2);
    if (print) printShape("Unet::forward x3.sizes() ", x3);
    auto x4 = net.m_down3->forward(x3);
    if (print) printShape("Unet::forward x4.sizes() ", x4);
    auto x5 = net.m_down4->forward(x4);
    if (print) printShape("Unet::forward x5.sizes() ", x5);
    // The deepest result meets the level just above it, then each further step takes the next
    // higher one. Swapping two skips would break the channel counts: this join needs 512 + 512 =
    // 1024, the next 256 + 256 = 512.
    auto y = net.m_up1->forward(x5, x4);
    if (print) printShape("Unet::forward x6.sizes() ", y);
    y = net.m_up2->forward(y, x3);
    if (print) printShape("Unet::forward x7.sizes() ", y);
    y = net.m_up3->forward(y, x2);
    if (print) printShape("Unet::forward x8.sizes() ", y);
    y = net.m_up4->forward(y, x1);
    if (print) printShape("Unet::forward x9.sizes() ", y);
    auto out = net.m_output_conv->forward(y);
    if (print) printShape("Unet::forward x10.sizes() ", out);
    return out;
}

}  // namespace

// 1 selects tanh and 2 selects sigmoid; any other number, 0 and unknown values included, gives
// relu.
torch::Tensor unet_activation(const torch::Tensor& x, int activation)
{
    if (activation == 1) return torch::tanh(x);
    if (activation == 2) return torch::sigmoid(x);
    return torch::relu(x);
}

// Doubles height and width by bilinear interpolation and has no weights to train. With
// align_corners the corner values of input and output coincide. Changing that would shift the
// values a trained network was fitted to.
torch::nn::Upsample unet_upsample()
{
    return torch::nn::Upsample(torch::nn::UpsampleOptions()
                                   .scale_factor(std::vector<double>{2.0, 2.0})
                                   .mode(torch::kBilinear)
                                   .align_corners(true));
}

// Doubles the lower level, pads it to the size of the skip and joins both along the channels. The
// doubled tensor must not be larger than the skip, because nothing is cropped and cat needs equal
// height and width.
torch::Tensor unet_up_join(torch::nn::Upsample& up, const torch::Tensor& low, const torch::Tensor& skip)
{
    torch::Tensor doubled = up->forward(low);
    int32_t dY = static_cast<int32_t>(skip.size(2) - doubled.size(2));
    int32_t dX = static_cast<int32_t>(skip.size(3) - doubled.size(3));
    // A level with an odd size comes back one short: 75 rows against 37 doubled to 74 give dY = 1,
    // so no row is added above and one below.
    if (dY > 0 || dX > 0) {
        dY = std::max(dY, 0);
        dX = std::max(dX, 0);
        // The pad list starts with the last dimension: left, right, top, bottom. Giving the larger
        // half to the right and bottom makes the total come out exactly for odd differences.
        doubled = F::pad(doubled, F::PadFuncOptions({dX / 2, dX - dX / 2, dY / 2, dY - dY / 2})
                                      .mode(torch::kConstant)
                                      .value(0));
    }
    // Dimension 1 holds the channels. The skip comes first, and trained weights depend on this
    // order, so swapping the two would spoil stored networks without any error.
    return torch::cat({skip, doubled}, 1);
}

// ---- WeightSnapshots ------------------------------------------------------------------

void WeightSnapshots::step(const std::vector<torch::Tensor>& weights, bool print, const std::string& label)
{
    // The oldest has to be overwritten before the previous one is, or two generations would be the
    // same.
    if (!m_previous.empty()) m_oldest = m_previous;
    if (!m_current.empty()) m_previous = m_current;
    m_current.clear();
    // detach takes the weights out of gradient tracking, so reading them here plays no part in
    // training.
    for (const auto& w : weights) m_current.push_back(Torch_Tools::tensor_to_array4d(w.detach()));
    if (m_oldest.size() != m_current.size() || m_previous.size() != m_current.size()) return;
    double same = 0.0, magnitude = 0.0, nonZero = 0.0;
    for (size_t k = 0; k < m_current.size(); ++k) {
        m_current[k]->compare(*m_previous[k], *m_oldest[k]);
        same += m_current[k]->PercentSameSign;
        magnitude += m_current[k]->SumMagPercent;
        nonZero += m_current[k]->CountNonZero;
    }
    // With print off the history has still moved on, so quiet calls count as generations too.
    if (!print) return;
    // The factor 0.3333 turns the sums into means over the three convolutions that TripleConvImpl
    // passes in. With another number of tensors the printed values would not be means.
    std::cout << label << "  " << " PercentSameSign " << same * 0.3333 << " SumMagPercent " << magnitude * 0.3333
              << " CountNonZero " << nonZero * 0.3333 << std::endl;
}

// ---- blocks -------------------------------------------------------------------------------

TripleConvImpl::TripleConvImpl(int kernel, int in, int out, int activation) : m_activation(activation)
{
    const int q = halfWidth(kernel);
    const int k = 2 * q + 1;
    try {
        // The registered names become part of the parameter names in a saved network. Renaming one
        // would stop files written earlier from loading.
        m_conv_1 = register_module("m_conv_1", convolution(in, out, k, q, 1));
    } catch (const std::exception& e) {
        std::cout << "TripleConvImpl::TripleConvImpl ex " << e.what() << std::endl;
    } catch (...) {
        std::cout << "TripleConvImpl::TripleConvImpl ex?? " << std::endl;
    }
    m_norm_1 = register_module("m_norm_1", torch::nn::BatchNorm2d(out));
    m_conv_2 = register_module("m_conv_2", convolution(out, out, k, q, 1));
    m_norm_2 = register_module("m_norm_2", torch::nn::BatchNorm2d(out));
    m_conv_3 = register_module("m_conv_3", convolution(out, out, k, q, 1));
    m_norm_3 = register_module("m_norm_3", torch::nn::BatchNorm2d(out));
}

TripleConvImpl::~TripleConvImpl() = default;

// Normalisation sits between convolution and activation. It uses batch statistics in training mode
// and running averages in evaluation mode, so the result depends on the mode the network is in.
torch::Tensor TripleConvImpl::forward(torch::Tensor x)
{
    x = unet_activation(m_norm_1->forward(m_conv_1->forward(x)), m_activation);
    x = unet_activation(m_norm_2->forward(m_conv_2->forward(x)), m_activation);
    return unet_activation(m_norm_3->forward(m_conv_3->forward(x)), m_activation);
}

// Advances the snapshot history on every call, whether or not it prints. The comparison is
// therefore between calls and not between training steps.
void TripleConvImpl::weight_statistics(bool print, const std::string& label)
{
    m_snapshots.step({m_conv_1->weight, m_conv_2->weight, m_conv_3->weight}, print, label);
}

// Three convolutions of kernel 3 whose borders equal their dilations, so height and width stay as
// they are. Spacing the kernel points widens the reach without more weights: dilations 1, 3 and 5
// see 1 + 2 + 6 + 10 = 19 positions in each direction of the grid, against 7 for three undilated
// ones.
TripleAtrousConvImpl::TripleAtrousConvImpl(int d1, int d2, int d3, int in, int out, int activation)
    : m_activation(activation)
{
    m_conv_1 = register_module("m_conv_1", convolution(in, out, 3, d1, d1));
    m_norm_1 = register_module("m_norm_1", torch::nn::BatchNorm2d(out));
    m_conv_2 = register_module("m_conv_2", convolution(out, out, 3, d2, d2));
    m_norm_2 = register_module("m_norm_2", torch::nn::BatchNorm2d(out));
    m_conv_3 = register_module("m_conv_3", convolution(out, out, 3, d3, d3));
    m_norm_3 = register_module("m_norm_3", torch::nn::BatchNorm2d(out));
}

TripleAtrousConvImpl::~TripleAtrousConvImpl() = default;

torch::Tensor TripleAtrousConvImpl::forward(torch::Tensor x)
{
    x = unet_activation(m_norm_1->forward(m_conv_1->forward(x)), m_activation);
    x = unet_activation(m_norm_2->forward(m_conv_2->forward(x)), m_activation);
    return unet_activation(m_norm_3->forward(m_conv_3->forward(x)), m_activation);
}

// The same scheme with a fourth convolution. Dilations 1, 1, 2 and 3 reach 1 + 2 + 2 + 4 + 6 = 15
// positions across, and the reversed order 3, 2, 1, 1 reaches the same.
QuadAtrousConvImpl::QuadAtrousConvImpl(int d1, int d2, int d3, int d4, int in, int out, int activation)
    : m_activation(activation)
{
    m_conv_1 = register_module("m_conv_1", convolution(in, out, 3, d1, d1));
    m_norm_1 = register_module("m_norm_1", torch::nn::BatchNorm2d(out));
    m_conv_2 = register_module("m_conv_2", convolution(out, out, 3, d2, d2));
    m_norm_2 = register_module("m_norm_2", torch::nn::BatchNorm2d(out));
    m_conv_3 = register_module("m_conv_3", convolution(out, out, 3, d3, d3));
    m_norm_3 = register_module("m_norm_3", torch::nn::BatchNorm2d(out));
    m_conv_4 = register_module("m_conv_4", convolution(out, out, 3, d4, d4));
    m_norm_4 = register_module("m_norm_4", torch::nn::BatchNorm2d(out));
}

QuadAtrousConvImpl::~QuadAtrousConvImpl() = default;

torch::Tensor QuadAtrousConvImpl::forward(torch::Tensor x)
{
    x = unet_activation(m_norm_1->forward(m_conv_1->forward(x)), m_activation);
    x = unet_activation(m_norm_2->forward(m_conv_2->forward(x)), m_activation);
    x = unet_activation(m_norm_3->forward(m_conv_3->forward(x)), m_activation);
    return unet_activation(m_norm_4->forward(m_conv_4->forward(x)), m_activation);
}

OutputConvImpl::OutputConvImpl(int in, int out)
{
    // A kernel of 1 needs no border: it mixes the channels at each position and leaves height and
    // width alone.
    m_conv_1 = register_module("m_conv_1", torch::nn::Conv2d(torch::nn::Conv2dOptions(in, out, 1).stride(1).padding(0).bias(true)));
}

OutputConvImpl::~OutputConvImpl() = default;

// ---- Unet ---------------------------------------------------------------------------------

Unet::Unet(int kernel, int in_channels, int out_channels, int activation) : m_activation(activation)
{
    try {
        m_input_conv = register_module("m_input_conv", InputConv(kernel, in_channels, 64, activation));
        m_down1 = register_module("m_down1", Down(kernel, 64, 128, activation));
        m_down2 = register_module("m_down2", Down(kernel, 128, 256, activation));
        m_down3 = register_module("m_down3", Down(kernel, 256, 512, activation));
        m_down4 = register_module("m_down4", Down(kernel, 512, 512, activation));
        m_up1 = register_module("m_up1", Up(kernel, 1024, 256, activation));
        m_up2 = register_module("m_up2", Up(kernel, 512, 128, activation));
        m_up3 = register_module("m_up3", Up(kernel, 256, 64, activation));
        m_up4 = register_module("m_up4", Up(kernel, 128, 64, activation));
        m_output_conv = register_module("m_output_conv", OutputConv(64, out_channels));
    } catch (const std::exception& e) {
        std::cout << "UNET exception " << e.what() << std::endl;
    } catch (...) {
        std::cout << "UNET exception " << std::endl;
    }
    m_printShapes = true;
}

Unet::~Unet() = default;

torch::Tensor Unet::forward(torch::Tensor x)
{
    m_printShapes = false;
    return unetForward(*this, x, false);
}

// Steps the weight history of the nine convolution blocks and prints a line for each one; the
// output convolution is not covered. Nothing appears for a block until its history holds three
// generations, and the time between calls decides how much change the figures show.
void Unet::print_statistics()
{
    m_input_conv->m_conv->weight_statistics(true, "     m_input_conv");
    m_down1->m_conv->weight_statistics(true, "     m_down1");
    m_down2->m_conv->weight_statistics(true, "     m_down2");
    m_down3->m_conv->weight_statistics(true, "     m_down3");
    m_down4->m_conv->weight_statistics(true, "     m_down4");
    m_up1->m_conv->weight_statistics(true, "     m_up1");
    m_up2->m_conv->weight_statistics(true, "     m_up2");
    m_up3->m_conv->weight_statistics(true, "     m_up3");
    m_up4->m_conv->weight_statistics(true, "     m_up4");
}

// ---- AtrousUnet ------------------------------------------------------------------------------

AtrousUnet::AtrousUnet(int in_channels, int out_channels, int activation) : m_activation(activation)
{
    m_input_conv = register_module("m_input_conv", InputAtrousConv(1, 3, 5, in_channels, 64, activation));
    m_down1 = register_module("m_down1", DownAtrous(1, 3, 5, 64, 128, activation));
    m_down2 = register_module("m_down2", DownAtrous(1, 3, 5, 128, 256, activation));
    m_down3 = register_module("m_down3", DownAtrous(1, 3, 5, 256, 512, activation));
    m_down4 = register_module("m_down4", DownAtrous(1, 3, 5, 512, 512, activation));
    m_up1 = register_module("m_up1", UpAtrous(1, 3, 5, 1024, 256, activation));
    m_up2 = register_module("m_up2", UpAtrous(1, 3, 5, 512, 128, activation));
    m_up3 = register_module("m_up3", UpAtrous(1, 3, 5, 256, 64, activation));
    m_up4 = register_module("m_up4", UpAtrous(1, 3, 5, 128, 64, activation));
    m_output_conv = register_module("m_output_conv", OutputAtrousConv(64, out_channels));
    m_printShapes = true;
}

AtrousUnet::~AtrousUnet() = default;

torch::Tensor AtrousUnet::forward(torch::Tensor x)
{
    // With m_printShapes set, each call writes eleven shape lines to the console: the input, nine
    // blocks and the output.
    return unetForward(*this, x, m_printShapes);
}

// ---- AtrousQuadUnet ----------------------------------------------------------------------------

AtrousQuadUnet::AtrousQuadUnet(int in_channels, int out_channels, int activation) : m_activation(activation)
{
    m_input_conv = register_module("m_input_conv", InputQuadAtrousConv(1, 1, 2, 3, in_channels, 64, activation));
    m_down1 = register_module("m_down1", DownQuadAtrous(1, 1, 2, 3, 64, 128, activation));
    m_down2 = register_module("m_down2", DownQuadAtrous(1, 1, 2, 3, 128, 256, activation));
    m_down3 = register_module("m_down3", DownQuadAtrous(1, 1, 2, 3, 256, 512, activation));
    m_down4 = register_module("m_down4", DownQuadAtrous(1, 1, 2, 3, 512, 512, activation));
    m_up1 = register_module("m_up1", UpQuadAtrous(3, 2, 1, 1, 1024, 256, activation));
    m_up2 = register_module("m_up2", UpQuadAtrous(3, 2, 1, 1, 512, 128, activation));
    m_up3 = register_module("m_up3", UpQuadAtrous(3, 2, 1, 1, 256, 64, activation));
    m_up4 = register_module("m_up4", UpQuadAtrous(3, 2, 1, 1, 128, 64, activation));
    m_output_conv = register_module("m_output_conv", OutputQuadAtrousConv(64, out_channels));
    std::cout << "Unet::Unet register modules done" << std::endl;
    m_printShapes = false;
}

AtrousQuadUnet::~AtrousQuadUnet() = default;

torch::Tensor AtrousQuadUnet::forward(torch::Tensor x)
{
    return unetForward(*this, x, m_printShapes);
}

}  // namespace Tarnwick
