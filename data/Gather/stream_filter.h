#pragma once

#include "data/Gather/stream.h"

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class FFT_1D;

// The signal-processing items of the processing stream that work trace by
// trace. Each reads its options at every `process` (limited to their ranges)
// and writes its result into the working samples of the gather's traces,
// unless its description says otherwise. An item without an options record
// reports "Options null???" once and goes on with an empty record, so every
// default applies. A null gather gives a new, empty one.

#define VELMORA_FILTER_ITEM_BODY(Class)                                                                          \
public:                                                                                                          \
    Class(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);           \
    std::shared_ptr<StreamItem> clone() override;                                                                \
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;                                    \
    void parameterSummary(std::vector<std::string>& lines) override;

// Zero-phase trapezoidal band-pass with corners "Corner1" .. "Corner4" (3, 6,
// 35, 45 Hz, each 0..200; each corner at least 0.01 Hz above the one before).
class Stream_Filter_BandpPass : public StreamItem {
    VELMORA_FILTER_ITEM_BODY(Stream_Filter_BandpPass)
    static constexpr const char* kCorner[4] = {"Corner1", "Corner2", "Corner3", "Corner4"};
};

// Peels up to five dominant sinusoids off each trace while each one's energy
// over the residual's exceeds "m_leSpikeLevel" (0.3, 0.01..10.999). The
// result becomes the stored samples as well as the working samples.
class Stream_Filter_FrequencyDespike : public StreamItem {
    VELMORA_FILTER_ITEM_BODY(Stream_Filter_FrequencyDespike)
    static constexpr const char* kLevel = "m_leSpikeLevel";
};

// Rotates the phase of every frequency by "m_slider" degrees (0, -360..360).
class Stream_Filter_RotatePhase : public StreamItem {
    VELMORA_FILTER_ITEM_BODY(Stream_Filter_RotatePhase)
    static constexpr const char* kAngle = "m_slider";

private:
    std::shared_ptr<FFT_1D> m_fft;
};

// The amplitude envelope: with "m_chkUseHilbert" (off) the magnitude of the
// analytic signal, otherwise the absolute peaks joined by straight lines,
// refined at the peaks with "m_chkRefine" (on).
class Stream_SimpleEnvelope : public StreamItem {
    VELMORA_FILTER_ITEM_BODY(Stream_SimpleEnvelope)
    static constexpr const char* kUseHilbert = "m_chkUseHilbert";
    static constexpr const char* kRefine = "m_chkRefine";
};

// ("Trace", "NoiseRatio"): the smallest over the largest sum of absolute
// working samples in a window of "m_slider_window" ms (400, 20..2000) sliding
// over the trace (0 for traces shorter than two windows). With "m_chk_kill"
// (off) the result is a new gather of copies of the traces whose ratio is at
// most "m_slider_ratio" (0.5, 0.01..0.999).
class Stream_KillNoisyTraces : public StreamItem {
    VELMORA_FILTER_ITEM_BODY(Stream_KillNoisyTraces)
    static constexpr const char* kWindow = "m_slider_window";
    static constexpr const char* kRatio = "m_slider_ratio";
    static constexpr const char* kKill = "m_chk_kill";
};

// Uniform noise on every trace, up to "m_leNoiseLevel" (0.5) times its mean
// absolute amplitude, and one sine burst on a random run of 4 to 12 traces
// (3 to 12 times the gather's mean amplitude, 6 to 70 Hz).
class Stream_WhiteNoise : public StreamItem {
    VELMORA_FILTER_ITEM_BODY(Stream_WhiteNoise)
    static constexpr const char* kLevel = "m_leNoiseLevel";
};

#undef VELMORA_FILTER_ITEM_BODY

}  // namespace Tarnwick
