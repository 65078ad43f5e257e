/*
 * Picks one time per trace from the output image of a segmentation network. `process` reads the
 * options, cuts a large gather into pieces and gives each piece its own TorchGatherManager.
 * `pickPiece` then gets the network from `networkReady`, runs it, and turns the image row of each
 * trace into a pick with `traceCurve` and `curvePick`. The manager must hold the piece, window and
 * sort settings before `pickPiece` calls `prepare`, because the image is built there. The picks
 * are written into the traces of the piece, and the pieces are joined again at the end.
 */
#include "data/PyTorch/stream_torchsegmentationpicker.h"

#include "data/Gather/gather.h"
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

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "data/PyTorch/stream_torchsegmentationpicker";
constexpr int32_t kPieceTraces = 1000;
constexpr float kWindowInterval = 4.0f;

// Each value other than 0 and 1 maps to "QuadAtrous"; `pickPiece` lets only 0 to 2 get this far.
const char* approachOf(int32_t modelType)
{
    return modelType == 0 ? "Segmentation" : modelType == 1 ? "Atrous123" : "QuadAtrous";
}

// The line prefix of the messages: type 0 has its own.
std::string prefixOf(int32_t modelType)
{
    return modelType == 0 ? "Stream_TorchSegmentationPicker::process_0" : "Stream_TorchSegmentationPicker::process";
}
}  // namespace

// One slot per model type. The methods choose the slot by the same rule as `approachOf`: 0, 1, and
// the quad network for the rest.
struct Stream_TorchSegmentationPicker::Networks {
    torch::Device device{torch::kCPU};
    std::shared_ptr<torch::nn::Module> m_standard;
    std::shared_ptr<torch::nn::Module> m_atrous123;
    std::shared_ptr<torch::nn::Module> m_quadAtrous;

    torch::nn::Module* loaded(int32_t modelType) const
    {
        if (modelType == 0) return m_standard.get();
        if (modelType == 1) return m_atrous123.get();
        return m_quadAtrous.get();
    }
    void drop(int32_t modelType)
    {
        if (modelType == 0) m_standard.reset();
        else if (modelType == 1) m_atrous123.reset();
        else m_quadAtrous.reset();
    }
    // The slot must be filled, since its pointer is dereferenced unchecked: call this only after
    // `networkReady` returned true for the same type.
    torch::Tensor forward(int32_t modelType, const torch::Tensor& x)
    {
        return unet_forward(*loaded(modelType), x);
    }
};

Stream_TorchSegmentationPicker::Stream_TorchSegmentationPicker(const std::shared_ptr<StreamSharedData>& shared,
                                                               const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, kClassName, "Picking", "Oxlark - segmentation picker"),
      m_tgm(std::make_shared<TorchGatherManager>()),
      m_networks(std::make_unique<Networks>())
{
    m_pickName = Hdr::Pick_AmplitudeOnset;
}

Stream_TorchSegmentationPicker::~Stream_TorchSegmentationPicker() = default;

std::shared_ptr<StreamItem> Stream_TorchSegmentationPicker::clone()
{
    return std::make_shared<Stream_TorchSegmentationPicker>(m_shared, m_options);
}

void Stream_TorchSegmentationPicker::reset()
{
    m_usesGpu = false;
}

void Stream_TorchSegmentationPicker::picksWritten(std::vector<std::string>& columns,
                                                  std::vector<std::string>& descriptions)
{
    // The same option key from which `pickPiece` takes its target column, so the announced column
    // and the written one agree.
    picksWrittenFrom("Pick", columns, descriptions);
}

int32_t Stream_TorchSegmentationPicker::windowSampleCount(float start, float end)
{
    // Adding 0.5 before the cast rounds to the nearest whole sample for an end after the start. A
    // window of -500 to 500 ms gives 250.5, cut to 250, plus 3 = 253 samples.
    return static_cast<int32_t>((end - start) * 0.25f + 0.5f) + 3;
}

// Example: the curve 0, 2, 10, 4 with percent 30 has a threshold of 3. Index 2 is the first above
// it, so idx is 1, and the crossing lies (3 - 2) / (10 - 2) = 0.125 samples later. With a window
// start of -500 and an interval of 4 the pick is -500 + 1.125 * 4 = -495.5.
float Stream_TorchSegmentationPicker::curvePick(const float* curve, int32_t count, float percent, float windowStart,
                                                float interval)
{
    if (!curve || count < 1) return windowStart;
    // Starting at 0 gives a curve without positive values a threshold of 0. No sample is above
    // that, and the window start comes back.
    float largest = 0.0f;
    for (int32_t k = 0; k < count; ++k) largest = std::max(largest, curve[k]);
    const float threshold = largest * percent / 100.0f;
    int32_t first = -1;
    for (int32_t k = 0; k < count; ++k)
        if (curve[k] > threshold) {
            first = k;
            break;
        }
    // If sample 0 is already above the threshold, idx stays 0 and the interpolation test below
    // fails, so the result is again the window start.
    const int32_t idx = first < 0 ? 0 : std::max(first - 1, 0);
    float t = windowStart + idx * interval;
    // The strict comparisons keep the divisor above zero. A sample exactly at the threshold fails
    // them, and the pick then stays on that sample.
    if (idx < count - 1 && curve[idx] < threshold && threshold < curve[idx + 1])
        t = windowStart + (idx + (threshold - curve[idx]) / (curve[idx + 1] - curve[idx])) * interval;
    return t;
}

void Stream_TorchSegmentationPicker::traceCurve(const Array_Float_2D& image, int32_t trace, int32_t traces,
                                                int32_t neighbours, std::vector<float>& curve)
{
    const int32_t H = image.length2;
    // Clears and resizes the caller's buffer, so `pickPiece` can reuse one vector for all traces.
    curve.assign(static_cast<size_t>(std::max(H, 0)), 0.0f);
    const int32_t last = std::min(traces, image.length1) - 1;
    // The range is cut at both ends: trace 0 with 2 neighbours sums rows 0 to 2. The sum is not
    // divided by the number of rows, which does not matter to `curvePick`, as its threshold is
    // relative to the largest value.
    for (int32_t r = std::max(trace - neighbours, 0); r <= std::min(trace + neighbours, last); ++r)
        for (int32_t k = 0; k < H; ++k) curve[k] += image.m_data[r][k];
}

std::shared_ptr<Gather> Stream_TorchSegmentationPicker::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    setPolyPickOK(gather);
    m_usesGpu = false;
    m_networks->device = torch::Device(torch::kCPU);
    const int32_t n = gather->traceCount();
    // Gathers of up to two traces, empty ones included, are returned without picks.
    if (n <= 2) return gather;
    m_batch_total_polarity_flips += gather->negativePolarityCount();

    DataStore& o = options();
    bool sort = o.value_get_bool("m_chk_sort", true);
    if (m_shared && m_shared->m_projectionLineValid && m_shared->m_projectionLine &&
        gather->headerExists(Hdr::Trace, Hdr::Projection)) {
        // Sorting the whole gather before it is cut keeps traces that are close along the line
        // together in a piece. The manager's own sort is then turned off, so it does not replace
        // this order.
        gather->sortHeader(Hdr::Trace, Hdr::Projection, true);
        sort = false;
    }

    std::vector<std::shared_ptr<Gather>> pieces;
    if (n <= kPieceTraces) {
        pieces.push_back(gather);
    } else {
        // 2500 traces give 2500 / 1000 + 1 = 3 pieces of length 2500 / 3 + 1 = 834, starting at 0,
        // 834 and 1668. Without the last + 1 the length would be 833, and a single trace would be
        // left for a fourth piece. The length never exceeds 1000.
        const int32_t length = n / (n / kPieceTraces + 1) + 1;
        for (int32_t first = 0; first < n; first += length) pieces.push_back(gather->subset_Index(first, length, true));
    }

    const float start = static_cast<float>(o.value_get_double_clamped("m_leMinTime", -500.0, -2000.0, 0.0));
    const float end = static_cast<float>(o.value_get_double_clamped("m_leMaxTime", 500.0, start + 100.0, 2000.0));
    const int32_t modelType = o.value_get_int("m_combo_model_type", 0);
    const std::string sort1Table = o.value_get("m_sort1HeaderWidget_table", Hdr::Station);
    const std::string sort1Column = o.value_get("m_sort1HeaderWidget_column", "LineNumber");
    const std::string sort2Table = o.value_get("m_sort2HeaderWidget_table", Hdr::Station);
    const std::string sort2Column = o.value_get("m_sort2HeaderWidget_column", "PointNumber");

    std::shared_ptr<Gather> result;
    for (const auto& piece : pieces) {
        m_tgm = std::make_shared<TorchGatherManager>();
        m_tgm->m_gather = piece;
        m_tgm->m_minTime = start;
        m_tgm->m_sampleInterval = kWindowInterval;
        m_tgm->WindowSampleCount = windowSampleCount(start, end);
        m_tgm->m_sort = sort;
        m_tgm->m_sort1Table = sort1Table;
        m_tgm->m_sort1Column = sort1Column;
        m_tgm->m_sort2Table = sort2Table;
        m_tgm->m_sort2Column = sort2Column;
        setPolyPickOK(piece);
        pickPiece(piece, modelType);
        if (pieces.size() > 1) {
            if (!result) {
                // The first piece becomes the result and later ones are appended in turn, so the
                // traces keep the order they had when the gather was cut.
                result = piece;
            } else {
                // Appending copies samples and headers only: the traces keep
                // their flags ("PickModified") here, or the picks of every
                // later piece would not count as changed.
                const int32_t before = result->traceCount();
                result->append(piece);
                for (int32_t k = 0; k < piece->traceCount() && before + k < result->traceCount(); ++k)
                    result->getTrace(before + k, false)->m_flags = piece->getTrace(k, false)->m_flags;
            }
        }
    }
    // A single piece is the gather itself, already picked in place, so there is nothing to join.
    return pieces.size() == 1 ? gather : result;
}

bool Stream_TorchSegmentationPicker::networkReady(int32_t modelType)
{
    DataStore& o = options();
    const std::string name = o.value_get("m_combo_model_name", "");
    const DataRoot& root = m_streamRoot.root_of(o.value_get("m_combo_velmora_data", ""));
    // Only type 0 has a choice of kernel: an option value of 1 gives 2 * 1 + 3 = 5. For the other
    // types the fixed 3 serves the folder name and the comparison below, and is not passed to
    // their create functions.
    const int32_t kernel = modelType == 0 ? 2 * o.value_get_int("m_combo_filter_size", 0) + 3 : 3;
    Networks& nets = *m_networks;
    if (nets.loaded(modelType) && kernel == m_loadedKernel && name == m_loadedModelName && root == m_loadedDataRoot)
        return true;

    nets.drop(modelType);
    const std::string prefix = prefixOf(modelType);
    const RootPath folder =
        root.path().child("Torch", torch_model_name("Unet", approachOf(modelType), kernel));
    // Set once the model name is known to be one file name.
    std::string path = folder.text();
    // Captures `path` by reference, so the message shows the folder for a bad name and the full
    // file path once `path` has been replaced below.
    const auto missing = [&] {
        if (modelType == 0) std::cout << "Stream_TorchSegmentationPicker::process_0  (m_standard.get() == nullptr)" << std::endl;
        else std::cout << "Stream_TorchSegmentationPicker::process bad file: " << path << std::endl;
        return false;
    };
    // The model name is one file name inside the network's folder.
    if (!path_name_valid(name)) {
        if (!m_badNameReported)
            VELMORA_REPORT("bad network file name \"" + name_printable(name) + "\": not one path component");
        m_badNameReported = true;
        return missing();
    }
    const RootPath file = folder.child(name);
    path = file.text();
    if (!VelmoraFileSystem::instance().file_exists(file)) return missing();

    try {
        if (modelType == 0) {
            torch_threads_set();
            nets.m_standard = unet_create(kernel, 1, 1, 0);
        } else if (modelType == 1) {
            nets.m_atrous123 = atrous_unet_create(1, 1, 0);
        } else {
            nets.m_quadAtrous = atrous_quad_unet_create(1, 1, 0);
        }
        load_network(*nets.loaded(modelType), file, nets.device);
    } catch (const std::exception& e) {
        nets.drop(modelType);
        const std::string text = e.what() ? e.what() : "";
        if (text.empty()) {
            std::cout << prefix << " error loading unet no ex " << path << std::endl;
            return false;
        }
        std::cout << prefix << " error loading unet " << path << std::endl;
        std::cout << prefix << " error  exception = " << text << std::endl;
        return false;
    } catch (...) {
        nets.drop(modelType);
        std::cout << prefix << " error loading unet no ex " << path << std::endl;
        return false;
    }
    // Recorded before the move to the device. When that move fails, the slot is dropped, and the
    // empty slot forces a new load although these fields match.
    m_loadedModelName = name;
    m_loadedDataRoot = root;
    m_loadedKernel = kernel;
    try {
        torch::nn::Module& net = *nets.loaded(modelType);
        net.to(nets.device);
        net.eval();
    } catch (const std::exception& e) {
        nets.drop(modelType);
        std::cout << prefix << " error  exception = " << e.what() << std::endl;
        return false;
    } catch (...) {
        nets.drop(modelType);
        std::cout << "Stream_TorchSegmentationPicker::process_0  send eerrr " << std::endl;
        return false;
    }
    // The atrous network's shape lines are for training; picking is quiet.
    if (nets.m_atrous123) unet_print_shapes_set(*nets.m_atrous123, false);
    return true;
}

std::shared_ptr<Gather> Stream_TorchSegmentationPicker::pickPiece(const std::shared_ptr<Gather>& piece,
                                                                  int32_t modelType)
{
    // Types out of range stop here, because `approachOf` and Networks would treat them as type 2.
    if (modelType < 0 || modelType > 2) return piece;
    if (!networkReady(modelType)) return piece;

    m_tgm->m_shiftAmplitude = 0.0;
    m_tgm->m_extractSegments = false;
    m_tgm->prepare();
    DataStore& o = options();
    const std::string column = o.value_get("Pick", Hdr::Pick_AmplitudeOnset);
    beginPickWriting(column);
    const float percent = static_cast<float>(o.value_get_double("m_lePercent", 30.0));
    const bool brute = o.value_get_bool("m_chk_brute", false);
    const int32_t neighbours = o.value_get_int_clamped("m_cmbTraceCount", 2, 1, 8);
    // The column index is looked up once, before the loop, and serves `setHeader` for each trace.
    const int32_t hPick = piece->headerIndexAdd(Hdr::Trace, column, 6);

    int32_t validPicks = 0;
    try {
        torch::NoGradGuard noGrad;
        const torch::Tensor input =
            Torch_Tools::tensor_dim4(m_tgm->array_2d("Input_Signed_Scaled"), m_networks->device, false);
        const torch::Tensor output = m_networks->forward(modelType, input);
        const std::shared_ptr<Array_Float_2D> image = Torch_Tools::tensor_to_array2d(output);
        // Row j of the image is taken as trace j of the piece, so the trace order must not change
        // between `prepare` and this loop. The smaller count keeps both indices in range.
        const int32_t traces = std::min(piece->traceCount(), image->length1);
        const int32_t H = image->length2;
        std::vector<float> curve;
        for (int32_t j = 0; j < traces; ++j) {
            Trace& trace = *piece->getTrace(j, false);
            // Only type 0 respects m_pickAllowed. A skipped trace gets neither a pick nor the flag
            // here, but in brute mode its row still adds to the curves of its neighbours.
            if (modelType == 0 && !trace.m_pickAllowed) continue;
            traceCurve(*image, j, traces, brute ? neighbours : 0, curve);
            const float t = curvePick(curve.data(), H, percent, m_tgm->m_minTime, m_tgm->m_sampleInterval);
            // The curve time is turned into a time relative to the trace: a crossing at 120 with a
            // start time of 50 and a shift of 30 is stored as 40.
            const double pick = static_cast<double>(t) - (trace.m_startTime + trace.m_timeShift);
            trace.setHeader(hPick, pick);
            trace.setFlag(Hdr::PickModified, true);
            if (pick > 1.0) ++validPicks;
        }
    } catch (const std::exception& e) {
        std::cout << "Stream_TorchSegmentationPicker::process  ERROR unet " << e.what() << std::endl;
        return piece;
    }

    finishPickWriting(piece, column);
    if (m_batchRun) {
        // Counts picked pieces, not gathers: one of 2500 traces adds 3 when each piece succeeds.
        // Pieces that fail return earlier and are not counted.
        ++m_batch_counter;
        if (modelType == 2 && m_batch_counter % 50 == 0)
            std::cout << "Stream_TorchSegmentationPicker::process "
                      << " m_batch_counter " << m_batch_counter << " num_valid_picks " << validPicks
                      << " m_batch_total_polarity_flips " << m_batch_total_polarity_flips << std::endl;
    }
    return piece;
}

}  // namespace Tarnwick
