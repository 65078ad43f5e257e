/*
 * Builds and runs three U-shaped convolution networks that share their block templates and one
 * forward path, and differ in the convolution block put into them. The create functions hand a
 * network out as a plain torch::nn::Module, and unet_forward finds its class again with
 * dynamic_cast. The data goes down through an input block and four poolings, then up through four
 * blocks that each join the output of the matching level on the way down. The weight statistics
 * keep state inside each convolution block of Unet, so their figures depend on how often they were
 * called before.
 */
#include "data/PyTorch/unet.h"

#include "data/PyTorch/torch_tools.h"

#include <torch/torch.h>

#include <array>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace Tarnwick {

// The network classes are known to this file only; the other libtorch files
// hold the networks as torch::nn::Module and use the functions of unet.h.

// Three generations of snapshots of a block's convolution weights, for the
// weight-change statistics printed during training.
class WeightSnapshots {
public:
    // Shifts the generations, takes the weights as the current ones and,
    // from the third call on, prints "<label>  PercentSameSign ..
    // SumMagPercent .. CountNonZero .." (each the mean over the weights)
    // when `print` is set.
    void step(const std::vector<torch::Tensor>& weights, bool print, const std::string& label);

    // Each generation holds one array per weight tensor, in the order step was given them. Entry k
    // of all three must belong to the same layer, so callers have to pass the weights in an
    // unchanging order.
    std::vector<std::shared_ptr<Array_Float_4D>> m_current;
    std::vector<std::shared_ptr<Array_Float_4D>> m_previous;
    std::vector<std::shared_ptr<Array_Float_4D>> m_oldest;
};

// ---- Unet blocks ---------------------------------------------------------------------
// Kernel request k: half-width Q = max(k / 2, 1), square kernel 2Q + 1 with a
// zero border of Q, so every convolution keeps the height and width.
class TripleConvImpl : public torch::nn::Module {
public:
    // For the requests 3, 4 and 5 the half-widths are 1, 2 and 2, so the kernels are 3, 5 and 5
    // wide. The first convolution goes from `in` to `out` channels, the other two keep `out`.
    TripleConvImpl(int kernel, int in, int out, int activation);
    ~TripleConvImpl() override;
    torch::Tensor forward(torch::Tensor x);
    void weight_statistics(bool print, const std::string& label);

    // The code unet_activation reads; it is fixed at construction and used after every
    // normalisation of the block.
    int m_activation = 0;
    // The nullptr makes an empty holder. Without it the holder would try to default-construct its
    // layer, and these layers cannot be made without their sizes. The constructor fills it in.
    torch::nn::Conv2d m_conv_1{nullptr};
    torch::nn::BatchNorm2d m_norm_1{nullptr};
    torch::nn::Conv2d m_conv_2{nullptr};
    torch::nn::BatchNorm2d m_norm_2{nullptr};
    torch::nn::Conv2d m_conv_3{nullptr};
    torch::nn::BatchNorm2d m_norm_3{nullptr};
    // A plain member, not a registered one, so the snapshots are no part of the module's
    // parameters and are not stored with the network.
    WeightSnapshots m_snapshots;
};
// Defines TripleConv as a shared-pointer holder of TripleConvImpl. Copying the holder shares the
// layer and its weights, and its members are reached with `->`.
TORCH_MODULE(TripleConv);

// Three dilated 3 x 3 convolutions (border equal to the dilation).
class TripleAtrousConvImpl : public torch::nn::Module {
public:
    // A 3 x 3 kernel with dilation d reaches over 2d + 1 pixels. With dilations 1, 3 and 5 the
    // block sees 1 + 2 + 6 + 10 = 19 pixels a side, where three undilated ones see 7, with the
    // same number of weights.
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
    // With dilations 1, 1, 2 and 3, in whichever order, the block sees 1 + 2 + 2 + 4 + 6 = 15
    // pixels a side.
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
    // The arguments go unchanged to the convolution block, which is why one template serves both
    // signatures: (kernel, in, out, activation) for TripleConv, and the dilations followed by in,
    // out and activation for the dilated blocks.
    template <class... Args>
    explicit InputBlockImpl(Args... args)
    {
        m_conv = register_module("m_conv", Conv(args...));
    }
    torch::Tensor forward(torch::Tensor x) { return m_conv->forward(x); }
    Conv m_conv{nullptr};
};

// Pools first, so the convolutions already work at the smaller size and the channel change happens
// after the halving.
template <class Conv>
class DownBlockImpl : public torch::nn::Module {
public:
    template <class... Args>
    explicit DownBlockImpl(Args... args)
    {
        // An odd size loses its last row or column: 75 rows become 37. unet_up_join makes up for
        // that on the way back.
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
// Declared ahead of UpBlockImpl because the call there depends on no template parameter, so the
// compiler must know the name when it reads the template.
torch::nn::Upsample unet_upsample();

// The block's input channel count must be that of the joined tensor, the channels of `low` plus
// those of `skip`, not of `low` alone.
template <class Conv>
class UpBlockImpl : public torch::nn::Module {
public:
    template <class... Args>
    explicit UpBlockImpl(Args... args)
    {
        m_up = register_module("m_up", unet_upsample());
        m_conv = register_module("m_conv", Conv(args...));
    }
    // `low` comes from the level below and `skip` from the way down. The order matters: the first
    // is doubled, the second sets the size of the result.
    torch::Tensor forward(torch::Tensor low, torch::Tensor skip)
    {
        return m_conv->forward(unet_up_join(m_up, low, skip));
    }
    // Has no weights. It is registered like the others, so it still shows up under its name among
    // the block's submodules.
    torch::nn::Upsample m_up{nullptr};
    Conv m_conv{nullptr};
};

// The last 1 x 1 convolution with bias.
class OutputConvImpl : public torch::nn::Module {
public:
    // A 1 x 1 kernel mixes the channels of one pixel and looks at no neighbour, so the height and
    // width stay as they are.
    OutputConvImpl(int in, int out);
    ~OutputConvImpl() override;
    torch::Tensor forward(torch::Tensor x) { return m_conv_1->forward(x); }
    torch::nn::Conv2d m_conv_1{nullptr};
};
TORCH_MODULE(OutputConv);

// TORCH_MODULE needs a class with a plain name ending in Impl, which a template instance does not
// have. These small classes give each instance one and take over its constructors.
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
// The same layer as in Unet under a type of its own; nothing in it is dilated.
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

    // The networks only keep this code; the blocks got their own copy at construction, so changing
    // it here later has no effect on forward.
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
    // Read at each forward, so unet_print_shapes_set can switch the output on and off between two
    // calls.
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


namespace F = torch::nn::functional;

namespace {

// The height after the layer is H + 2 * border - dilation * (kernel - 1). The blocks choose border
// and dilation so that this is H: kernel 5, border 2, dilation 1 gives H + 4 - 4, and kernel 3
// with border and dilation 5 gives H + 10 - 10.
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

int halfWidth(int kernel)
{
    // The floor of 1 turns a request of 0 or 1 into a 3 x 3 kernel, so no request gives a block
    // that sees single pixels only.
    return std::max(kernel / 2, 1);
}

// "<label>[1, 64, 300, 64]".
void printShape(const char* label, const torch::Tensor& x)
{
    std::ostringstream line;
    line << label << "[";
    const auto sizes = x.sizes();
    for (size_t k = 0; k < sizes.size(); ++k) line << (k ? ", " : ) << sizes[k];
    line << "]";
    std::cout << line.str() << std::endl;
}

// The forward shared by the three networks: input block, four down blocks,
// four up blocks each joined with the skip of its level, output convolution.
template <class Net>
torch::Tensor unetForward(Net& net, torch::Tensor x, bool print)
{
    // The texts say "Unet" whichever network runs, and x6 to x9 are the four values `y` takes on
    // the way up.
    if (print) printShape("Unet::forward x.sizes() ", x);
    // For an input of 300 x 64, x1 to x5 are 300 x 64, 150 x 32, 75 x 16, 37 x 8 and 18 x 4. All
    // but x5 are kept until their level is joined again, so they add to the memory of a forward.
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
    // The skips are used in reverse order, x4 first, since each must be the level just above the
    // one being doubled. In the 300 x 64 example 18 rows become 36 and are padded to the 37 of x4.
    auto y = net.m_up1->forward(x5, x4);
    if (print) printShape("Unet::forward x6.sizes() ", y);
    y = net.m_up2->forward(y, x3);
    if (print) printShape("Unet::forward x7.sizes() ", y);
    y = net.m_up3->forward(y, x2);
    if (print) printShape("Unet::forward x8.sizes() ", y);
    y = net.m_up4->forward(y, x1);
    if (print) printShape("Unet::forward x9.sizes() ", y);
    // No activation follows, so the scores are unbounded; a caller who wants probabilities has to
    // apply the function itself.
    auto out = net.m_output_conv->forward(y);
    if (print) printShape("Unet::forward x10.sizes() ", out);
    return out;
}

}  // namespace

torch::Tensor unet_activation(const torch::Tensor& x, int activation)
{
    if (activation == 1) return torch::tanh(x);
    if (activation == 2) return torch::sigmoid(x);
    // Every other code, 0 and unknown ones included, gives ReLU and not an error.
    return torch::relu(x);
}

torch::nn::Upsample unet_upsample()
{
    // The factors are for height and width, in that order; the batch and channel dimensions are
    // left alone. Bilinear mode takes four-dimensional input only.
    return torch::nn::Upsample(torch::nn::UpsampleOptions()
                                   .scale_factor(std::vector<double>{2.0, 2.0})
                                   .mode(torch::kBilinear)
                                   .align_corners(true));
}

torch::Tensor unet_up_join(torch::nn::Upsample& up, const torch::Tensor& low, const torch::Tensor& skip)
{
    torch::Tensor doubled = up->forward(low);
    // Sizes 2 and 3 are height and width. A level pooled from an odd size comes back one short: 75
    // rows were pooled to 37 and return as 74, so dY is 1.
    int32_t dY = static_cast<int32_t>(skip.size(2) - doubled.size(2));
    int32_t dX = static_cast<int32_t>(skip.size(3) - doubled.size(3));
    if (dY > 0 || dX > 0) {
        // One dimension may be short while the other is not. The clamp keeps a negative difference
        // from cropping, which a negative pad would do.
        dY = std::max(dY, 0);
        dX = std::max(dX, 0);
        // The pad list starts with the last dimension: left, right, top, bottom. The odd pixel
        // goes to the right or the bottom: dY = 1 gives 0 rows above and 1 below, dY = 3 gives 1
        // and 2.
        doubled = F::pad(doubled, F::PadFuncOptions({dX / 2, dX - dX / 2, dY / 2, dY - dY / 2})
                                      .mode(torch::kConstant)
                                      .value(0));
    }
    // Joined along the channels, so height and width must agree by now or cat throws. Stored
    // weights depend on this order: with the skip second, the next convolution would apply its
    // weights to the wrong channels.
    return torch::cat({skip, doubled}, 1);
}

// ---- WeightSnapshots ------------------------------------------------------------------

void WeightSnapshots::step(const std::vector<torch::Tensor>& weights, bool print, const std::string& label)
{
    // The oldest generation must move before the previous one is overwritten, or both would end up
    // holding the same weights. The assignments copy shared pointers, not the arrays.
    if (!m_previous.empty()) m_oldest = m_previous;
    if (!m_current.empty()) m_previous = m_current;
    m_current.clear();
    // detach takes the tensor out of the gradient graph, so reading the weights leaves no trace in
    // training.
    for (const auto& w : weights) m_current.push_back(Torch_Tools::tensor_to_array4d(w.detach()));
    // On the first call both older generations are empty and on the second the oldest still is, so
    // nothing is compared until the third: then oldest, previous and current hold the weights of
    // calls 1, 2 and 3.
    if (m_oldest.size() != m_current.size() || m_previous.size() != m_current.size()) return;
    double same = 0.0, magnitude = 0.0, nonZero = 0.0;
    for (size_t k = 0; k < m_current.size(); ++k) {
        // The figures added below are read from the current array after its comparison with the
        // two older ones.
        m_current[k]->compare(*m_previous[k], *m_oldest[k]);
        same += m_current[k]->PercentSameSign;
        magnitude += m_current[k]->SumMagPercent;
        nonZero += m_current[k]->CountNonZero;
    }
    // Tested this late so that a silent call still advances the generations.
    if (!print) return;
    // The factor makes the sum a mean for three weights, the number a TripleConv passes. A block
    // with another number of convolutions would need another factor.
    std::cout << label <<  << " PercentSameSign " << same * 0.3333 << " SumMagPercent " << magnitude * 0.3333
              << " CountNonZero " << nonZero * 0.3333 << std::endl;
}

// ---- blocks -------------------------------------------------------------------------------

TripleConvImpl::TripleConvImpl(int kernel, int in, int out, int activation) : m_activation(activation)
{
    const int q = halfWidth(kernel);
    const int k = 2 * q + 1;
    try {
        m_conv_1 = register_module("m_conv_1", convolution(in, out, k, q, 1));
    } catch (const std::exception& e) {
        std::cout << "TripleConvImpl::TripleConvImpl ex " << e.what() << std::endl;
    } catch (...) {
        std::cout << "TripleConvImpl::TripleConvImpl ex?? " << std::endl;
    }
    // The normalisation counts the channels its convolution puts out, not those it takes in.
    m_norm_1 = register_module("m_norm_1", torch::nn::BatchNorm2d(out));
    m_conv_2 = register_module("m_conv_2", convolution(out, out, k, q, 1));
    m_norm_2 = register_module("m_norm_2", torch::nn::BatchNorm2d(out));
    m_conv_3 = register_module("m_conv_3", convolution(out, out, k, q, 1));
    m_norm_3 = register_module("m_norm_3", torch::nn::BatchNorm2d(out));
}

TripleConvImpl::~TripleConvImpl() = default;

torch::Tensor TripleConvImpl::forward(torch::Tensor x)
{
    // Normalised before the activation. In training mode the normalisation uses the statistics of
    // the batch and updates its running ones, in evaluation mode it uses the stored ones, so the
    // result depends on the mode the caller has set.
    x = unet_activation(m_norm_1->forward(m_conv_1->forward(x)), m_activation);
    x = unet_activation(m_norm_2->forward(m_conv_2->forward(x)), m_activation);
    return unet_activation(m_norm_3->forward(m_conv_3->forward(x)), m_activation);
}

void TripleConvImpl::weight_statistics(bool print, const std::string& label)
{
    // Each call is one step in time for this block, so the distance between the compared
    // generations is however much training the caller lets pass between calls.
    m_snapshots.step({m_conv_1->weight, m_conv_2->weight, m_conv_3->weight}, print, label);
}

TripleAtrousConvImpl::TripleAtrousConvImpl(int d1, int d2, int d3, int in, int out, int activation)
    : m_activation(activation)
{
    // The dilation is passed twice, as border and as dilation; the two must stay equal or the size
    // changes and the skips no longer fit.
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

// The channel count `out` is that of the network's result, one score map per channel.
OutputConvImpl::OutputConvImpl(int in, int out)
{
    m_conv_1 = register_module("m_conv_1", torch::nn::Conv2d(torch::nn::Conv2dOptions(in, out, 1).stride(1).padding(0).bias(true)));
}

OutputConvImpl::~OutputConvImpl() = default;

// ---- Unet ---------------------------------------------------------------------------------

Unet::Unet(int kernel, int in_channels, int out_channels, int activation) : m_activation(activation)
{
    try {
        // Each block is registered as soon as it is built. After an exception the later holders
        // stay empty, and using one of them throws, so a half-built network fails at its first
        // forward and not here.
        m_input_conv = register_module("m_input_conv", InputConv(kernel, in_channels, 64, activation));
        m_down1 = register_module("m_down1", Down(kernel, 64, 128, activation));
        m_down2 = register_module("m_down2", Down(kernel, 128, 256, activation));
        m_down3 = register_module("m_down3", Down(kernel, 256, 512, activation));
        m_down4 = register_module("m_down4", Down(kernel, 512, 512, activation));
        // 1024 is the 512 channels of x5 plus the 512 of x4. Likewise 512 is 256 + 256, 256 is 128
        // + 128 and 128 is 64 + 64; changing the output of one block means changing the input of
        // the block that joins it.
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
    // With the flag cleared and false passed on, a Unet prints no shapes, whatever the flag held
    // before.
    m_printShapes = false;
    return unetForward(*this, x, false);
}

void Unet::print_statistics()
{
    // The output convolution is left out, as it is no TripleConv and keeps no snapshots. The first
    // two calls on a network print nothing, since every block still lacks an older generation.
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
    // The first three numbers are the dilations and the next two the channels. All are plain ints,
    // so a swapped pair compiles without a warning and builds a different network.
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
    // Unlike Unet, this passes its flag on, so a new network prints eleven shape lines per forward
    // until the flag is cleared.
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
    // The dilations run backwards on the way up, wide first, mirroring the blocks on the way down;
    // the channel counts are those of the other two networks.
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

// ---- the functions of the header ---------------------------------------------------------------

std::shared_ptr<torch::nn::Module> unet_create(int kernel, int in_channels, int out_channels, int activation)
{
    // The caller gets shared ownership of the network under its base type, which hides forward;
    // unet_forward is the way to run it.
    return std::make_shared<Unet>(kernel, in_channels, out_channels, activation);
}

std::shared_ptr<torch::nn::Module> atrous_unet_create(int in_channels, int out_channels, int activation)
{
    return std::make_shared<AtrousUnet>(in_channels, out_channels, activation);
}

std::shared_ptr<torch::nn::Module> atrous_quad_unet_create(int in_channels, int out_channels, int activation)
{
    return std::make_shared<AtrousQuadUnet>(in_channels, out_channels, activation);
}

std::shared_ptr<torch::nn::Module> triple_conv_create(int kernel, int in, int out, int activation)
{
    // A single block without the network around it, which unet_forward also accepts.
    return std::make_shared<TripleConvImpl>(kernel, in, out, activation);
}

torch::Tensor unet_forward(torch::nn::Module& network, const torch::Tensor& x)
{
    // torch::nn::Module has no forward to call, so the class has to be found first. The four
    // classes do not derive from each other, so the order of the tests does not change the
    // outcome. A new network class needs a line here or it ends in the exception below.
    if (auto* u = dynamic_cast<Unet*>(&network)) return u->forward(x);
    if (auto* a = dynamic_cast<AtrousUnet*>(&network)) return a->forward(x);
    if (auto* q = dynamic_cast<AtrousQuadUnet*>(&network)) return q->forward(x);
    if (auto* b = dynamic_cast<TripleConvImpl*>(&network)) return b->forward(x);
    throw std::invalid_argument("unet_forward: not a segmentation network");
}

void unet_print_shapes_set(torch::nn::Module& network, bool print)
{
    // A Unet or any other module is left as it is, without an error.
    if (auto* a = dynamic_cast<AtrousUnet*>(&network)) a->m_printShapes = print;
    if (auto* q = dynamic_cast<AtrousQuadUnet*>(&network)) q->m_printShapes = print;
}

void unet_print_statistics(torch::nn::Module& network)
{
    // Does nothing for the other networks, whose blocks keep no snapshots, nor for a single
    // TripleConv, which has to be stepped through its own weight_statistics.
    if (auto* u = dynamic_cast<Unet*>(&network)) u->print_statistics();
}

}  // namespace Tarnwick
