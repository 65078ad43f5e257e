// The segmentation networks on the CPU: the Unet forward pass on network
// images of 253 samples by 240 and 1000 traces in GFLOP/s against the
// machine's FP32 peak and against the same network in python3-torch with our
// file's weights (skipped when /usr/bin/python3 has no torch); the gather
// images of 240 x 2000 samples against one streaming pass over the same bytes
// and against the forward; the segmentation picker on a whole gather against
// the forward alone; the gather filter on a whole gather against the forward;
// one training pair (46 x 250, forward, backward and a tenth of an Adam step)
// against python3-torch and the FLOP limit; a synthetic training gather
// against a plain loop of its wavelets' exp calls. Prints the ratios after
// the runs.
#include "bench/benchsupport.h"
#include "bench/ratioreporter.h"
#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Gather/synthetictraininggenerator.h"
#include "data/PyTorch/stream_torchgatherfilter.h"
#include "data/PyTorch/stream_torchsegmentationpicker.h"
#include "data/PyTorch/torch_tools.h"
#include "data/PyTorch/torchgathermanager.h"
#include "data/PyTorch/unet.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <torch/torch.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Most runs here draw on one Setup, built on first use: a network file with seeded weights, the
// network loaded back from it, and a synthetic gather. The Python runs load that same file in a
// child process and report the time the script measured itself, so both sides compute with equal
// weights. Throughput counters and the extra lines main prints share one per-pixel operation
// count. Ratios are looked up by full benchmark name, which ties the registrations to the strings
// in main. Setup is never deleted, so main removes its folder last.
constexpr int32_t kTraces = 240;
constexpr int32_t kSamples = 2000;
// The Python script has its own literal 253 for the image height, so a change here must be made
// there too, or the two forwards stop being comparable.
constexpr int32_t kRows = 253;
// Multiply-adds per image pixel of a Unet with kernel 3 and one channel in
// and out: the nine convolution blocks at their levels (1, 1/4, ..., 1/256
// of the pixels) and the output convolution.
constexpr double kFlopPerPixel = 2.0 * (9.0 * (1 * 64 + 2 * 64 * 64) + 3 * 92160.0 + 27648.0 + 3 * 55296.0 +
                                        9.0 * (128 * 64 + 64 * 64) + 64.0);
// A fixed figure for one machine, not measured at run time. The percentage of peak and the
// training limit printed by main both scale with it.
constexpr double kPeakGflops = 1690.0;

// root is what the stream items receive as their data folder, and file is the network stored below
// it, which the Python runs get by path. The folder lives as long as dir does, so the files must
// not be used after main removes it.
struct Setup {
    QTemporaryDir dir{QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString()))};
    std::string root;
    std::string file;
    std::shared_ptr<torch::nn::Module> net;
    std::shared_ptr<Gather> gather;
};

// Trace i carries a sine that starts at sample 100 + i, so the onset moves from sample 100 on the
// first trace to 339 on the last. Under it lies a small repeating pattern between -0.06 and 0.06:
// for i = 0, k = 1 it is 17 % 13 - 6 = -2, giving -0.02. Nothing is random, so every run sees the
// same gather.
std::shared_ptr<Gather> makeGather()
{
    auto g = Gather::create(std::make_shared<DataStore>(), nullptr, 0.0f, 2.0f, kSamples);
    // One buffer serves all traces; the inner loop overwrites every sample before it is handed on.
    std::vector<float> v(static_cast<size_t>(kSamples));
    for (int32_t i = 0; i < kTraces; ++i) {
        auto t = g->getTrace(i, true);
        const int32_t onset = 100 + i;
        for (int32_t k = 0; k < kSamples; ++k)
            v[static_cast<size_t>(k)] = 0.01f * static_cast<float>((i * 31 + k * 17) % 13 - 6) +
                                        (k >= onset ? std::sin(0.2f * static_cast<float>(k - onset)) : 0.0f);
        t->m_sampleInterval = 2.0f;
        t->setSamples(kSamples, v.data(), true);
    }
    return g;
}

// Made on first use and kept to the end (the network outlives the runs); its
// scratch folder, on /dev/shm where there is one, goes in main.
Setup* g_setup = nullptr;

Setup& setup()
{
    static Setup* s = [] {
        auto* n = new Setup;
        // Published so that main can reach the folder; it stays null when no selected benchmark
        // calls setup().
        g_setup = n;
        n->root = n->dir.path().toStdString();
        const std::string folder = n->root + "/Torch/Unet_Segmentation_3x3";
        QDir().mkpath(QString::fromStdString(folder));
        n->file = folder + "/bench.pt";
        // The seed has to be set before unet_create, which draws the initial weights; this makes
        // the stored weights repeatable between runs.
        torch::manual_seed(3);
        save_network(*unet_create(3, 1, 1, 0), VelmoraAppData::root_path_of(n->file));
        torch_threads_set();
        // A second network is created and filled from the file rather than keeping the one just
        // saved, so the C++ runs use exactly what the Python runs load.
        n->net = unet_create(3, 1, 1, 0);
        load_network(*n->net, VelmoraAppData::root_path_of(n->file), torch::Device(torch::kCPU));
        // Batch normalization then uses its stored statistics instead of those of the current
        // image, as the script's net.eval() does on the other side.
        n->net->eval();
        n->gather = makeGather();
        return n;
    }();
    return *s;
}

// The counter holds the work of one iteration; kIsIterationInvariantRate multiplies it by the
// iteration count and divides by the measured time. A 253 x 240 image counts as about 79.5 GFLOP,
// so forwards of 0.1 s would show about 795 GFLOP/s.
void setFlops(benchmark::State& state, int64_t width)
{
    state.counters["GFLOP/s"] = benchmark::Counter(kFlopPerPixel * kRows * width * 1e-9,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_UnetForward(benchmark::State& state)
{
    Setup& s = setup();
    // Without the guard each forward would also record the graph for a backward pass. The script
    // runs under torch.no_grad() for the same reason.
    torch::NoGradGuard noGrad;
    const torch::Tensor x = torch::randn({1, 1, kRows, state.range(0)});
    // One untimed forward takes the first-call costs out of the measurement; the script does the
    // same before its timed loop.
    unet_forward(*s.net, x);
    for (auto _ : state) benchmark::DoNotOptimize(unet_forward(*s.net, x).data_ptr<float>());
    setFlops(state, state.range(0));
}

// The same network in python3-torch, built from the same registration names
// and loaded from our file; the median of its timed forwards is the time.
const char* kPythonUnet = R"(
import sys, time
import torch, torch.nn as nn, torch.nn.functional as F
path, width, reps, threads = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
torch.set_num_threads(threads)
class Triple(nn.Module):
    def __init__(s, i, o):
        super().__init__()
        s.m_conv_1 = nn.Conv2d(i, o, 3, padding=1); s.m_norm_1 = nn.BatchNorm2d(o)
        s.m_conv_2 = nn.Conv2d(o, o, 3, padding=1); s.m_norm_2 = nn.BatchNorm2d(o)
        s.m_conv_3 = nn.Conv2d(o, o, 3, padding=1); s.m_norm_3 = nn.BatchNorm2d(o)
    def forward(s, x):
        x = F.relu(s.m_norm_1(s.m_conv_1(x)))
        x = F.relu(s.m_norm_2(s.m_conv_2(x)))
        return F.relu(s.m_norm_3(s.m_conv_3(x)))
class Inp(nn.Module):
    def __init__(s, i, o):
        super().__init__(); s.m_conv = Triple(i, o)
    def forward(s, x): return s.m_conv(x)
class Down(nn.Module):
    def __init__(s, i, o):
        super().__init__(); s.m_pool = nn.MaxPool2d(2, 2); s.m_conv = Triple(i, o)
    def forward(s, x): return s.m_conv(s.m_pool(x))
class Up(nn.Module):
    def __init__(s, i, o):
        super().__init__(); s.m_up = nn.Upsample(scale_factor=2.0, mode='bilinear', align_corners=True); s.m_conv = Triple(i, o)
    def forward(s, low, skip):
        up = s.m_up(low)
        dy = max(skip.size(2) - up.size(2), 0); dx = max(skip.size(3) - up.size(3), 0)
        if dy > 0 or dx > 0: up = F.pad(up, [dx // 2, dx - dx // 2, dy // 2, dy - dy // 2])
        return s.m_conv(torch.cat([skip, up], 1))
class Out(nn.Module):
    def __init__(s, i, o):
        super().__init__(); s.m_conv_1 = nn.Conv2d(i, o, 1)
    def forward(s, x): return s.m_conv_1(x)
class Unet(nn.Module):
    def __init__(s):
        super().__init__()
        s.m_input_conv = Inp(1, 64)
        s.m_down1 = Down(64, 128); s.m_down2 = Down(128, 256); s.m_down3 = Down(256, 512); s.m_down4 = Down(512, 512)
        s.m_up1 = Up(1024, 256); s.m_up2 = Up(512, 128); s.m_up3 = Up(256, 64); s.m_up4 = Up(128, 64)
        s.m_output_conv = Out(64, 1)
    def forward(s, x):
        x1 = s.m_input_conv(x); x2 = s.m_down1(x1); x3 = s.m_down2(x2); x4 = s.m_down3(x3); x5 = s.m_down4(x4)
        y = s.m_up1(x5, x4); y = s.m_up2(y, x3); y = s.m_up3(y, x2); y = s.m_up4(y, x1)
        return s.m_output_conv(y)
stored = torch.jit.load(path)
state = dict(stored.named_parameters()); state.update(dict(stored.named_buffers()))
net = Unet(); net.load_state_dict(state); net.eval()
x = torch.randn(1, 1, 253, width)
times = []
with torch.no_grad():
    net(x)
    for _ in range(reps):
        t = time.perf_counter(); net(x); times.append(time.perf_counter() - t)
times.sort()
print(times[len(times) // 2])
)";

// Returns false if the interpreter is missing, the import fails or it takes longer than 60 s. The
// exit status is checked as well because the exit code means nothing after a crash.
bool pythonTorch()
{
    QProcess p;
    p.start("/usr/bin/python3", {"-c", "import torch"});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_UnetForward_Python(benchmark::State& state)
{
    Setup& s = setup();
    // Static, so the probe process runs once and its answer serves both widths.
    static const bool available = pythonTorch();
    if (!available) {
        state.SkipWithError("/usr/bin/python3 has no torch (python3-torch)");
        // After SkipWithError the loop runs no iterations, so nothing is timed.
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
        QProcess p;
        // With -c, sys.argv[0] is "-c" itself, so these arrive as argv[1] to argv[4]: path, width,
        // repetitions and threads. Five sorted times make index 2 the median. Passing this
        // process's thread count keeps both sides on the same number of threads.
        p.start("/usr/bin/python3", {"-c", kPythonUnet, QString::fromStdString(s.file),
                                     QString::number(state.range(0)), "5", QString::number(torch::get_num_threads())});
        const bool done = p.waitForFinished(600000) && p.exitCode() == 0;
        const double seconds = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().toDouble();
        if (!done || !(seconds > 0.0)) {
            state.SkipWithError(("python run failed: " + p.readAllStandardError().toStdString()).c_str());
            break;
        }
        // The script's own time is reported, which leaves out starting the interpreter, importing
        // torch and loading the file. It takes effect because the benchmark is registered with
        // UseManualTime.
        state.SetIterationTime(seconds);
    }
    setFlops(state, state.range(0));
}

void BM_GatherImages(benchmark::State& state)
{
    Setup& s = setup();
    TorchGatherManager m;
    m.m_gather = s.gather;
    m.m_shiftAmplitude = 0.0;
    m.m_extractSegments = false;
    m.m_minTime = -500.0f;
    // Gives the images the same height as the forward pass they are compared with.
    m.WindowSampleCount = kRows;
    for (auto _ : state) {
        m.prepare();
        benchmark::DoNotOptimize(m.m_ready);
    }
}

void BM_StreamingPass(benchmark::State& state)
{
    streamingCopyLoop(state, *setup().gather, kTraces, kSamples);
}

// The item finds the network through the data folder and file name in its options, so these must
// agree with the path that setup() writes to.
void BM_SegmentationPickerGather(benchmark::State& state)
{
    Setup& s = setup();
    auto options = std::make_shared<DataStore>();
    options->value_set("m_combo_velmora_data", s.root);
    options->value_set("m_combo_model_name", "bench.pt");
    Stream_TorchSegmentationPicker item(std::make_shared<StreamSharedData>(), options);
    QuietStdout quiet;
    // Untimed, so that anything the item does only for its first gather stays out of the figures.
    item.process(s.gather);
    for (auto _ : state) benchmark::DoNotOptimize(item.process(s.gather).get());
    state.counters["gathers/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}


void BM_GatherFilter(benchmark::State& state)
{
    Setup& s = setup();
    auto options = std::make_shared<DataStore>();
    options->value_set("m_combo_velmora_data", s.root);
    options->value_set("m_combo_model_name", "bench.pt");
    options->value_set("m_combo_model_approach", "Segmentation");
    Stream_TorchGatherFilter item(std::make_shared<StreamSharedData>(), options);
    QuietStdout quiet;
    // The filter works on its own copy because other runs share s.gather. The same copy goes in
    // again on every iteration.
    auto g = s.gather->copy();
    item.process(g);
    for (auto _ : state) benchmark::DoNotOptimize(item.process(g).get());
    state.counters["gathers/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// The Python training text repeats 46 and 250 as literals; change them together.
constexpr int32_t kPairTraces = 46;
constexpr int32_t kPairSamples = 250;

// One training pair as the Unet loop trains it: forward, mean squared error,
// backward; every tenth pair the Adam step and the gradients set to none.
void BM_TrainingPair(benchmark::State& state)
{
    Setup& s = setup();
    // Training changes the weights and the normalization statistics, so this run loads a network
    // of its own and leaves the shared one as it was.
    const auto made = unet_create(3, 1, 1, 0);
    torch::nn::Module& net = *made;
    load_network(net, VelmoraAppData::root_path_of(s.file), torch::Device(torch::kCPU));
    net.train();
    torch::optim::Adam adam(net.parameters(), torch::optim::AdamOptions(1e-6));
    const torch::Tensor x = torch::randn({1, 1, kPairSamples, kPairTraces});
    const torch::Tensor y = torch::rand({1, 1, kPairSamples, kPairTraces});
    int64_t pairs = 0;
    for (auto _ : state) {
        // Gradients are not cleared after each pair, so backward adds to them and the step uses
        // the sum over ten pairs.
        torch::mse_loss(unet_forward(net, x), y).backward();
        // With the 20 iterations registered below, the step falls on pairs 10 and 20, so a tenth
        // of its cost is spread over each pair.
        if (++pairs % 10 == 0) {
            adam.step();
            // An undefined tensor, not zeros, so the next backward starts fresh gradients; this
            // corresponds to zero_grad(set_to_none=True) in the Python text.
            for (auto& p : net.parameters()) p.mutable_grad() = torch::Tensor();
        }
    }
    state.counters["pairs/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// The same pair training in python3-torch; the mean time per pair.
const char* kPythonTrainTail = R"(
net = Unet(); net.load_state_dict(state); net.train()
adam = torch.optim.Adam(net.parameters(), lr=1e-6)
x = torch.randn(1, 1, 250, 46); y = torch.rand(1, 1, 250, 46)
F.mse_loss(net(x), y).backward()
t = time.perf_counter()
for i in range(reps):
    F.mse_loss(net(x), y).backward()
    if i % 10 == 9:
        adam.step(); adam.zero_grad(set_to_none=True)
print((time.perf_counter() - t) / reps)
)";

void BM_TrainingPair_Python(benchmark::State& state)
{
    Setup& s = setup();
    static const bool available = pythonTorch();
    if (!available) {
        state.SkipWithError("/usr/bin/python3 has no torch (python3-torch)");
        for (auto _ : state) {
        }
        return;
    }
    std::string script = kPythonUnet;
    // Keeps the imports, the classes and the loading of the stored state, and swaps the inference
    // part for the training tail. The marker text must stay in kPythonUnet: without it find
    // returns npos, and substr would keep the whole inference script in front of the tail.
    script = script.substr(0, script.find("net = Unet()")) + kPythonTrainTail;
    for (auto _ : state) {
        QProcess p;
        // The training tail ignores the width; "46" holds its place so that "20" arrives as the
        // repetitions. That gives Adam steps at i = 9 and i = 19, two as in the C++ run.
        p.start("/usr/bin/python3", {"-c", QString::fromStdString(script), QString::fromStdString(s.file), "46", "20",
                                     QString::number(torch::get_num_threads())});
        const bool done = p.waitForFinished(600000) && p.exitCode() == 0;
        const double seconds = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().toDouble();
        if (!done || !(seconds > 0.0)) {
            state.SkipWithError(("python run failed: " + p.readAllStandardError().toStdString()).c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
}

// 240 traces of 300 samples; the wavelet count is drawn per gather (1 to
// 20, 10.5 on average).
void BM_SyntheticGather(benchmark::State& state)
{
    auto g = Gather::create(std::make_shared<DataStore>(), nullptr, 0.0f, 4.0f, 300);
    const std::vector<float> zeros(300, 0.0f);
    // The zeros give the gather its full shape of 240 x 300 before the generator runs on it.
    for (int32_t i = 0; i < kTraces; ++i) g->getTrace(i, true)->setSamples(300, zeros.data(), true);
    // The sample count and interval repeat those of the gather above and have to match it.
    SyntheticTrainingGenerator generator(300, 4.0f);
    for (auto _ : state) benchmark::DoNotOptimize(generator.process(g).get());
}

// The exp calls of the wavelets of one average gather (10.5 wavelets x 300
// samples per trace), in a plain loop.
void BM_SyntheticExpLoop(benchmark::State& state)
{
    std::vector<float> trace(300);
    for (auto _ : state) {
        // Half a wavelet cannot be looped over, so the average is reached with 21 wavelets on
        // every second sample: 21 x 150 = 3150 exp calls per trace, the same as 10.5 x 300.
        for (int32_t i = 0; i < kTraces; ++i)
            for (int32_t w = 0; w < 21; ++w)
                for (int32_t k = 0; k < 300; k += 2) {
                    // The distance from the wavelet's centre, scaled by 0.001. For w = 0 it is
                    // zero at k = 125, and each further w moves the centre on by 65 / 4 = 16.25
                    // samples.
                    const float x = (500.0f + 65.0f * w - 4.0f * k) * 0.001f;
                    trace[k] += std::exp(-9000.0f * x * x);
                }
        benchmark::DoNotOptimize(trace.data());
    }
}

// Argument, iteration count and time kind all become part of the name, as in
// BM_UnetForward/240/iterations:3/real_time. Changing any of them here means changing the strings
// in main, or the lookups no longer match.
BENCHMARK(BM_UnetForward)->Arg(kTraces)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// One iteration is enough because the script repeats the forward itself.
BENCHMARK(BM_UnetForward_Python)->Arg(kTraces)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_GatherImages)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StreamingPass)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SegmentationPickerGather)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_GatherFilter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TrainingPair)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_TrainingPair_Python)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_SyntheticGather)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SyntheticExpLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The machine is shared: repetitions of the compared runs alternate.
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    // Runs on the reporter's collected times and prints absolute figures that a ratio of two
    // benchmarks cannot give.
    steps.afterRatios = [](const RatioReporter& reporter) {
        for (int64_t width : {static_cast<int64_t>(kTraces), static_cast<int64_t>(1000)}) {
            const double seconds = reporter.seconds("BM_UnetForward/" + std::to_string(width) + "/iterations:3/real_time");
            // A width without a positive time gets no line, which also avoids dividing by zero.
            if (seconds <= 0.0) continue;
            const double gflops = kFlopPerPixel * kRows * width * 1e-9 / seconds;
            std::printf("  %-44s %7.1f GFLOP/s, %5.1f %% of the %.0f GFLOP/s FP32 peak\n",
                        ("Unet forward 253 x " + std::to_string(width)).c_str(), gflops, 100.0 * gflops / kPeakGflops,
                        kPeakGflops);
        }
        const double pair = reporter.seconds("BM_TrainingPair/iterations:20/real_time");
        if (pair > 0.0) {
            // Counts a training pair as three forwards' worth of operations on a 250 x 46 image,
            // carried out at the peak rate. That is about 45.2 GFLOP, or 26.7 ms at 1690 GFLOP/s,
            // so a printed 2.00 means a pair took about 53.5 ms.
            const double limit = 3.0 * kFlopPerPixel * kPairSamples * kPairTraces * 1e-9 / kPeakGflops;
            std::printf("  %-44s %7.2f (pair %.2f ms, limit %.3f ms)\n", "training pair vs 3 x forward FLOPs at peak",
                        pair / limit, pair * 1e3, limit * 1e3);
        }
    };
    // The result is held back rather than returned at once, so that the folder can be removed
    // after the last run has used it.
    const int code = runWithRatios(
        argc, argv,
        {
            {"Unet forward 253 x 240: ours vs python3-torch", "BM_UnetForward/240/iterations:3/real_time",
             "BM_UnetForward_Python/240/iterations:1/manual_time"},
            {"Unet forward 253 x 1000: ours vs python3-torch", "BM_UnetForward/1000/iterations:3/real_time",
             "BM_UnetForward_Python/1000/iterations:1/manual_time"},
            {"gather images 240 x 2000 vs one streaming pass", "BM_GatherImages/real_time", "BM_StreamingPass/real_time"},
            {"gather images 240 x 2000 vs the forward", "BM_GatherImages/real_time",
             "BM_UnetForward/240/iterations:3/real_time"},
            {"segmentation picker per gather vs the forward", "BM_SegmentationPickerGather/iterations:3/real_time",
             "BM_UnetForward/240/iterations:3/real_time"},
            {"gather filter per gather vs the forward", "BM_GatherFilter/iterations:3/real_time",
             "BM_UnetForward/240/iterations:3/real_time"},
            {"training pair 46 x 250: ours vs python3-torch", "BM_TrainingPair/iterations:20/real_time",
             "BM_TrainingPair_Python/iterations:1/manual_time"},
            {"synthetic gather vs its exp calls", "BM_SyntheticGather/real_time", "BM_SyntheticExpLoop/real_time"},
        },
        kRatioTitle, steps);
    // The Setup object is never destroyed, so the QTemporaryDir destructor that would normally
    // delete the folder does not run.
    if (g_setup) g_setup->dir.remove();
    return code;
}
