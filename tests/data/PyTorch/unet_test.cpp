/*
 * Checks the networks, their files and the tensor helpers on the CPU. The two saved...Unet()
 * functions each write one network file on first use and afterwards return the same path, so tests
 * share the files and must not change them. Network tests build modules through the create
 * functions and run them through unet_forward(), comparing shapes, parameter names, dilations and
 * printed lines. Since some networks print while they are built or run, output is captured around
 * those calls, and captures must not overlap.
 */
#include "data/PyTorch/unet.h"

#include "data/PyTorch/torch_tools.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "tests/data/PyTorch/torch_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <torch/torch.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace Tarnwick::Test {

namespace {

// The last convolution's weights and bias, by their stored names.
torch::Tensor outputWeight(torch::nn::Module& net)
{
    // The returned tensor shares its storage with the module, so zero_, fill_ or copy_ on it
    // changes the network itself. Such in-place writes need gradients switched off, because the
    // parameters are leaves that require them. A name that is not registered throws.
    return net.named_parameters()["m_output_conv.m_conv_1.weight"];
}

torch::Tensor outputBias(torch::nn::Module& net)
{
    return net.named_parameters()["m_output_conv.m_conv_1.bias"];
}

}  // namespace

// The folder is made on the first call and the path is kept in a function static, whose
// initialisation C++ runs once even when threads race for it.
const std::string& torchDataRoot()
{
    static const std::string root = [] {
        const std::string path = testHome() + "/torchdata";
        QDir().mkpath(QString::fromStdString(path));
        return path;
    }();
    return root;
}

const char* torchTestNetworkName()
{
    return "unit.pt";
}

// Writes the file once per process. The last convolution gets zero weights and bias 1, so it gives
// 1 at every pixel whatever reaches it, and a test that runs the file knows the answer in advance.
const std::string& savedSegmentationUnet()
{
    static const std::string path = [] {
        const std::string folder = torchDataRoot() + "/Torch/Unet_Segmentation_3x3";
        QDir().mkpath(QString::fromStdString(folder));
        const std::string file = folder + "/" + torchTestNetworkName();
        // A fixed seed makes the random weights, and with them the stored file, repeatable from
        // run to run.
        torch::manual_seed(7);
        const auto net = unet_create(3, 1, 1, 0);
        {
            // One training-mode pass gives the batch norms running statistics.
            torch::NoGradGuard noGrad;
            // Batch norm updates its running statistics in training mode only; after a pass in
            // eval mode the file would hold just the initial values, and a reader that dropped
            // them would go unnoticed.
            net->train();
            unet_forward(*net, torch::randn({2, 1, 16, 32}));
        }
        {
            torch::NoGradGuard noGrad;
            outputWeight(*net).zero_();
            outputBias(*net).fill_(1.0f);
        }
        save_network(*net, VelmoraAppData::root_path_of(file));
        return file;
    }();
    return path;
}

// Built like the segmentation file but with another last argument, another seed and bias 0.25. The
// last convolution therefore gives 0.25 everywhere instead of 1, which shows by value which of the
// two files was used.
const std::string& savedAutoencoderUnet()
{
    static const std::string path = [] {
        const std::string folder = torchDataRoot() + "/Torch/Unet_Autoencoder_3x3";
        QDir().mkpath(QString::fromStdString(folder));
        const std::string file = folder + "/" + torchTestNetworkName();
        torch::manual_seed(8);
        const auto net = unet_create(3, 1, 1, 1);
        {
            torch::NoGradGuard noGrad;
            net->train();
            unet_forward(*net, torch::randn({2, 1, 16, 32}));
            outputWeight(*net).zero_();
            outputBias(*net).fill_(0.25f);
        }
        save_network(*net, VelmoraAppData::root_path_of(file));
        return file;
    }();
    return path;
}

namespace {

// Adds up the elements of the trainable tensors. Running means and variances are buffers, not
// parameters, and are not counted.
int64_t parameterCount(torch::nn::Module& m)
{
    int64_t n = 0;
    for (const auto& p : m.parameters()) n += p.numel();
    return n;
}

// Copies the sizes out, because sizes() is only a view into the tensor and would dangle once a
// temporary tensor is gone.
std::vector<int64_t> sizesOf(const torch::Tensor& t)
{
    return std::vector<int64_t>(t.sizes().begin(), t.sizes().end());
}

// Returns what the call printed to stdout. GoogleTest allows one stdout capture at a time, so the
// callable must not start its own, and this must not be called while another capture is open.
std::string captured(const std::function<void()>& run)
{
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

// Counts lines, not occurrences: a line that holds the text twice adds one.
int lineCount(const std::string& text, const std::string& part)
{
    int n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(part) != std::string::npos) ++n;
    return n;
}

}  // namespace

// ---- the networks -------------------------------------------------------------------------

TEST(UnetTest, EveryNetworkKeepsHeightAndWidthAndFailsBelowSixteen)
{
    torch::manual_seed(1);
    torch::NoGradGuard noGrad;
    auto unet = unet_create(3, 1, 1, 0);
    auto atrous = atrous_unet_create(1, 1, 0);
    // This network prints its shapes unless told not to, which would fill the test's output.
    unet_print_shapes_set(*atrous, false);
    testing::internal::CaptureStdout();
    auto quad = atrous_quad_unet_create(1, 1, 0);
    testing::internal::GetCapturedStdout();
    const std::vector<std::shared_ptr<torch::nn::Module>> nets = {unet, atrous, quad};
    for (size_t k = 0; k < nets.size(); ++k) {
        SCOPED_TRACE(k);
        torch::nn::Module& net = *nets[k];
        // Eval mode is needed here: one 16 x 16 image pools down to 1 x 1, and batch norm in
        // training mode refuses a channel with a single value.
        net.eval();
        // 17 x 33 pools to 1 x 2 and is padded back on the way up.
        EXPECT_EQ(sizesOf(unet_forward(net, torch::randn({1, 1, 17, 33}))), (std::vector<int64_t>{1, 1, 17, 33}));
        EXPECT_EQ(sizesOf(unet_forward(net, torch::randn({1, 1, 16, 16}))), (std::vector<int64_t>{1, 1, 16, 16}));
        // Height 15 halves to 7, 3, 1 and then 0, so nothing is left at the lowest level; height
        // 16 still ends at 1. The width of 40 is large enough, so the height alone causes the
        // failure.
        EXPECT_ANY_THROW(unet_forward(net, torch::randn({1, 1, 15, 40})));
    }
    // Only the networks made here have a forward to run.
    torch::nn::Linear other(4, 4);
    EXPECT_THROW(unet_forward(*other, torch::randn({1, 4})), std::invalid_argument);
}

// The totals catch a layer that is added, dropped or resized, and the names matter because stored
// networks are read back by them.
TEST(UnetTest, ParameterCountsAndKernelRule)
{
    const auto unet = unet_create(3, 1, 1, 0);
    EXPECT_EQ(parameterCount(*unet), 19703873);
    testing::internal::CaptureStdout();
    const auto quad = atrous_quad_unet_create(1, 1, 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unet::Unet register modules done"), std::string::npos);
    EXPECT_EQ(parameterCount(*quad), 26013569);
    const auto params = unet->named_parameters();
    ASSERT_TRUE(params.contains("m_input_conv.m_conv.m_conv_1.weight"));
    // Order of the sizes: output channels, input channels, kernel height, kernel width.
    EXPECT_EQ(sizesOf(params["m_input_conv.m_conv.m_conv_1.weight"]), (std::vector<int64_t>{64, 1, 3, 3}));
    EXPECT_TRUE(unet->named_buffers().contains("m_down2.m_conv.m_norm_3.running_mean"));

    // Kernel request -> square kernel, border kept so the size stays.
    const std::vector<std::pair<int, int64_t>> kernels = {{-1, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 3},
                                                          {4, 5}, {5, 5}, {6, 7}, {7, 7}};
    for (const auto& [request, size] : kernels) {
        SCOPED_TRACE(request);
        // Requests below 3 become 3 and even ones go up to the next odd size, 4 to 5 and 6 to 7.
        // An odd kernel has a centre, so an equal border on both sides can keep the 9 x 11 input
        // size.
        const auto block = triple_conv_create(request, 1, 4, 0);
        EXPECT_EQ(sizesOf(block->named_parameters()["m_conv_1.weight"]), (std::vector<int64_t>{4, 1, size, size}));
        EXPECT_EQ(sizesOf(unet_forward(*block, torch::randn({1, 1, 9, 11}))), (std::vector<int64_t>{1, 4, 9, 11}));
    }
}

// Reads the dilations from the registered convolutions rather than from a forward pass, since a
// wrong dilation with matching padding would leave the output shape unchanged.
TEST(UnetTest, QuadBlocksDilateOutwardDownAndInwardUp)
{
    testing::internal::CaptureStdout();
    const auto quad = atrous_quad_unet_create(1, 1, 0);
    testing::internal::GetCapturedStdout();
    // The dilation of a convolution by its stored name.
    const auto dilation = [](torch::nn::Module& net, const std::string& name) {
        const auto modules = net.named_modules();
        // A missing name and a module of another type both give -1, which equals none of the
        // expected dilations, so a renamed layer fails its comparison instead of ending the test
        // with an exception.
        if (!modules.contains(name)) return int64_t{-1};
        const auto* conv = modules[name]->as<torch::nn::Conv2d>();
        return conv ? conv->options.dilation()->at(0) : int64_t{-1};
    };
    EXPECT_EQ(dilation(*quad, "m_down1.m_conv.m_conv_1"), 1);
    EXPECT_EQ(dilation(*quad, "m_down1.m_conv.m_conv_4"), 3);
    EXPECT_EQ(dilation(*quad, "m_up1.m_conv.m_conv_1"), 3);
    EXPECT_EQ(dilation(*quad, "m_up1.m_conv.m_conv_4"), 1);
    const auto atrous = atrous_unet_create(1, 1, 0);
    EXPECT_EQ(dilation(*atrous, "m_input_conv.m_conv.m_conv_3"), 5);
}

// Code 1 is tanh and code 2 sigmoid, and the other codes tried, even -1, fall back to relu. The
// input -2 keeps the three apart: relu gives 0, sigmoid about 0.12 and tanh about -0.96.
TEST(UnetTest, ActivationCodes)
{
    const torch::Tensor x = torch::tensor({-2.0f, 0.5f, 3.0f});
    const std::vector<std::pair<int, torch::Tensor>> table = {
        {0, torch::relu(x)}, {3, torch::relu(x)}, {-1, torch::relu(x)}, {1, torch::tanh(x)}, {2, torch::sigmoid(x)}};
    for (const auto& [code, expected] : table) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(torch::equal(unet_activation(x, code), expected));
    }
}

// The printing switch is followed through its states: the atrous network prints until switched
// off, the quadruple one only after being switched on, and the plain one prints nothing even then.
TEST(UnetTest, ShapeLinesOfTheAtrousNetworks)
{
    torch::NoGradGuard noGrad;
    const auto atrous = atrous_unet_create(1, 1, 0);
    atrous->eval();
    const std::string first = captured([&] { unet_forward(*atrous, torch::randn({1, 1, 20, 16})); });
    EXPECT_EQ(lineCount(first, "Unet::forward x"), 11);
    EXPECT_NE(first.find("Unet::forward x1.sizes() [1, 64, 20, 16]"), std::string::npos);
    unet_print_shapes_set(*atrous, false);
    EXPECT_EQ(captured([&] { unet_forward(*atrous, torch::randn({1, 1, 20, 16})); }), "");
    // The quadruple network is quiet until asked.
    testing::internal::CaptureStdout();
    const auto quad = atrous_quad_unet_create(1, 1, 0);
    testing::internal::GetCapturedStdout();
    quad->eval();
    EXPECT_EQ(captured([&] { unet_forward(*quad, torch::randn({1, 1, 16, 16})); }), "");
    unet_print_shapes_set(*quad, true);
    EXPECT_EQ(lineCount(captured([&] { unet_forward(*quad, torch::randn({1, 1, 16, 16})); }), "Unet::forward x"), 11);
    const auto unet = unet_create(3, 1, 1, 0);
    unet->eval();
    unet_print_shapes_set(*unet, true);
    EXPECT_EQ(captured([&] { unet_forward(*unet, torch::randn({1, 1, 16, 16})); }), "");
}

// The first two calls print nothing. No weight moves between the calls, so the third finds no step
// to compare and reports 0 percent, as Array_Float_4D::compare does for equal arrays.
TEST(UnetTest, StatisticsPrintFromTheThirdCall)
{
    const auto unet = unet_create(3, 1, 1, 0);
    EXPECT_EQ(captured([&] { unet_print_statistics(*unet); }), "");
    EXPECT_EQ(captured([&] { unet_print_statistics(*unet); }), "");
    const std::string third = captured([&] { unet_print_statistics(*unet); });
    EXPECT_EQ(lineCount(third, "PercentSameSign"), 9);
    EXPECT_EQ(lineCount(third, "     m_up4   PercentSameSign 0 SumMagPercent 0 CountNonZero "), 1);
}

// ---- files -------------------------------------------------------------------------------------

TEST(NetworkFileTest, ReloadsBitIdenticalAndRefusesOtherShapes)
{
    const std::string file = savedSegmentationUnet();
    // The two networks start from different seeds, so equal parameters after loading can only come
    // from the file.
    torch::manual_seed(99);
    const auto originalNet = unet_create(3, 1, 1, 0);
    torch::nn::Module& original = *originalNet;
    load_network(original, VelmoraAppData::root_path_of(file), torch::Device(torch::kCPU));
    torch::manual_seed(100);
    const auto freshNet = unet_create(3, 1, 1, 0);
    torch::nn::Module& fresh = *freshNet;
    load_network(fresh, VelmoraAppData::root_path_of(file), torch::Device(torch::kCPU));
    for (const auto& p : fresh.named_parameters()) EXPECT_TRUE(torch::equal(p.value(), original.named_parameters()[p.key()])) << p.key();
    // The stored output layer makes every score 1; random output weights in
    // both show that every earlier layer and running statistic came back.
    torch::NoGradGuard noGrad;
    // One random tensor goes into both networks. With the stored zero weights the output would be
    // 1 for any features, and a damaged inner layer would pass unseen.
    const torch::Tensor w = torch::randn({1, 64, 1, 1});
    outputWeight(original).copy_(w);
    outputWeight(fresh).copy_(w);
    original.eval();
    fresh.eval();
    const torch::Tensor x = torch::randn({1, 1, 17, 33});
    const torch::Tensor a = unet_forward(original, x), b = unet_forward(fresh, x);
    EXPECT_TRUE(torch::equal(a, b));
    // Guards the comparison above, which two outputs of nothing but zeros would also satisfy.
    EXPECT_GT(a.abs().max().item<float>(), 0.0f);

    // libtorch's own reader would take the 3 x 3 weights into a 5 x 5 network.
    const auto wider = unet_create(5, 1, 1, 0);
    EXPECT_THROW(load_network(*wider, VelmoraAppData::root_path_of(file), torch::Device(torch::kCPU)), std::exception);
    EXPECT_THROW(load_network(fresh, VelmoraAppData::root_path_of(file + ".missing"), torch::Device(torch::kCPU)), std::exception);
}

// The expectation inside the lambda runs while stdout is captured, so a failure there would also
// put its message into the compared text. The blank before the line end belongs to the expected
// output.
TEST(NetworkFileTest, CudaIsNeverUsed)
{
    EXPECT_FALSE(cuda_ok());
    std::string out = captured([] { EXPECT_FALSE(cuda_test()); });
    EXPECT_EQ(out, "cuda_test() -- cuda_ok() failed \n");
}

// ---- tensors and 4-D arrays --------------------------------------------------------------------

TEST(TorchToolsTest, ImageTensorRoundTrip)
{
    auto image = std::make_shared<Array_Float_2D>(16, 253);
    // Each cell gets its own value, because the row index stays below 1000, and every value is a
    // whole number that a float holds exactly.
    for (int32_t c = 0; c < 16; ++c)
        for (int32_t r = 0; r < 253; ++r) image->set(c, r, c * 1000.0f + r);
    const torch::Tensor t = Torch_Tools::tensor_dim4(image, torch::Device(torch::kCPU), false);
    EXPECT_EQ(sizesOf(t), (std::vector<int64_t>{1, 1, 253, 16}));
    EXPECT_EQ(t.scalar_type(), torch::kFloat32);
    // The tensor is indexed by row and then column, the array by column and then row: row 200 of
    // column 3 holds 3 * 1000 + 200 = 3200. A conversion that forgot to swap them would show here.
    EXPECT_EQ(t[0][0][200][3].item<float>(), 3200.0f);
    const auto back = Torch_Tools::tensor_to_array2d(t);
    ASSERT_EQ(back->length1, 16);
    ASSERT_EQ(back->length2, 253);
    for (int32_t c = 0; c < 16; ++c)
        for (int32_t r = 0; r < 253; ++r) ASSERT_EQ(back->get(c, r), image->get(c, r));
    EXPECT_ANY_THROW(Torch_Tools::tensor_to_array2d(torch::zeros({3, 4})));

    const auto four = Torch_Tools::tensor_to_array4d(torch::arange(24, torch::kFloat32).reshape({2, 3, 2, 2}));
    EXPECT_EQ(four->length2, 3);
    // arange numbers the elements with the last index running fastest, so (1, 2, 1, 0) is 1 * 12 +
    // 2 * 4 + 1 * 2 + 0 = 22.
    EXPECT_EQ(four->get(1, 2, 1, 0), 22.0f);
}

// Lengths below 1 are raised to 1, so (0, -3, 2, 5) becomes 1 x 1 x 2 x 5 floats, which is 40
// bytes. Reading past a length gives 0 and a report.
TEST(TorchToolsTest, Array4DLengthsAndCompare)
{
    Array_Float_4D small(0, -3, 2, 5);
    EXPECT_EQ(small.length1, 1);
    EXPECT_EQ(small.length2, 1);
    EXPECT_EQ(small.length4, 5);
    EXPECT_EQ(small.memorySize(), 40);
    Reports reports;
    EXPECT_EQ(small.get(0, 0, 2, 0), 0.0f);
    EXPECT_TRUE(reports.any("Bad index"));

    // a = b: no step, no change; counts the non-zero elements of a.
    Array_Float_4D a(1, 1, 2, 2), b(1, 1, 2, 2), c(1, 1, 2, 2);
    const float av[] = {1, 0, 2, -4};
    for (int k = 0; k < 4; ++k) a.set(0, 0, k / 2, k % 2, av[k]), b.set(0, 0, k / 2, k % 2, av[k]);
    a.compare(b, c);
    EXPECT_EQ(a.PercentSameSign, 0.0);
    EXPECT_EQ(a.SumMagPercent, 0.0);
    EXPECT_EQ(a.CountNonZero, 3);
    // Three elements keep the direction of their last step, one reverses.
    const float bv[] = {0, -1, 1, -3}, cv[] = {-1, -2, 0, -5};
    for (int k = 0; k < 4; ++k) b.set(0, 0, k / 2, k % 2, bv[k]), c.set(0, 0, k / 2, k % 2, cv[k]);
    a.compare(b, c);
    EXPECT_EQ(a.SameSignCount, 3);
    EXPECT_EQ(a.OppositeSignCount, 1);
    EXPECT_DOUBLE_EQ(a.PercentSameSign, 75.0);
    // |1 - 0| / 1, |2 - 1| / 2, |-4 + 3| / 4 over 3 elements.
    EXPECT_DOUBLE_EQ(a.SumMagPercent, (1.0 + 0.5 + 0.25) * 100.0 / 3.0);
}

}  // namespace Tarnwick::Test

// The thread count of the cluster scripts (OMP_NUM_THREADS) is kept; text
// that is no positive count leaves the machine's share.
TEST(TorchToolsTest, ThreadCountFollowsOmpNumThreads)
{
    struct Case {
        const char* value;  // nullptr: unset
        unsigned share;
        int threads;
    };
    // A positive count in the text wins even above the share, as 24 does over 12. Other text falls
    // back to the share, and the result is held between 1 and 1024: a share of 0 gives 1, and 5000
    // gives 1024.
    for (const Case& c : {Case{"3", 12, 3}, Case{"1", 12, 1}, Case{"24", 12, 24}, Case{"0", 12, 12},
                          Case{"-2", 5, 5}, Case{"many", 12, 12}, Case{"99999", 12, 1024}, Case{nullptr, 7, 7},
                          Case{nullptr, 0, 1}, Case{nullptr, 5000, 1024}})
        EXPECT_EQ(Tarnwick::torch_thread_count(c.value, c.share), c.threads) << (c.value ? c.value : "unset");

    const char* saved = std::getenv("OMP_NUM_THREADS");
    // Copied at once, because the setenv and unsetenv calls below may invalidate the text that
    // getenv points to.
    const std::string before = saved ? saved : "";
    setenv("OMP_NUM_THREADS", "3", 1);
    Tarnwick::torch_threads_set();
    EXPECT_EQ(torch::get_num_threads(), 3);
    unsetenv("OMP_NUM_THREADS");
    Tarnwick::torch_threads_set();
    EXPECT_GE(torch::get_num_threads(), 1);
    // hardware_concurrency() may return 0 when the count is unknown, hence the lower limit of 1.
    EXPECT_LE(torch::get_num_threads(), static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    // The environment is put back before the last call, so the tests that follow in this process
    // run with the thread count they would have had. If the variable was unset at the start, it is
    // still unset here.
    if (saved) setenv("OMP_NUM_THREADS", before.c_str(), 1);
    Tarnwick::torch_threads_set();
}
