/*
 * Trains one of three segmentation networks and saves its weights as it goes. run() settles
 * device, sources, learning rate and file names in that order, then picks a train method by
 * network type, which makes the net and hands it with a LoopRules to the shared TrainingLoop::run.
 * That loop walks the shuffled shot lookup once per epoch, takes image pairs from the job's
 * m_inputs and m_targets, and steps the optimiser after a set number of pairs. The loop and the
 * train methods record a failure on the job before they return false, so run() adds nothing then.
 */
#include "data/PyTorch/torchtraining.h"

#include "data/Job/torchtrainingoptions.h"
#include "data/PyTorch/torch_tools.h"
#include "data/PyTorch/unet.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <torch/torch.h>

#include <cstdlib>
#include <deque>
#include <iostream>
#include <numeric>

namespace Tarnwick {

namespace {

// The differences of the three loops.
struct LoopRules {
    const char* prefix;  // "TorchTraining::train_unet() "
    int stepCount;       // pairs per optimiser step
    bool unet;           // decimation adjustment, report at every step, 20-error window
    // Number of recent errors in the reported mean; older ones drop off the front.
    size_t window;
};

// The losses the wizard offers, by its "cmb_loss" index, with the name
// of libtorch's function.
constexpr const char* kLossNames[] = {"mse_loss", "l1_loss", "huber_loss"};

// The index follows the order of kLossNames, so a new loss needs an entry in both. With libtorch's
// default reduction each loss is a mean over the elements, so the image size does not scale it.
torch::Tensor training_loss(int loss, const torch::Tensor& out, const torch::Tensor& target)
{
    if (loss == 1) return torch::l1_loss(out, target);
    if (loss == 2) return torch::huber_loss(out, target);
    return torch::mse_loss(out, target);
}

// Undefined gradients, unlike zeroed ones, make Adam pass over a parameter that no backward call
// has reached since the last step.
void gradients_to_none(torch::nn::Module& net)
{
    for (auto& p : net.parameters()) p.mutable_grad() = torch::Tensor();
}

// The small term in the divisor makes an empty window give 0 instead of dividing by zero.
double mean_of(const std::deque<double>& window)
{
    return std::accumulate(window.begin(), window.end(), 0.0) / (1e-10 + static_cast<double>(window.size()));
}

}  // namespace

// The loop shared by the three networks (torch-typed, so it lives here).
struct TrainingLoop {
    static bool run(TorchTraining& job, torch::nn::Module& net, const LoopRules& rules);
};

// Tensors that are not 4-D or differ in shape leave m_trainingError at its former value.
void TorchTraining::training_error(const at::Tensor& output, const at::Tensor& target)
{
    if (output.dim() != 4 || !output.sizes().equals(target.sizes())) return;
    // The accessors below read host memory directly, so a tensor on the GPU has to be copied over
    // first; detach keeps the copy out of the gradient graph.
    const torch::Tensor a = output.detach().to(torch::Device(m_cpuDevice)).contiguous();
    const torch::Tensor b = target.detach().to(torch::Device(m_cpuDevice)).contiguous();
    const auto pa = a.accessor<float, 4>(), pb = b.accessor<float, 4>();
    double sum = 0.0;
    int64_t count = 0;
    for (int64_t i = 0; i < a.size(0); ++i)
        for (int64_t j = 0; j < a.size(1); ++j)
            for (int64_t k = 0; k < a.size(2); ++k)
                for (int64_t l = 0; l < a.size(3); ++l) {
                    const double d = static_cast<double>(pa[i][j][k][l]) - static_cast<double>(pb[i][j][k][l]);
                    sum += d * d;
                    ++count;
                }
    // The small terms keep the quotient defined: two empty tensors give 1, and identical ones give
    // almost 0. Differences of 3 and 4 over two elements give the root of 12.5, about 3.54.
    m_trainingError = std::sqrt((1e-10 + sum) / (1e-10 + static_cast<double>(count)));
}

bool TrainingLoop::run(TorchTraining& job, torch::nn::Module& net, const LoopRules& rules)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string prefix = rules.prefix;
    // Without a prior file the net keeps the weights it was created with.
    if (fs.file_exists(job.m_priorModelFile)) {
        try {
            load_network(net, job.m_priorModelFile, torch::Device(torch::kCPU));
        } catch (const std::exception& e) {
            // A prior of another type or size: nothing trained, N.pt untouched.
            std::cout << prefix << e.what() << std::endl;
            job.result_failed(prefix + "the prior network " + job.m_priorModelFile.text() + " does not fit");
            return false;
        }
        std::cout << prefix << "loaded prior " << job.m_priorModelFile.text() << std::endl;
    }
    const torch::Device device(job.m_trainingDevice);
    // The net is loaded on the CPU and moved here, before any optimiser exists and before the
    // image tensors are made on the same device.
    net.to(device);
    net.train();
    Stopwatch clock;

    const JobRecord o = job.record(TorchTraining::declaredOptions());
    const int loss = std::stoi(o.text("cmb_loss"));
    job.m_optionLines.push_back(std::string("Loss function = ") + kLossNames[loss]);
    job.options_file_save();
    std::cout << prefix << "loss function " << kLossNames[loss] << std::endl;
    int d = static_cast<int>(o.count("leStartDec"));
    const int dMin = static_cast<int>(o.count("leFinalDec"));
    double rate = job.m_firstLearningRate;
    std::deque<double> errors;
    int64_t arrays = 0;
    int64_t reports = 0;
    unet_print_shapes_set(net, false);
    const int64_t n = static_cast<int64_t>(job.m_shotLookup.size());

    const auto save = [&] { save_network(net, job.m_modelFile); };
    for (int e = 1; e <= job.m_epochs; ++e) {
        std::cout << prefix << "epoch " << e << " shots " << n << std::endl;
        // The draw counts decide which draws of a weighted source are used, so resetting them
        // gives each epoch the same weighting from its start.
        for (const auto& source : job.m_sources) source->m_drawCount = 0;
        job.setCurrent(format_c("Epoch %d of %d", e, job.m_epochs));
        // With a decimation above 1 an epoch visits just part of the lookup; the new order lets
        // later epochs meet other shots.
        job.shuffle_shot_lookup();
        // The floor also carries on into later epochs, because the factor is applied to the raised
        // rate.
        rate = std::max(rate, 1e-8);
        // A new optimiser per epoch takes up the changed rate, and also starts Adam's running
        // moments from zero again.
        torch::optim::Adam optimiser(net.parameters(), torch::optim::AdamOptions(rate));
        gradients_to_none(net);
        job.m_currentShotIndex = 0;
        int pending = 0;
        // The start value may be too coarse for a small lookup: 3000 shots with 8 give 375 visits,
        // below 500, so 4 is used, giving 750.
        if (rules.unet) d = TorchTraining_Base::unet_decimation(n, d);
        const RootPath& stop = job.m_stopFile;
        while (job.m_currentShotIndex < n) {
            // Looked for between shots, so the pairs of a shot are finished first. Gradients still
            // pending are dropped, the file is removed so that it cannot stop a later run, and
            // true makes the early end count as a success.
            if (fs.file_exists(stop)) {
                save();
                fs.file_remove(stop);
                if (rules.unet) std::cout << "TorchTraining::train_unet() FileName_Kill" << std::endl;
                return true;
            }
            job.setPercent(static_cast<double>(job.m_currentShotIndex) * 100.0 / static_cast<double>(n));
            if (job.prepare_shot_data()) {
                for (size_t k = 0; k < job.m_inputs.size(); ++k) {
                    const torch::Tensor x = Torch_Tools::tensor_dim4(job.m_inputs[k], device, false);
                    const torch::Tensor y = Torch_Tools::tensor_dim4(job.m_targets[k], device, false);
                    const torch::Tensor out = unet_forward(net, x);
                    unet_print_shapes_set(net, false);
                    // Backward adds to the gradients already there, so a step works on the sum
                    // over its pairs, not on their mean.
                    training_loss(loss, out, y).backward();
                    bool stepped = false;
                    if (++pending >= rules.stepCount) {
                        optimiser.step();
                        gradients_to_none(net);
                        pending = 0;
                        stepped = true;
                    }
                    ++arrays;
                    // The added second keeps the divisor above zero at the start of the run.
                    const int64_t perSecond = arrays / (clock.elapsed_sec() + 1);
                    if (rules.unet) {
                        // Error, save and report follow a step, so the error comes from the last
                        // pair of each group of ten, and the window of 20 spans about 200 pairs.
                        if (!stepped) continue;
                        job.training_error(out, y);
                        errors.push_back(job.m_trainingError);
                        while (errors.size() > rules.window) errors.pop_front();
                        save();
                        const std::string line = format_c(
                            "Run time %s, Epoch %d of %d, Shot %d of %d, Chunked = %d, Arrays = %d, "
                            "Arrays/second = %d, Error = %0.4f",
                            clock.elapsed_text().c_str(), e, job.m_epochs, job.m_currentShotIndex,
                            static_cast<int>(n), job.m_chunkedLines, static_cast<int>(arrays),
                            static_cast<int>(perSecond), mean_of(errors));
                        // The lines are kept for the whole run because the options file holds the
                        // options and then all progress lines.
                        job.m_optionLines.push_back(line);
                        job.options_file_save();
                        // The console gets the first report and then every tenth, while the
                        // options file gets them all.
                        if (reports++ % 10 == 0) {
                            unet_print_statistics(net);
                            std::cout << prefix << line << std::endl;
                        }
                    } else {
                        errors.push_back(job.m_trainingError);
                        while (errors.size() > rules.window) errors.pop_front();
                        // Saving and reporting here depend on the count of pairs, not on optimiser
                        // steps: at 50, 100 and so on, then at each full thousand.
                        if (!TorchTraining_Base::atrous_report_due(arrays)) continue;
                        const double error = mean_of(errors);
                        save();
                        job.training_error(out, y);
                        const std::string line = format_c(
                            "Run time %s, Epoch %d of %d, Shot %d of %d, Arrays = %d, Arrays/second = %d, "
                            "Error = %0.4f",
                            clock.elapsed_text().c_str(), e, job.m_epochs, job.m_currentShotIndex,
                            static_cast<int>(n), static_cast<int>(arrays), static_cast<int>(perSecond), error);
                        job.m_optionLines.push_back(line);
                        job.options_file_save();
                        std::cout << prefix << line << std::endl;
                        std::cout << "             " << " NumFailOffsetGap " << job.m_failOffsetGap
                                  << " NumFailOffsetRange " << job.m_failOffsetRange << std::endl;
                    }
                }
            }
            job.m_currentShotIndex += d;
        }
        // An epoch rarely ends on a full group. With 47 pairs and a step count of 10, four steps
        // are done above and the last 7 pairs get a fifth here, so no gradients leak into the next
        // epoch.
        if (pending > 0) {
            optimiser.step();
            gradients_to_none(net);
        }
        // The decimation gets finer from epoch to epoch: a start of 8 and a final value of 2 ask
        // for 8, 4, 2, 2.
        d = std::max(d / 2, dMin);
        rate *= job.m_learningRateFactor;
    }
    // Keeps the steps made since the last report, which in the atrous loops can be hundreds of
    // pairs back.
    save();
    std::cout << prefix << "done " << std::endl;
    if (n == 0) {
        job.result_failed(prefix + "no training data");
        return false;
    }
    return true;
}

// Failures to make the net are caught here, those of unknown type too, so they get their own
// message; standard exceptions from the loop itself go up to run().
bool TorchTraining::train_unet()
{
    const char* prefix = "TorchTraining::train_unet() ";
    std::shared_ptr<torch::nn::Module> net;
    try {
        torch_threads_set();
        net = unet_create(m_kernelSize, 1, 1, 0);
    } catch (const std::exception& e) {
        std::cout << "TorchTraining::train_unet() net creation failed..." << std::endl;
        std::cout << "TorchTraining::train_unet()  " << e.what() << std::endl;
        result_failed(std::string("TorchTraining: the network could not be made: ") + e.what());
        return false;
    } catch (...) {
        std::cout << "TorchTraining::train_unet() net creation failed..." << std::endl;
        std::cout << "TorchTraining::train_unet() net creation failed " << std::endl;
        result_failed("TorchTraining: the network could not be made");
        return false;
    }
    return TrainingLoop::run(*this, *net, LoopRules{prefix, 10, true, 20});
}

// m_kernelSize has no part in making these nets. Exceptions are left to run(), which turns
// standard ones into a failed job.
bool TorchTraining::train_atrous(const char* prefix, bool quad)
{
    torch_threads_set();
    const std::shared_ptr<torch::nn::Module> net =
        quad ? atrous_quad_unet_create(1, 1, 0) : atrous_unet_create(1, 1, 0);
    return TrainingLoop::run(*this, *net, LoopRules{prefix, 20, false, 500});
}

bool TorchTraining::train_atrous123()
{
    return train_atrous("TorchTraining::train_atrous123() ", false);
}

bool TorchTraining::train_quadatrous()
{
    return train_atrous("TorchTraining::train_quadatrous() ", true);
}

void TorchTraining::run()
{
    setJobName("Deep learning");
    const JobRecord o = record(declaredOptions());
    m_trainingDevice = training_device_string(static_cast<int>(o.count("cmb_card")), cuda_ok());
    read_data_options();
    // Nothing is written for a model type that is not trained (a name that
    // is no folder name is refused with the others by `prep_file`).
    const std::string modelType = o.text("ModelType");
    if (path_name_valid(modelType) && modelType != "Unet")
        return result_failed("TorchTraining::run() model type \"" + modelType + "\" is not trained; nothing done");
    // Comes before prep_file, so damaged sources end the job before any folder or options file is
    // written or a waiting stop file removed.
    prep_shot_lookup(o);
    if (!m_sourceDamage.empty())
        return result_failed("TorchTraining::run() " + m_sourceDamage + "; nothing trained");
    prep_learning_rate(o);
    // A patch index of 0, 1 or 2 gives a kernel of 3, 5 or 7.
    m_kernelSize = kernel_size(std::stoi(o.text("cmb_patch")));
    if (!prep_file()) {
        // A folder that could not be made has failed the job already.
        if (!saveFailed())
            result_failed("TorchTraining::run() bad network or model type name or no data root; nothing trained");
        return;
    }
    bool trained = false;
    try {
        switch (m_networkType) {
        case 0: trained = train_unet(); break;
        case 1: trained = train_atrous123(); break;
        case 2: trained = train_quadatrous(); break;
        default:
            return result_failed("TorchTraining::run() network type " + std::to_string(m_networkType) +
                                 " is not one of 0, 1, 2; nothing trained");
        }
    } catch (const std::exception& e) {
        return result_failed(std::string("TorchTraining::run() training failed: ") + e.what());
    }
    // A false result was already recorded as a failure where it arose.
    if (trained) result_success();
}

// A negative card asks for the CPU even when CUDA is available; card 0 gives cuda:0.
std::string TorchTraining_Base::training_device_string(int card, bool cudaAvailable)
{
    if (!cudaAvailable || card < 0) return "cpu";
    std::cout << "TorchTraining::train_unet() CUDA is available! Training on GPU." << std::endl;
    const std::string device = "cuda:" + std::to_string(card);
    std::cout << "TorchTraining::run() " << " device_string " << device << std::endl;
    return device;
}

}  // namespace Tarnwick
