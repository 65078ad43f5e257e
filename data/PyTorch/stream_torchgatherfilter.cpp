/*
 * Runs a gather through a trained network and writes the resulting image back into its traces.
 * `process` reads the options, fills a fresh TorchGatherManager with the window and sort settings,
 * and asks `networkReady` for a network before the image is prepared. The network stays loaded
 * between calls, and the m_loaded* fields hold the options it was read under, so a change in one
 * of them leads to a reload. The image goes back either as it is or multiplied with the raw input,
 * depending on the approach and one option.
 */
#include "data/PyTorch/stream_torchgatherfilter.h"

#include "data/Gather/gather.h"
#include "data/PyTorch/stream_torchsegmentationpicker.h"
#include "data/PyTorch/torch_tools.h"
#include "data/PyTorch/torchgathermanager.h"
#include "data/PyTorch/torchmodelname.h"
#include "data/PyTorch/unet.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <torch/torch.h>

#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "data/PyTorch/stream_torchgatherfilter";
constexpr const char* kPrefix = "Stream_TorchGatherFilter::process ";
}  // namespace

struct Stream_TorchGatherFilter::Network {
    torch::Device device{torch::kCPU};
    std::shared_ptr<torch::nn::Module> m_unet;
};

Stream_TorchGatherFilter::Stream_TorchGatherFilter(const std::shared_ptr<StreamSharedData>& shared,
                                                   const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, kClassName, "Neural network processes", "Neural network gather shaping"),
      m_tgm(std::make_shared<TorchGatherManager>()),
      m_network(std::make_unique<Network>())
{
}

// Defined here because unique_ptr needs the complete Network type to delete it.
Stream_TorchGatherFilter::~Stream_TorchGatherFilter() = default;

std::shared_ptr<StreamItem> Stream_TorchGatherFilter::clone()
{
    return std::make_shared<Stream_TorchGatherFilter>(m_shared, m_options);
}

bool Stream_TorchGatherFilter::networkReady()
{
    DataStore& o = options();
    // The option value maps to odd kernel sizes: 0 gives 3, 1 gives 5, 2 gives 7. The kernel is
    // also part of the folder name below.
    const int32_t kernel = 2 * o.value_get_int("m_combo_filter_size", 0) + 3;
    const std::string name = o.value_get("m_combo_model_name", "");
    const std::string approach = o.value_get("m_combo_model_approach", "");
    const DataRoot& root = m_streamRoot.root_of(o.value_get("m_combo_velmora_data", ""));
    Network& net = *m_network;
    if (net.m_unet && kernel == m_loadedKernel && name == m_loadedModelName && approach == m_loadedApproach &&
        root == m_loadedDataRoot)
        return true;

    // The old network goes first, so a failure below leaves none and the next call tries again
    // instead of running a network that no longer matches the options.
    net.m_unet.reset();
    // The model name and the approach are path components.
    if (!path_name_valid(name) || (!approach.empty() && !path_name_valid(approach))) {
        // The report is made once per object, while the console line below comes with each failing
        // call.
        if (!m_badNameReported)
            VELMORA_REPORT("bad network file name \"" + name_printable(name) + "\" or approach \"" +
                           name_printable(approach) + "\": not one path component");
        m_badNameReported = true;
        std::cout << kPrefix << "bad file: " << name_printable(name) << std::endl;
        return false;
    }
    const RootPath file =
        root.path().child("Torch", torch_model_name("Unet", approach, kernel)).child(name);
    const std::string& path = file.text();
    if (!VelmoraFileSystem::instance().file_exists(file)) {
        std::cout << kPrefix << "bad file: " << path << std::endl;
        return false;
    }
    try {
        torch_threads_set();
        if (approach == "Autoencoder") {
            net.m_unet = unet_create(kernel, 1, 1, 1);
        } else if (approach == "Segmentation") {
            net.m_unet = unet_create(kernel, 1, 1, 0);
            std::cout << kPrefix << "  file " << path << std::endl;
        } else {
            return false;
        }
        load_network(*net.m_unet, file, net.device);
        std::cout << kPrefix << "try unet " << path << std::endl;
    } catch (const std::exception& e) {
        net.m_unet.reset();
        std::cout << kPrefix << "error loading unet " << e.what() << std::endl;
        return false;
    } catch (...) {
        net.m_unet.reset();
        std::cout << kPrefix << "error loading unet " << std::endl;
        return false;
    }
    // These fields are set only after a complete load. If the move to the device fails below, they
    // already match the options, but the emptied m_unet still forces a reload on the next call.
    m_loadedDataRoot = root;
    m_loadedApproach = approach;
    m_loadedModelName = name;
    m_loadedKernel = kernel;
    try {
        std::cout << kPrefix << "call m_unet->to(device) " << std::endl;
        net.m_unet->to(net.device);
        // Evaluation mode makes layers such as dropout and batch normalisation use their inference
        // behaviour.
        net.m_unet->eval();
        std::cout << kPrefix << "after m_unet->to(device) " << std::endl;
    } catch (...) {
        net.m_unet.reset();
        std::cout << kPrefix << "error to device " << std::endl;
        return false;
    }
    return true;
}

std::shared_ptr<Gather> Stream_TorchGatherFilter::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    DataStore& o = options();
    // A card would be used only when CUDA is available, which it never is here.
    const int32_t card = o.value_get_int("m_combo_gpu_name", 0);
    m_usesGpu = false;
    if (cuda_ok() && card >= 0) m_current_card_index = card;

    const float start = static_cast<float>(o.value_get_double_clamped("m_leMinTime", -500.0, -2000.0, 0.0));
    // The lower limit follows the start: a start of 0 gives limits of 100 and 2000, so the window
    // is at least 100 ms long and the limits cannot cross.
    const float end = static_cast<float>(o.value_get_double_clamped("m_leMaxTime", 500.0, start + 100.0, 2000.0));
    m_tgm = std::make_shared<TorchGatherManager>();
    m_tgm->m_shiftAmplitude = 0.0;
    m_tgm->m_gather = gather;
    m_tgm->m_sort = o.value_get_bool("m_chk_sort", true);
    m_tgm->m_sort1Table = o.value_get("m_sort1HeaderWidget_table", Hdr::Station);
    m_tgm->m_sort1Column = o.value_get("m_sort1HeaderWidget_column", "LineNumber");
    m_tgm->m_sort2Table = o.value_get("m_sort2HeaderWidget_table", Hdr::Station);
    m_tgm->m_sort2Column = o.value_get("m_sort2HeaderWidget_column", "PointNumber");
    m_tgm->m_minTime = start;
    m_tgm->m_sampleInterval = 4.0f;
    m_tgm->WindowSampleCount = Stream_TorchSegmentationPicker::windowSampleCount(start, end);
    m_tgm->m_extractSegments = false;

    // The check comes before `prepare`, so a gather without a usable network leaves before an
    // image is built from it.
    if (!networkReady()) return gather;
    const std::string approach = m_loadedApproach;
    m_tgm->prepare();
    const bool multiply = o.value_get_bool("m_rad_data", true);
    try {
        // `tensor_dim4` returns a tensor that asks for gradients. Without this guard the forward
        // pass would record a graph that nobody uses.
        torch::NoGradGuard noGrad;
        const torch::Tensor input =
            Torch_Tools::tensor_dim4(m_tgm->array_2d("Input_Signed_Scaled"), m_network->device, false);
        const torch::Tensor output = unet_forward(*m_network->m_unet, input);
        const std::shared_ptr<Array_Float_2D> image = Torch_Tools::tensor_to_array2d(output);
        // A segmentation image is stored as "map", which leaves "output" free for the product with
        // the raw input.
        const std::string name = approach == "Segmentation" ? "map" : "output";
        m_tgm->array_2d_insert(image, name);
        // A refused image (its line printed) would come back as zeros.
        if (m_tgm->m_arrays2d[name] != image) return gather;
        if (approach == "Segmentation" && multiply) {
            // The map acts as a weight on each raw sample, and the product, not the map, is what
            // reaches the traces.
            m_tgm->multiply("map", "Input_Raw", "output");
            m_tgm->array_2d_to_gather("output");
        } else {
            m_tgm->array_2d_to_gather(name);
        }
    } catch (const std::exception& e) {
        std::cout << kPrefix << " ERROR unet " << e.what() << std::endl;
    }
    return gather;
}

}  // namespace Tarnwick
