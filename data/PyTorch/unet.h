#pragma once

// The segmentation networks. This header includes libtorch: only libtorch
// files of data/PyTorch (and their tests) include it; everything else reaches
// the networks through torch-free interfaces (the stream items, torch_tools.h).

#include <torch/torch.h>

#include <array>
#include <memory>
#include <string>

namespace Tarnwick {

class Array_Float_4D;

// The activation of the convolution blocks: 1 tanh, 2 sigmoid, relu otherwise.
torch::Tensor unet_activation(const torch::Tensor& x, int activation);

// Three generations of snapshots of a block's convolution weights, for the
// weight-change statistics printed during training.
class WeightSnapshots {
public:
    // Shifts the generations, takes the weights as the current ones and,
    // from the third call on, prints "<label>  PercentSameSign ..
    // SumMagPercent .. CountNonZero .." (each the mean over the weights)
    // when `print` is set.
    void step(const std::vector<torch::Tensor>& weights, bool print, const std::string& label);

    std::vector<std::shared_ptr<Array_Float_4D>> m_current;
    std::vector<std::shared_ptr<Array_Float_4D>> m_previous;
    std::vector<std::shared_ptr<Array_Float_4D>> m_oldest;
};

// ---- Unet blocks ---------------------------------------------------------------------
// Kernel request k: half-width Q = max(k / 2, 1), square kernel 2Q + 1 with a
// zero border of Q, so every convolution keeps the height and width.
class TripleConvImpl : public torch::nn::Module {
public:
    TripleConvImpl(int kernel, int in, int out, int activation);
    ~TripleConvImpl() override;
    torch::Tensor forward(torch::Tensor x);
    void weight_statistics(bool print, const std::string& label);

    int m_activation = 0;
    torch::nn::Conv2d m_conv_1{nullptr};
    torch::nn::BatchNorm2d m_norm_1{nullptr};
    torch::nn::Conv2d m_conv_2{nullptr};
    torch::nn::BatchNorm2d m_norm_2{nullptr};
    torch::nn::Conv2d m_conv_3{nullptr};
    torch::nn::BatchNorm2d m_norm_3{nullptr};
    WeightSnapshots m_snapshots;
};
TORCH_MODULE(TripleConv);

// Three dilated 3 x 3 convolutions (border equal to the dilation).
class TripleAtrousConvImpl : public torch::nn::Module {
public:
    TripleAtrousConvImpl(int d1, int d2, int d3, int in, int out, int activation);
    ~TripleAtrousConvImpl() override;
    torch::Tensor forward(torch::Tensor x);

    int m_activation = 0;
    torch::nn::Conv2d m_conv_1{nullptr};
    torch::nn::BatchNorm2d m_norm_1{nullptr};
    torch::nn::Conv2d m_conv_2{nullptr};
    torch::nn::BatchNorm2d m_norm_2{nullptr};
    torch::nn::Conv2d m_conv_3{nullptr};
    torch::nn::BatchNorm2d m_norm_3{nullptr};
};
TORCH_MODULE(TripleAtrousConv);

// Four dilated 3 x 3 convolutions; each dilation is the pair (d, d).
class QuadAtrousConvImpl : public torch::nn::Module {
public:
    QuadAtrousConvImpl(int d1, int d2, int d3, int d4, int in, int out, int activation);
    ~QuadAtrousConvImpl() override;
    torch::Tensor forward(torch::Tensor x);

    int m_activation = 0;
    torch::nn::Conv2d m_conv_1{nullptr};
    torch::nn::BatchNorm2d m_norm_1{nullptr};
    torch::nn::Conv2d m_conv_2{nullptr};
    torch::nn::BatchNorm2d m_norm_2{nullptr};
    torch::nn::Conv2d m_conv_3{nullptr};
    torch::nn::BatchNorm2d m_norm_3{nullptr};
    torch::nn::Conv2d m_conv_4{nullptr};
    torch::nn::BatchNorm2d m_norm_4{nullptr};
};
TORCH_MODULE(QuadAtrousConv);

// The blocks around a convolution block, shared by the three networks:
// "m_conv" alone (input), "m_pool" then "m_conv" (down), "m_up" then the
// join with the skip and "m_conv" (up).
template <class Conv>
class InputBlockImpl : public torch::nn::Module {
public:
    template <class... Args>
    explicit InputBlockImpl(Args... args)
    {
        m_conv = register_module("m_conv", Conv(args...));
    }
    torch::Tensor forward(torch::Tensor x) { return m_conv->forward(x); }
    Conv m_conv{nullptr};
};

template <class Conv>
class DownBlockImpl : public torch::nn::Module {
public:
    template <class... Args>
    explicit DownBlockImpl(Args... args)
    {
        m_pool = register_module("m_pool", torch::nn::MaxPool2d(torch::nn::MaxPool2dOptions(2).stride(2)));
        m_conv = register_module("m_conv", Conv(args...));
    }
    torch::Tensor forward(torch::Tensor x) { return m_conv->forward(m_pool->forward(x)); }
    torch::nn::MaxPool2d m_pool{nullptr};
    Conv m_conv{nullptr};
};

// Doubles `low` (bilinear, corners aligned), pads it with zeros to the skip's
// size when it is smaller (never crops) and joins the two, skip first.
torch::Tensor unet_up_join(torch::nn::Upsample& up, const torch::Tensor& low, const torch::Tensor& skip);
torch::nn::Upsample unet_upsample();

template <class Conv>
class UpBlockImpl : public torch::nn::Module {
public:
    template <class... Args>
    explicit UpBlockImpl(Args... args)
    {
        m_up = register_module("m_up", unet_upsample());
        m_conv = register_module("m_conv", Conv(args...));
    }
    torch::Tensor forward(torch::Tensor low, torch::Tensor skip)
    {
        return m_conv->forward(unet_up_join(m_up, low, skip));
    }
    torch::nn::Upsample m_up{nullptr};
    Conv m_conv{nullptr};
};

// The last 1 x 1 convolution with bias.
class OutputConvImpl : public torch::nn::Module {
public:
    OutputConvImpl(int in, int out);
    ~OutputConvImpl() override;
    torch::Tensor forward(torch::Tensor x) { return m_conv_1->forward(x); }
    torch::nn::Conv2d m_conv_1{nullptr};
};
TORCH_MODULE(OutputConv);

class InputConvImpl : public InputBlockImpl<TripleConv> {
public:
    using InputBlockImpl::InputBlockImpl;
};
TORCH_MODULE(InputConv);
class DownImpl : public DownBlockImpl<TripleConv> {
public:
    using DownBlockImpl::DownBlockImpl;
};
TORCH_MODULE(Down);
class UpImpl : public UpBlockImpl<TripleConv> {
public:
    using UpBlockImpl::UpBlockImpl;
};
TORCH_MODULE(Up);

class InputAtrousConvImpl : public InputBlockImpl<TripleAtrousConv> {
public:
    using InputBlockImpl::InputBlockImpl;
};
TORCH_MODULE(InputAtrousConv);
class DownAtrousImpl : public DownBlockImpl<TripleAtrousConv> {
public:
    using DownBlockImpl::DownBlockImpl;
};
TORCH_MODULE(DownAtrous);
class UpAtrousImpl : public UpBlockImpl<TripleAtrousConv> {
public:
    using UpBlockImpl::UpBlockImpl;
};
TORCH_MODULE(UpAtrous);
class OutputAtrousConvImpl : public OutputConvImpl {
public:
    using OutputConvImpl::OutputConvImpl;
};
TORCH_MODULE(OutputAtrousConv);

class InputQuadAtrousConvImpl : public InputBlockImpl<QuadAtrousConv> {
public:
    using InputBlockImpl::InputBlockImpl;
};
TORCH_MODULE(InputQuadAtrousConv);
class DownQuadAtrousImpl : public DownBlockImpl<QuadAtrousConv> {
public:
    using DownBlockImpl::DownBlockImpl;
};
TORCH_MODULE(DownQuadAtrous);
class UpQuadAtrousImpl : public UpBlockImpl<QuadAtrousConv> {
public:
    using UpBlockImpl::UpBlockImpl;
};
TORCH_MODULE(UpQuadAtrous);
class OutputQuadAtrousConvImpl : public OutputConvImpl {
public:
    using OutputConvImpl::OutputConvImpl;
};
TORCH_MODULE(OutputQuadAtrousConv);

// ---- the networks -------------------------------------------------------------------------
// [batch, in_channels, H, W] to raw scores [batch, out_channels, H, W] for
// H, W >= 16 (smaller sizes fail at the fourth pooling with libtorch's
// error). Channels 64, 128, 256, 512, 512 down and back up; the registration
// names are the stored network format.
class Unet : public torch::nn::Module {
public:
    // An exception while the blocks are built is printed ("UNET exception ")
    // and the network keeps the blocks made so far.
    Unet(int kernel, int in_channels, int out_channels, int activation);
    ~Unet() override;
    torch::Tensor forward(torch::Tensor x);
    // One weight-statistics step of every convolution block, printed.
    void print_statistics();

    int m_activation = 0;
    InputConv m_input_conv{nullptr};
    Down m_down1{nullptr};
    Down m_down2{nullptr};
    Down m_down3{nullptr};
    Down m_down4{nullptr};
    Up m_up1{nullptr};
    Up m_up2{nullptr};
    Up m_up3{nullptr};
    Up m_up4{nullptr};
    OutputConv m_output_conv{nullptr};
    // Set here, cleared by forward before anything is printed.
    bool m_printShapes = true;
};

// Blocks of dilations 1, 3 and 5. Prints the shapes of every forward while
// m_printShapes is set (set at construction).
class AtrousUnet : public torch::nn::Module {
public:
    AtrousUnet(int in_channels, int out_channels, int activation);
    ~AtrousUnet() override;
    torch::Tensor forward(torch::Tensor x);

    int m_activation = 0;
    InputAtrousConv m_input_conv{nullptr};
    DownAtrous m_down1{nullptr};
    DownAtrous m_down2{nullptr};
    DownAtrous m_down3{nullptr};
    DownAtrous m_down4{nullptr};
    UpAtrous m_up1{nullptr};
    UpAtrous m_up2{nullptr};
    UpAtrous m_up3{nullptr};
    UpAtrous m_up4{nullptr};
    OutputAtrousConv m_output_conv{nullptr};
    bool m_printShapes = true;
};

// Blocks of dilations 1, 1, 2, 3 down and 3, 2, 1, 1 up. Prints shapes only
// when a caller sets m_printShapes.
class AtrousQuadUnet : public torch::nn::Module {
public:
    AtrousQuadUnet(int in_channels, int out_channels, int activation);
    ~AtrousQuadUnet() override;
    torch::Tensor forward(torch::Tensor x);

    int m_activation = 0;
    InputQuadAtrousConv m_input_conv{nullptr};
    DownQuadAtrous m_down1{nullptr};
    DownQuadAtrous m_down2{nullptr};
    DownQuadAtrous m_down3{nullptr};
    DownQuadAtrous m_down4{nullptr};
    UpQuadAtrous m_up1{nullptr};
    UpQuadAtrous m_up2{nullptr};
    UpQuadAtrous m_up3{nullptr};
    UpQuadAtrous m_up4{nullptr};
    OutputQuadAtrousConv m_output_conv{nullptr};
    bool m_printShapes = false;
};

}  // namespace Tarnwick
