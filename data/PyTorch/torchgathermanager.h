#pragma once

// A gather as the fixed-size images the segmentation networks read and learn
// from: one row per trace (at least m_minNumT rows), one column per sample
// of a common time window, kept by name. Torch-free.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Bool_1D;
class Array_Float_1D;
class Array_Float_2D;
class Array_I32_1D;
class Gather;

// The process-wide generator of the conversions' augmentation draws, seeded
// once from the random device. A conversion holds `mutex` for all its draws,
// so conversions on several threads never interleave their draws.
struct TorchRandomSource {
    std::mutex mutex;
    std::mt19937 engine;
    // a + (b - a) u, u uniform in [0, 1) from two 32-bit outputs (the
    // caller holds `mutex`).
    double draw(double a, double b);
};
TorchRandomSource& torch_random_source();

class TorchGatherManager {
public:
    TorchGatherManager();
    ~TorchGatherManager();
    TorchGatherManager(const TorchGatherManager&) = delete;
    TorchGatherManager& operator=(const TorchGatherManager&) = delete;

    // Converts m_gather into the named images; m_ready false (and both maps
    // empty) without a gather. Sorts the gather (m_sort), writes its
    // ("Trace", "PickSign") headers and, with m_shiftAmplitude > 0, shifts
    // its traces in time. Traces of fewer than 4 samples give zero rows
    // (reported once per conversion).
    void array_from_gather();
    // array_from_gather, then extract_segments when asked; then m_ready.
    void prepare();
    void extract_segments();

    // The named image (NumT x WindowSampleCount) or vector (NumT), made
    // zero-filled and stored when missing.
    std::shared_ptr<Array_Float_2D> array_2d(const std::string& name);
    std::shared_ptr<Array_Float_1D> array_1d(const std::string& name);
    // Stores an image of exactly NumT x WindowSampleCount under the name; any
    // other is refused with a printed "TorchGatherManager::array_2d_insert
    // ERRROR " line. A null array is ignored.
    void array_2d_insert(const std::shared_ptr<Array_Float_2D>& array, const std::string& name);
    void multiply(const std::string& a, const std::string& b, const std::string& out);
    // Every row of the target: the source row scaled to a mean absolute value
    // of `level`; 0 where the source row is 0.
    void normalize_rows(const std::string& source, const std::string& target, float level);
    // The named image back into the traces of m_gather (resampled onto each
    // trace's own sample times); traces of fewer than 4 samples are left
    // alone (reported once per call).
    void array_2d_to_gather(const std::string& name);
    // The picked rows m_firstPick .. m_lastPick; null when not ready, without
    // picks or without such an array.
    std::shared_ptr<Array_Float_1D> picked_array_1d(const std::string& name);
    std::shared_ptr<Array_Float_2D> picked_array_2d(const std::string& name);
    void array_2d_print_statistics(const std::string& name, float threshold);

    // The augmentations of the input image, each with its own generator.
    void add_random_noise(const std::shared_ptr<Array_Float_2D>& image);
    void add_noise_sine(const std::shared_ptr<Array_Float_2D>& image);

    bool m_ready = false;
    bool m_sort = true;
    std::string m_sort1Table = "Station";
    std::string m_sort1Column = "LineNumber";
    std::string m_sort2Table = "Station";
    std::string m_sort2Column = "PointNumber";
    std::string m_pickColumn = "Pick_User";
    bool m_ignorePolarity = false;
    double m_shiftAmplitude = 20.0;
    double m_minOffset = 0.0;
    double m_maxOffset = 0.0;
    double m_offsetRange = 0.0;
    double m_maxOffsetStep = 0.0;
    float m_minTime = -400.0f;
    float m_sampleInterval = 4.0f;
    int32_t WindowSampleCount = 250;
    bool m_addRandomNoise = false;
    bool m_addNoiseSine = false;
    float m_noiseThreshold = 0.4f;
    float m_noiseWindow = 200.0f;
    int32_t m_noiseWindowSamples = 50;
    std::vector<std::pair<int32_t, int32_t>> m_runs;
    bool m_extractSegments = true;
    std::vector<std::shared_ptr<Array_Float_2D>> m_segments;
    float m_randomNoiseMaxAmp = 0.4f;
    float m_sineMinAmp = 1.0f;
    float m_sineMaxAmp = 2.0f;
    float m_sineMinFreq = 5.0f;
    float m_sineMaxFreq = 70.0f;
    int32_t m_sineMinTraces = 3;
    int32_t m_sineMaxTraces = 15;
    bool m_muteSegments = true;
    bool m_printTiming = false;
    std::shared_ptr<Gather> m_gather;
    bool m_verbose = false;
    int32_t m_pickCount = 0;
    int32_t m_maxPickGap = 0;
    int32_t m_firstPick = 10;
    int32_t m_lastPick = -1;
    int32_t NumT = 10;
    int32_t m_traceCount = 10;
    int32_t m_minNumT = 16;
    std::shared_ptr<Array_Bool_1D> m_hasPick;
    std::shared_ptr<Array_I32_1D> m_pickSign;
    int32_t m_pickSignSum = 0;
    int32_t m_pickSignCount = 0;
    std::map<std::string, std::shared_ptr<Array_Float_2D>> m_arrays2d;
    std::map<std::string, std::shared_ptr<Array_Float_1D>> m_arrays1d;
    std::vector<int32_t> m_signalTraces;
    double m_targetShift = 8.0;
    double m_targetWidth = 16.0;
};

}  // namespace Tarnwick
