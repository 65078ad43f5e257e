#pragma once

#include "data/Gather/stream.h"
#include "data/PyTorch/torch_tools.h"
#include "data/Shared/dataroot.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class TorchGatherManager;

// Reshapes the traces of a gather with a trained Unet. The gather becomes the
// network image of TorchGatherManager (window "m_leMinTime" .. "m_leMaxTime"
// at 4 ms, sorted by the two sort headers with "m_chk_sort"); an
// "Autoencoder" network (tanh output) replaces the traces by its output, a
// "Segmentation" network gives a map that replaces them ("m_rad_data" off)
// or multiplies them (on, the default). The network is read from
// "m_combo_velmora_data"/Torch/<torch_model_name>/"m_combo_model_name" and
// kept while those options stay. Every failure prints one line and passes
// the gather on; an output image of the wrong size leaves the traces as they
// were.
class Stream_TorchGatherFilter : public StreamItem {
public:
    Stream_TorchGatherFilter(const std::shared_ptr<StreamSharedData>& shared,
                             const std::shared_ptr<DataStore>& options);
    ~Stream_TorchGatherFilter() override;

    std::shared_ptr<StreamItem> clone() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;

    std::string m_loadedModelName;
    std::string m_loadedApproach;
    DataRoot m_loadedDataRoot;
    int32_t m_loadedKernel = 0;
    int32_t m_current_card_index = -999;
    std::shared_ptr<TorchGatherManager> m_tgm;

    static constexpr const char* kClassName = "Stream_TorchGatherFilter";

private:
    struct Network;
    // The network of the options, loaded when they changed; false (the
    // gather to pass unchanged) after a printed failure.
    bool networkReady();

    std::unique_ptr<Network> m_network;
    bool m_badNameReported = false;
    TorchStreamRoot m_streamRoot;
};

}  // namespace Tarnwick
