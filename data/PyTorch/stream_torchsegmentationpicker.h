#pragma once

#include "data/Gather/stream.h"
#include "data/PyTorch/torch_tools.h"
#include "data/Shared/dataroot.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Float_2D;
class TorchGatherManager;

// First-break picks from a trained segmentation network: the gather becomes
// the network image of TorchGatherManager, the network's output row of each
// trace gives the pick at its first crossing of "m_lePercent" (30) percent
// of the row's largest value, written into "Pick" ("Pick_AmplitudeOnset")
// with "PickModified". The network, "m_combo_model_type" 0 (Unet, kernel
// 2 "m_combo_filter_size" + 3), 1 (AtrousUnet) or 2 (AtrousQuadUnet), is read
// from "m_combo_velmora_data"/Torch/<torch_model_name>/"m_combo_model_name"
// and kept while those options stay. Every failure (no or bad network file,
// a network error) prints one line and passes the gather unpicked. Gathers
// of more than 1000 traces are picked in pieces and come back as a new gather.
class Stream_TorchSegmentationPicker : public StreamItem {
public:
    Stream_TorchSegmentationPicker(const std::shared_ptr<StreamSharedData>& shared,
                                   const std::shared_ptr<DataStore>& options);
    ~Stream_TorchSegmentationPicker() override;

    std::shared_ptr<StreamItem> clone() override;
    void reset() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    void picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions) override;

    // The window size of a window start and end (ms) at the 4 ms network
    // sample interval: int((end - start) / 4 + 0.5) + 3.
    static int32_t windowSampleCount(float start, float end);
    // The pick of one output curve (window time, ms): the first sample above
    // percent / 100 of the curve's largest value (at least 0), one sample
    // back, interpolated to the crossing; the window start when no sample
    // is above.
    static float curvePick(const float* curve, int32_t count, float percent, float windowStart, float interval);

    // The output curve of one trace: its row of the output image, or in
    // brute mode (neighbours > 0) the sum of the rows trace - neighbours ..
    // trace + neighbours that belong to the first `traces` rows.
    static void traceCurve(const Array_Float_2D& image, int32_t trace, int32_t traces, int32_t neighbours,
                           std::vector<float>& curve);

    std::string m_loadedModelName;
    DataRoot m_loadedDataRoot;
    int32_t m_loadedKernel = 0;
    std::shared_ptr<TorchGatherManager> m_tgm;
    int64_t m_batch_counter = 0;
    int64_t m_batch_total_polarity_flips = 0;

    static constexpr const char* kClassName = "Stream_TorchSegmentationPicker";

private:
    struct Networks;
    std::shared_ptr<Gather> pickPiece(const std::shared_ptr<Gather>& piece, int32_t modelType);
    bool networkReady(int32_t modelType);

    std::unique_ptr<Networks> m_networks;
    bool m_badNameReported = false;
    TorchStreamRoot m_streamRoot;
};

}  // namespace Tarnwick
